// The POST exchange: the composed or prepared file goes to the server as
// NNTP wants it.
#include <fstream>
#include <sstream>

#include "app/exit.h"
#include "compose/private.h"
#include "console/console.h"
#include "nntp/nntp.h"

namespace {

bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

void finish(const char* message, const std::string& keptFile, bool waitForKeys) {
    if (!keptFile.empty()) sayKept(keptFile);
    print(message);
    if (waitForKeys) waitForKey();
}

// Shows the server's reason before velk's own message.
void showReply(const std::string& line) {
    if (!line.empty()) print(line + "\n");
}

// POST, the text after 340, and its result.
PostResult postText(const std::string& text, const PostMessages& m, const std::string& keptFile) {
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
    sendArticleText(encodeArticle(text));
    if (readStatusLine(foregroundConnection, line) / 100 == 2) {
        finish(m.posted, "", m.waitForKeys);
        return PostResult::posted;
    }
    showReply(line);
    finish(m.failed, keptFile, m.waitForKeys);
    return PostResult::failed;
}

} // namespace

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

PostResult sendArticleFile(const std::string& path, const PostMessages& m,
                           const std::string& keptFile) {
    std::string text;
    if (!readFile(path, text)) {
        print(withName(m.cannotOpen, path));
        if (m.waitForKeys) waitForKey();
        return PostResult::cannotOpen;
    }
    // Should the connection be lost now, the message names the kept file.
    if (!keptFile.empty()) setExitNote("Your text is kept in " + keptFile + "\n");
    PostResult result = postText(text, m, keptFile);
    setExitNote("");
    return result;
}
