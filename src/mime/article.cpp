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

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

struct Part {
    bool separated = false; // an empty line ended the headers
    Lines headers;
    Lines body;
    std::string contentType;
    std::string transferEncoding;
};

// A header's value with its continuation lines, unfolded.
std::string headerValue(const Lines& headers, std::string_view name) {
    for (size_t i = 0; i < headers.size(); ++i) {
        if (!startsWithNoCase(headers[i], name) || headers[i].size() <= name.size() ||
            headers[i][name.size()] != ':')
            continue;
        std::string value = headers[i].substr(name.size() + 1);
        for (size_t k = i + 1; k < headers.size() && !headers[k].empty() &&
                               (headers[k][0] == ' ' || headers[k][0] == '\t');
             ++k)
            value += headers[k];
        size_t first = value.find_first_not_of(" \t");
        return first == std::string::npos ? "" : value.substr(first);
    }
    return "";
}

// The value of a parameter such as charset= or boundary=, quotes removed.
std::string parameter(std::string_view value, std::string_view name) {
    for (size_t at = value.find(';'); at != std::string_view::npos; at = value.find(';', at + 1)) {
        std::string_view rest = value.substr(at + 1);
        rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
        if (!startsWithNoCase(rest, name) || rest.size() <= name.size() || rest[name.size()] != '=')
            continue;
        rest.remove_prefix(name.size() + 1);
        if (!rest.empty() && rest[0] == '"')
            return std::string(rest.substr(1, rest.find('"', 1) - 1));
        return std::string(rest.substr(0, rest.find_first_of("; \t")));
    }
    return "";
}

Part splitPart(const Lines& lines) {
    Part p;
    size_t i = 0;
    for (; i < lines.size() && !lines[i].empty(); ++i)
        p.headers.push_back(lines[i]);
    p.separated = i < lines.size();
    if (p.separated) ++i;
    p.body.assign(lines.begin() + static_cast<long>(i), lines.end());
    p.contentType = headerValue(p.headers, "Content-Type");
    p.transferEncoding = headerValue(p.headers, "Content-Transfer-Encoding");
    return p;
}

Lines splitText(const std::string& text) {
    Lines out;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (end == std::string::npos) {
            if (!line.empty()) out.push_back(line);
            break;
        }
        out.push_back(line);
        at = end + 1;
    }
    return out;
}

std::string joined(const Lines& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out;
}

Lines decodedText(const Part& p) {
    std::string body = joined(p.body);
    if (startsWithNoCase(p.transferEncoding, "quoted-printable"))
        body = decodeQuotedPrintable(body, false);
    else if (startsWithNoCase(p.transferEncoding, "base64"))
        body = decodeBase64(body);
    return splitText(toUtf8(body, parameter(p.contentType, "charset")));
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

bool isText(const Part& p) {
    return p.contentType.empty() || startsWithNoCase(p.contentType, "text/");
}

// Each text part decoded under its own headers; other parts as they came.
Lines decodedMultipart(const Part& p, const std::string& boundary) {
    Lines out;
    Lines current;
    bool inPart = false;
    auto flush = [&] {
        if (!inPart) return;
        Part sub = splitPart(current);
        decodeHeaderLines(sub.headers);
        out.insert(out.end(), sub.headers.begin(), sub.headers.end());
        if (sub.separated) out.emplace_back();
        Lines text = isText(sub) ? decodedText(sub) : sub.body;
        out.insert(out.end(), text.begin(), text.end());
    };
    for (const std::string& line : p.body) {
        if (line.rfind("--" + boundary, 0) == 0) {
            flush();
            out.push_back(line);
            current.clear();
            inPart = line.compare(2 + boundary.size(), 2, "--") != 0;
            continue;
        }
        if (inPart)
            current.push_back(line);
        else
            out.push_back(line);
    }
    flush();
    return out;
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
    for (const char* name : {"content-transfer-encoding:", "charset=", "multipart/"})
        if (strcasestr(headers.c_str(), name)) return false;
    return !needsDecoding(headers) && isValidUtf8(article);
}

std::string decodeArticle(std::string_view article) {
    if (needsNoDecoding(article)) return std::string(article);
    Part top = splitPart(unstuffedLines(article));
    Lines out = top.headers;
    decodeHeaderLines(out);
    if (top.separated) out.emplace_back();
    std::string boundary = parameter(top.contentType, "boundary");
    Lines body;
    if (startsWithNoCase(top.contentType, "multipart/") && !boundary.empty())
        body = decodedMultipart(top, boundary);
    else if (isText(top))
        body = decodedText(top);
    else
        body = top.body;
    out.insert(out.end(), body.begin(), body.end());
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
