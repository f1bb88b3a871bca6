// An article asked for ahead of need on the user's connection: the command
// goes out while the user reads, the reply is taken in whenever the event
// loop finds bytes on the socket, and the ordinary reads get it back whole
// when the user asks for that article.
#include <cerrno>

#include "nntp/nntp.h"
#include "nntp/private.h"
#include "nntp/transport.h"

namespace {

constexpr std::string_view blockEnd = "\r\n.\r\n";

std::string articleCommand(ArticleNumber number) {
    return "ARTICLE " + std::to_string(number) + "\r\n";
}

// Finds where the reply ends: after its status line, unless that says a
// block follows (220), then after the block's terminating line. A reply
// that is not kept keeps only the bytes the search still needs.
bool findEnd(ArticleAhead& a) {
    if (!a.statusRead) {
        size_t eol = a.reply.find("\r\n");
        if (eol == std::string::npos) return false;
        a.statusRead = true;
        if (leadingNumber(a.reply) != 220) {
            a.end = eol + 2;
            return true;
        }
        // An empty block ends right after the status line's CR LF.
        a.scan = eol;
    }
    size_t at = a.reply.find(blockEnd, a.scan);
    if (at != std::string::npos) {
        a.end = at + blockEnd.size();
        return true;
    }
    if (a.reply.size() >= blockEnd.size()) a.scan = a.reply.size() - (blockEnd.size() - 1);
    if (!a.wanted) {
        a.reply.erase(0, a.scan);
        a.scan = 0;
    }
    return false;
}

// What came after the reply belongs to the next one.
void putBack(Connection& c, size_t from) {
    std::string rest = c.ahead.reply.substr(from);
    rest.append(c.pending, c.pendingStart);
    c.pending = std::move(rest);
    c.pendingStart = 0;
}

void forget(Connection& c) {
    c.ahead = {};
}

// The reply cannot be had whole (the peer went away, or it is too long to
// keep): nothing else can be read on the connection before its end, so the
// connection goes, and the next command opens it again.
void abandon(Connection& c) {
    closeConnection(c);
    c.pending.clear();
    c.pendingStart = 0;
    forget(c);
}

void finishDropped(Connection& c) {
    if (c.ahead.end == 0 || c.ahead.wanted) return;
    putBack(c, c.ahead.end);
    forget(c);
}

// Waits for the rest of the reply. False when there is none to be had;
// the user's giving up is recorded on the connection.
bool finish(Connection& c) {
    while (gatherArticleAhead(c)) {
        if (!waitForeground(c)) {
            forget(c);
            return false;
        }
    }
    return !c.ahead.command.empty();
}

} // namespace

bool sendArticleAhead(Connection& c, ArticleNumber number) {
    if (!c.ahead.command.empty() || c.selectedGroup.empty() || c.fd < 0 ||
        c.error != NetError::none)
        return false;
    std::string command = articleCommand(number);
    c.ahead.command = command;
    c.ahead.group = c.selectedGroup;
    // Bytes not yet consumed would come before this reply.
    c.ahead.reply.assign(c.pending, c.pendingStart);
    c.pending.clear();
    c.pendingStart = 0;
    if (sendAll(c, command)) return true;
    abandon(c);
    return false;
}

bool gatherArticleAhead(Connection& c) {
    ArticleAhead& a = c.ahead;
    if (a.command.empty() || a.end > 0) return false;
    char buffer[receiveSize];
    for (;;) {
        if (findEnd(a)) {
            finishDropped(c);
            return false;
        }
        if (a.reply.size() > aheadCap) break;
        ssize_t n = c.fd < 0 ? 0 : transportReceive(c, buffer, sizeof buffer, false);
        if (n > 0) {
            a.reply.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
        break;
    }
    abandon(c);
    return false;
}

int articleAheadDescriptor(const Connection& c) {
    return c.ahead.command.empty() || c.ahead.end > 0 ? -1 : c.fd.load();
}

void dropArticleAhead(Connection& c) {
    if (c.ahead.command.empty()) return;
    c.ahead.wanted = false;
    // Searching again also cuts what has come down to what the search
    // still needs.
    if (c.ahead.end > 0 || findEnd(c.ahead)) finishDropped(c);
}

bool settleArticleAhead(Connection& c) {
    if (c.ahead.command.empty()) return true;
    dropArticleAhead(c);
    finish(c);
    return c.error == NetError::none;
}

bool claimArticleAhead(Connection& c, const std::string& command) {
    if (c.ahead.command.empty()) return false;
    bool same = c.ahead.wanted && c.ahead.command == command && c.ahead.group == c.selectedGroup;
    if (!same) {
        settleArticleAhead(c);
        return false;
    }
    if (!finish(c)) return false;
    putBack(c, 0);
    forget(c);
    c.openCommand = command;
    c.resendable = false;
    c.responseTruncated = false;
    return true;
}

int requestArticle(Connection& c, ArticleNumber number, std::string& line) {
    std::string command = articleCommand(number);
    // A new exchange: what went wrong before is past.
    c.error = NetError::none;
    c.errorText.clear();
    if (claimArticleAhead(c, command)) {
        int code = readStatusLine(c, line);
        // A reply that names another article is no answer to this one.
        std::string_view rest = std::string_view(line).substr(std::min<size_t>(line.size(), 4));
        if (code != 220 || leadingNumber(rest) == number) return code;
        std::string block;
        readTextResponse(c, block);
        drainTextResponse(c, block);
    }
    if (c.error != NetError::none) return 0;
    if (!sendCommand(c, command)) return 0;
    int code = readStatusLine(c, line);
    if (code != 412 || c.selectedGroup.empty()) return code;
    std::string group = c.selectedGroup;
    if (selectGroup(c, group, line) != 211 || !sendCommand(c, command)) return 0;
    return readStatusLine(c, line);
}

void keepAwake(Connection& c, const std::string& fallback) {
    std::string group = c.selectedGroup.empty() ? fallback : c.selectedGroup;
    if (group.empty()) return;
    std::string line;
    if (c.ahead.command.empty() || !c.ahead.wanted) {
        selectGroup(c, group, line);
        return;
    }
    gatherArticleAhead(c);
    if (c.ahead.command.empty()) {
        // Gone with its connection: the command opens a new one.
        selectGroup(c, group, line);
        return;
    }
    if (c.ahead.end == 0) return;
    // The whole reply is set aside while the group is selected; what came
    // after it belongs to the next reply.
    putBack(c, c.ahead.end);
    ArticleAhead held = std::move(c.ahead);
    forget(c);
    held.reply.resize(held.end);
    selectGroup(c, group, line);
    if (c.error == NetError::none && c.selectedGroup == held.group) c.ahead = std::move(held);
}
