// An article's text for display: decoded headers, decoded text parts.
#include <cstring>
#include <strings.h>
#include <vector>

#include "mime/mime.h"
#include "mime/private.h"

namespace {

using Lines = std::vector<std::string>;

std::string stuffed(const Lines& lines) {
    std::string out;
    for (const std::string& l : lines) {
        if (!l.empty() && l[0] == '.') out += '.';
        out += l;
        out += "\r\n";
    }
    return out + ".\r\n";
}

void appendLines(const std::string& text, Lines& out) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
        if (end == std::string::npos) break;
        at = end + 1;
    }
}

// A decoded header stays one line: line ends inside its encoded words
// would end the header block, or forge a header, on the screen.
void decodeHeaderLines(Lines& headers) {
    for (std::string& h : headers) {
        if (!(startsWithNoCase(h, "Subject:") || startsWithNoCase(h, "From:")) || !needsDecoding(h))
            continue;
        h = decodeHeader(h);
        for (char& c : h)
            if (c == '\r' || c == '\n') c = ' ';
    }
}

// The parts in order, a blank line between two; a text part shows its
// text, the others only their label.
void appendParts(const BodyParts& body, bool nameParts, Lines& out) {
    bool first = true;
    for (size_t i = 0; i < body.parts.size(); ++i) {
        const ArticlePart& part = body.parts[i];
        if (!nameParts && !part.text) continue;
        if (!first) out.emplace_back();
        first = false;
        if (nameParts && (i > 0 || !part.text)) out.push_back(partLabel(part, i + 1));
        if (part.text) appendLines(toUtf8(part.bytes, part.charset), out);
    }
    if (nameParts && body.cut) out.push_back("[more parts left out]");
}

} // namespace

// Most articles are plain text in UTF-8 or ASCII: they are shown as they
// came, without the work of taking them apart.
bool needsNoDecoding(std::string_view article) {
    // Only a whole block, its terminating line at its end, goes as it is.
    if (article.rfind(".\r\n", 0) == 0) return article.size() == 3;
    size_t terminator = article.find("\r\n.\r\n");
    if (terminator == std::string_view::npos || terminator + 5 != article.size()) return false;
    size_t end = article.find("\r\n\r\n");
    std::string headers(article.substr(0, end));
    for (const char* name : {"content-transfer-encoding:", "charset=", "content-type:"})
        if (strcasestr(headers.c_str(), name)) return false;
    return !needsDecoding(headers) && isValidUtf8(article);
}

std::string decodeArticle(std::string_view article, bool nameParts) {
    if (needsNoDecoding(article)) return std::string(article);
    Lines lines = unstuffedLines(article);
    Entity top = splitEntity(lines);
    Lines out(top.headers.begin(), top.headers.end());
    decodeHeaderLines(out);
    if (top.separated) out.emplace_back();
    appendParts(bodyParts(top), nameParts, out);
    return stuffed(out);
}

std::vector<std::string> unstuffedLines(std::string_view block) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < block.size()) {
        size_t end = block.find("\r\n", at);
        std::string_view line = block.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? block.size() : end + 2;
        if (line == ".") break;
        if (line.size() >= 2 && line[0] == '.' && line[1] == '.') line.remove_prefix(1);
        lines.emplace_back(line);
    }
    return lines;
}
