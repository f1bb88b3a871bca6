// The POST exchange: the composed or prepared file goes to the server as
// NNTP wants it.
#include <cstring>
#include <strings.h>

#include "compose/private.h"
#include "console/console.h"
#include "nntp/nntp.h"
#include "reader/reader.h"

namespace {

void finish(const char* message, const std::string& keptFile, bool waitForKeys) {
    if (!keptFile.empty()) sayKept(keptFile);
    print(message);
    if (waitForKeys) waitForKey();
}

// Shows the server's reason before velk's own message.
void showReply(const std::string& line) {
    if (!line.empty()) print(line + "\n");
}

// The Message-ID a 340 reply recommends ("340 Ok, recommended message-ID
// <id>"); empty when it names none that is whole.
std::string recommendedId(const std::string& line) {
    std::string id = messageIdentifier(line);
    bool whole = id.size() > 2 && id.back() == '>' && id.find_first_of(" \t", 0) == id.npos &&
                 id.find('@') != id.npos;
    return whole ? id : "";
}

// The Message-ID the text carries; empty without one.
std::string ownId(std::string_view text) {
    auto line = articleHeader(text, "Message-ID:");
    return line ? messageIdentifier(headerValue(*line)) : "";
}

// POST, the text after 340, and its result. A composed article takes the
// Message-ID the server recommends: sent again after a lost connection it
// is known to the server and cannot appear twice.
PostResult postText(std::string text, const PostMessages& m, const std::string& keptFile,
                    bool composed) {
    std::string line;
    sendCommand(foregroundConnection, "POST\r\n");
    // Only 340 invites the article; anything else (or a closed connection)
    // must not get the text read as commands.
    if (readStatusLine(foregroundConnection, line) / 100 != 3) {
        showReply(line);
        finish(m.refused, keptFile, m.waitForKeys);
        return PostResult::refused;
    }
    print(m.progress);
    if (composed) {
        text = withHeader(text, "Message-ID", recommendedId(line));
        std::string warning;
        text = withCancelLocks(text, ownId(text), warning);
        print(warning);
    }
    sendArticleText(encodeArticle(text));
    if (readStatusLine(foregroundConnection, line) / 100 == 2) {
        // The server's own words: for a moderated group they say that the
        // article went to the moderator rather than into the group.
        showReply(line);
        finish(m.posted, "", m.waitForKeys);
        return PostResult::posted;
    }
    showReply(line);
    finish(m.failed, keptFile, m.waitForKeys);
    return PostResult::failed;
}

} // namespace

std::string withHeader(std::string_view text, const char* name, const std::string& value) {
    if (value.empty()) return std::string(text);
    size_t n = strlen(name);
    // The header block ends before the first empty line (LF or CR LF).
    size_t at = 0;
    while (at < text.size()) {
        size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        if (line.empty() || line == "\r") break;
        if (line.size() > n && line[n] == ':' && strncasecmp(line.data(), name, n) == 0)
            return std::string(text);
        at = std::min(end + 1, text.size());
    }
    std::string out(text.substr(0, at));
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out + name + ": " + value + "\n" + std::string(text.substr(at));
}

std::string encodeArticle(std::string_view text) {
    // Editors of some systems leave an end-of-file mark after the text.
    if (!text.empty() && text.back() == '\x1A') text.remove_suffix(1);
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 8);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == text.npos ? end : end - at);
        at = end == text.npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line.front() == '.') out += '.';
        out.append(line);
        out += "\r\n";
    }
    return out + ".\r\n";
}

// The article goes out in sends of at most maxSend bytes; inside the POST
// exchange, so a loss here is never answered by sending it again.
void sendArticleText(std::string_view text) {
    while (!text.empty()) {
        size_t n = std::min(text.size(), maxSend);
        sendText(foregroundConnection, text.substr(0, n));
        text.remove_prefix(n);
    }
}

namespace {

bool readOrSaid(const std::string& path, const PostMessages& m, std::string& text) {
    if (readWholeFile(path, text)) return true;
    print(withName(m.cannotOpen, path));
    if (m.waitForKeys) waitForKey();
    return false;
}

} // namespace

PostResult sendArticleFile(const std::string& path, const PostMessages& m) {
    std::string text;
    if (!readOrSaid(path, m, text)) return PostResult::cannotOpen;
    return postText(text, m, "", false);
}

PostResult postComposed(const ComposeFile& f, const PostMessages& m) {
    std::string text;
    if (!readOrSaid(f.name(), m, text)) return PostResult::cannotOpen;
    // Should the connection be lost now, the message names the kept file.
    setExitNote("Your text is kept in " + f.name() + "\n");
    PostResult result = postText(withMime(text), m, f.name(), true);
    setExitNote("");
    return result;
}
