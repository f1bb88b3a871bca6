// Quoting the shown article into a reply: attribution, then the body with
// the quote character in front of every line.
#include <cctype>
#include <cstdlib>

#include "compose/private.h"
#include "mime/mime.h"

namespace {

// The next line of an article in NNTP form, dot-stuffing undone; false at
// its terminating line or its end.
bool nextArticleLine(std::string_view text, size_t& at, std::string_view& line) {
    if (at >= text.size()) return false;
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == ".") return false;
    if (!line.empty() && line.front() == '.') line.remove_prefix(1);
    return true;
}

// A decoded header value stays on one line.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

std::string attribution(std::string_view raw) {
    auto id = articleHeader(raw, "Message-ID:");
    auto from = articleHeader(raw, "From:");
    std::string out;
    if (id) out += "In  " + headerValue(*id);
    if (from)
        return out + (id ? "  " : "") + oneLine(decodeHeader(headerValue(*from))) + " writes:\n";
    return id ? out + "\n" : out;
}

} // namespace

char quoteChar(const char* setting) {
    if (!setting) return '>';
    long code = strtol(setting, nullptr, 10);
    if (code < 0 || code > 255) return '>';
    unsigned char c = static_cast<unsigned char>(code);
    return c < 128 && (isalnum(c) || ispunct(c) || c == ' ') ? static_cast<char>(c) : '>';
}

std::vector<std::string> bodyLines(std::string_view raw) {
    // Transfer encoding undone and converted from the article's charset to
    // UTF-8, every line whole, tabs as they were; of a multipart article
    // the text parts alone, not the lines that name its attachments.
    std::string text = decodeArticle(raw, false);
    std::vector<std::string> lines;
    size_t at = 0;
    std::string_view line;
    bool inBody = false;
    while (nextArticleLine(text, at, line)) {
        if (inBody)
            lines.emplace_back(line);
        else
            inBody = line.empty();
    }
    return lines;
}

std::string articleText(std::string_view raw) {
    std::string out;
    for (const std::string& line : bodyLines(raw))
        out += line + "\n";
    return out;
}

std::string quoteArticle(std::string_view raw, char quote, bool rotated) {
    std::string out = attribution(raw);
    for (std::string line : bodyLines(raw)) {
        // What is quoted is what the user reads.
        if (rotated) rot13(line);
        out += std::string(1, quote) + " " + line + "\n";
    }
    return out;
}
