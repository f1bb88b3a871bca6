// Status lines and dot-terminated blocks over a per-connection buffer.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include "nntp/nntp.h"
#include "nntp/private.h"
#include "nntp/transport.h"

Connection foregroundConnection(false);
Connection backgroundConnection(true);
std::mutex connectionLock;
int keyWaitCounter = 0;

namespace {

// Avoids the delayed-ACK stall: the server writes a status line on its own
// and waits for our ACK before the rest.
void quickAck(int fd) {
#ifdef TCP_QUICKACK
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#endif
}

FailureHandler failureHandler = nullptr;
ReceiveWait receiveWait = nullptr;

// The loader waits for data with the lock released and wakes as soon as
// data arrives; a server silent for longer than this is taken as gone.
constexpr int backgroundDeadlineMs = 120000;

bool waitBackground(Connection& c) {
    pollfd p{c.fd, POLLIN, 0};
    for (int waited = 0; waited < backgroundDeadlineMs; waited += 1000) {
        int r = poll(&p, 1, 1000);
        if (r != 0) return true;
    }
    failConnection(c, NetError::timedOut, "The news server did not answer for two minutes.\n");
    return false;
}

} // namespace

// The user's side waits in the event loop: keys, resizes and posted
// messages go on, and Esc gives the exchange up.
bool waitForeground(Connection& c) {
    int r = 1;
    if (receiveWait) {
        r = receiveWait(c.fd);
    } else {
        pollfd p{c.fd, POLLIN, 0};
        while (poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
    }
    if (r > 0) return true;
    closeConnection(c);
    failConnection(c, r == 0 ? NetError::timedOut : NetError::cancelled,
                   r == 0 ? "The news server did not answer.\n" : "Given up.\n");
    return false;
}

void lostDuringBlock(Connection& c) {
    failConnection(c, NetError::lost, "news server closed the connection\n");
}

namespace {

// Sockets are non-blocking once connected: a TLS record that arrives in
// halves never blocks a read, let alone one under connectionLock.
ssize_t receiveInto(Connection& c, char* buf) {
    for (;;) {
        if (c.fd < 0) return 0;
        if (!transportPending(c) && !(c.background ? waitBackground(c) : waitForeground(c)))
            return -1;
        std::unique_lock<std::mutex> g(connectionLock, std::defer_lock);
        if (c.background) g.lock();
        quickAck(c.fd);
        ssize_t n = transportReceive(c, buf, receiveSize, false);
        if (n >= 0 || (errno != EAGAIN && errno != EINTR)) return n;
    }
}

// Makes sure unconsumed bytes are pending; false when the peer has closed.
bool fill(Connection& c) {
    if (c.pendingStart < c.pending.size()) return true;
    if (c.error != NetError::none) return false;
    char buf[receiveSize];
    ssize_t n = receiveInto(c, buf);
    c.peerClosed = n <= 0;
    if (n <= 0) return false;
    c.pending.assign(buf, static_cast<size_t>(n));
    c.pendingStart = 0;
    return true;
}

std::string_view available(const Connection& c) {
    return std::string_view(c.pending).substr(c.pendingStart);
}

void consume(Connection& c, size_t n) {
    c.pendingStart += n;
}

bool endsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Takes bytes of the current portion into the block, stopping right after
// the terminating line. Returns true when the block is complete.
bool takeUntilTerminator(Connection& c, std::string& block, size_t& lineStart) {
    std::string_view in = available(c);
    size_t from = block.size();
    block.append(in);
    for (size_t i = from; i < block.size(); ++i) {
        const char* lf = static_cast<const char*>(memchr(block.data() + i, '\n', block.size() - i));
        if (!lf) break;
        i = static_cast<size_t>(lf - block.data());
        if (i == 0 || block[i - 1] != '\r') continue;
        bool terminator = i - lineStart == 2 && block[lineStart] == '.';
        lineStart = i + 1;
        if (terminator) {
            consume(c, i + 1 - from);
            block.resize(i + 1);
            return true;
        }
    }
    consume(c, in.size());
    return false;
}

// After the cap: completes the line being received, dropping what would
// make a single line absurdly long. Returns true when that line was the
// terminator.
bool completeLine(Connection& c, std::string& block, size_t lineStart) {
    const size_t lineLimit = receiveSize * 8;
    if (block.size() > lineStart && endsWith(block, "\r\n")) return false;
    // The line end is judged on the bytes received, kept or dropped.
    bool sawCR = block.size() > lineStart && block.back() == '\r';
    for (;;) {
        if (!fill(c)) {
            lostDuringBlock(c);
            break;
        }
        std::string_view in = available(c);
        size_t take = 0;
        bool ended = false;
        while (take < in.size() && !ended) {
            char ch = in[take++];
            ended = ch == '\n' && sawCR;
            sawCR = ch == '\r';
            if (block.size() - lineStart < lineLimit) block += ch;
        }
        consume(c, take);
        if (ended) break;
    }
    if (!endsWith(block, "\r\n")) {
        if (block.back() == '\r')
            block += '\n';
        else
            block += "\r\n";
    }
    return block.size() - lineStart == 3 && block[lineStart] == '.';
}

} // namespace

long leadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        if (value > (0x7fffffffL - digit) / 10) break; // article numbers are 32-bit
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

bool sendAll(Connection& c, std::string_view bytes) {
    size_t total = 0;
    while (total < bytes.size()) {
        if (c.fd < 0) return false;
        ssize_t n;
        {
            std::unique_lock<std::mutex> g(connectionLock, std::defer_lock);
            if (c.background) g.lock();
            n = transportSend(c, bytes.data() + total, bytes.size() - total);
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{c.fd, POLLOUT, 0};
            poll(&p, 1, 1000);
            continue;
        }
        if (n <= 0) return false;
        total += static_cast<size_t>(n);
    }
    return true;
}

void failConnection(Connection& c, NetError error, std::string_view text) {
    if (c.error != NetError::none) return;
    c.error = error;
    c.errorText = text;
    c.peerClosed = true;
    if (failureHandler) failureHandler(c);
}

void setFailureHandler(FailureHandler handler) {
    failureHandler = handler;
}

void setReceiveWait(ReceiveWait wait) {
    receiveWait = wait;
}

namespace {

bool checkSendLength(Connection& c, std::string_view bytes) {
    if (bytes.size() <= maxSend) return true;
    failConnection(c, NetError::panic,
                   "panic: invalid send; length=" + std::to_string(bytes.size()) + "\n");
    return false;
}

void lostOnSend(Connection& c) {
    failConnection(c, NetError::lost, "Server closed the connection\n");
}

} // namespace

bool sendCommand(Connection& c, std::string_view bytes) {
    c.error = NetError::none;
    c.errorText.clear();
    c.responseTruncated = false;
    if (!checkSendLength(c, bytes)) return false;
    if (!settleArticleAhead(c)) return false;
    c.openCommand.assign(bytes);
    c.resendable = true;
    if (sendAll(c, bytes) || (reopen(c) && sendAll(c, bytes))) return true;
    lostOnSend(c);
    return false;
}

bool sendText(Connection& c, std::string_view bytes) {
    if (c.error != NetError::none || !checkSendLength(c, bytes)) return false;
    c.resendable = false;
    if (sendAll(c, bytes)) return true;
    lostOnSend(c);
    return false;
}

int readLine(Connection& c, std::string& line) {
    line.clear();
    if (c.error != NetError::none) return 0;
    c.peerClosed = false;
    bool sawCR = false, storedCR = false;
    for (;;) {
        if (!fill(c)) return 0;
        std::string_view in = available(c);
        size_t take = 0;
        while (take < in.size()) {
            char ch = in[take++];
            if (ch == '\n' && sawCR) {
                consume(c, take);
                if (storedCR) line.pop_back();
                return static_cast<int>(leadingNumber(line));
            }
            sawCR = ch == '\r';
            // Past the bound the rest of the line is dropped.
            storedCR = sawCR && line.size() < maxStatusLine;
            if (line.size() < maxStatusLine) line += ch;
        }
        consume(c, take);
    }
}

int readStatusLine(Connection& c, std::string& line) {
    int code = readLine(c, line);
    // Nothing at all came back at the start of an exchange: the server had
    // dropped the idle connection, and it is opened again.
    if (line.empty() && c.peerClosed && c.resendable) {
        c.resendable = false;
        if (reopen(c) && sendAll(c, c.openCommand)) code = readLine(c, line);
    }
    c.resendable = false;
    if (code == 480 && c.openCommand.rfind("AUTHINFO", 0) != 0 && logIn(c) &&
        sendAll(c, c.openCommand))
        code = readLine(c, line);
    // Anywhere else a lost connection is an error: a cut status line is no
    // answer a caller could judge.
    if (c.peerClosed) {
        lostDuringBlock(c);
        return 0;
    }
    return code;
}

size_t readTextResponse(Connection& c, std::string& block, size_t cap) {
    block.clear();
    c.responseTruncated = false;
    size_t lineStart = 0;
    while (block.size() < cap) {
        if (!fill(c)) {
            // What came is kept as a whole block; the caller sees the error.
            lostDuringBlock(c);
            if (lineStart < block.size()) block.resize(lineStart);
            block += ".\r\n";
            return block.size();
        }
        if (takeUntilTerminator(c, block, lineStart)) return block.size();
    }
    size_t total = block.size();
    if (lineStart == block.size() || !completeLine(c, block, lineStart)) {
        total = block.size();
        c.responseTruncated = c.error == NetError::none;
        block += ".\r\n";
    }
    return total;
}

void drainTextResponse(Connection& c, std::string& block) {
    while (c.responseTruncated)
        readTextResponse(c, block);
}

bool gatherTextResponse(Connection& c, std::string& block) {
    if (!c.responseTruncated) return true;
    size_t lastEnd = block.rfind("\r\n");
    size_t lineStart = lastEnd == std::string::npos ? 0 : lastEnd + 2;
    char buf[receiveSize];
    for (;;) {
        if (c.pendingStart < c.pending.size() && takeUntilTerminator(c, block, lineStart)) {
            c.responseTruncated = false;
            return true;
        }
        if (c.error != NetError::none) break;
        quickAck(c.fd);
        ssize_t n = c.fd < 0 ? 0 : transportReceive(c, buf, sizeof buf, false);
        if (n > 0) {
            c.pending.assign(buf, static_cast<size_t>(n));
            c.pendingStart = 0;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
        lostDuringBlock(c);
        break;
    }
    // What came is kept up to its last whole line, as a whole block.
    c.responseTruncated = false;
    block.resize(lineStart);
    block += ".\r\n";
    return true;
}

bool awaitTextResponse(Connection& c, std::string& block) {
    if (gatherTextResponse(c, block)) return c.error == NetError::none;
    if (!transportPending(c) && !waitForeground(c)) {
        c.responseTruncated = false;
        return false;
    }
    gatherTextResponse(c, block);
    return c.error == NetError::none;
}

void abandonTextResponse(Connection& c) {
    if (!c.responseTruncated) return;
    c.responseTruncated = false;
    closeConnection(c);
    c.pending.clear();
    c.pendingStart = 0;
    failConnection(c, NetError::cancelled, "Given up.\n");
}

int selectGroup(Connection& c, const std::string& name, std::string& line) {
    std::string command = "GROUP " + name + "\r\n";
    if (command.size() > maxSend) {
        line = "411 group name too long";
        return 411;
    }
    if (!sendCommand(c, command)) return 0;
    int code = readStatusLine(c, line);
    // After a refusal the server's choice is not known for sure: the next
    // user of the group selects it again.
    if (code == 211)
        c.selectedGroup = name;
    else
        c.selectedGroup.clear();
    return code;
}

int useGroup(Connection& c, const std::string& name, std::string& line) {
    line.clear();
    if (!name.empty() && c.selectedGroup == name) return 211;
    return selectGroup(c, name, line);
}

void touchServer(const std::string& group) {
    if (++keyWaitCounter <= 9000) return;
    keyWaitCounter = 0;
    std::lock_guard<std::mutex> g(connectionLock);
    keepAwake(foregroundConnection, group);
}
