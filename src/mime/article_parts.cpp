// The parts of MIME articles (RFC 2046): multipart bodies taken apart
// into the parts a reader reads or saves.
#include <cstdio>

#include "mime/mime.h"
#include "mime/private.h"

namespace {

using Lines = std::span<const std::string>;

// Real articles nest two or three levels and carry a handful of parts;
// the bounds keep a hostile one from costing more than a few passes over
// its lines.
constexpr int maxDepth = 12;
constexpr size_t maxParts = 256;
constexpr size_t maxBoundary = 200; // RFC 2046 allows 70

enum class Delimiter { none, next, close };

bool onlyBlanks(std::string_view s) {
    return s.find_first_not_of(" \t") == std::string_view::npos;
}

// "--boundary" opens the next part, "--boundary--" closes the last; white
// space may follow, anything else makes it a line of text.
Delimiter delimiter(std::string_view line, std::string_view boundary) {
    if (line.size() < boundary.size() + 2 || line.compare(0, 2, "--") != 0 ||
        line.compare(2, boundary.size(), boundary) != 0)
        return Delimiter::none;
    std::string_view rest = line.substr(boundary.size() + 2);
    if (onlyBlanks(rest)) return Delimiter::next;
    if (rest.compare(0, 2, "--") == 0 && onlyBlanks(rest.substr(2))) return Delimiter::close;
    return Delimiter::none;
}

// The lines of each part; a missing closing delimiter ends the last part
// at the end of the body.
std::vector<Lines> splitBody(Lines body, std::string_view boundary, bool& cut) {
    std::vector<Lines> parts;
    size_t start = 0;
    bool inPart = false;
    for (size_t i = 0; i < body.size(); ++i) {
        Delimiter d = delimiter(body[i], boundary);
        if (d == Delimiter::none) continue;
        if (inPart) parts.push_back(body.subspan(start, i - start));
        if (d == Delimiter::close) return parts;
        if (parts.size() == maxParts) {
            cut = true;
            return parts;
        }
        inPart = true;
        start = i + 1;
    }
    if (inPart) parts.push_back(body.subspan(start));
    return parts;
}

std::string transferDecoded(Lines body, std::string_view encoding) {
    std::string out;
    if (startsWithNoCase(encoding, "base64")) {
        for (const std::string& line : body)
            appendBase64(line, out);
        return out;
    }
    for (const std::string& line : body)
        out += line + "\n";
    if (startsWithNoCase(encoding, "quoted-printable")) return decodeQuotedPrintable(out, false);
    return out;
}

std::string typeOf(const HeaderParameters& contentType, std::string_view defaultType) {
    // RFC 2045: a type that is no type/subtype is read as the default.
    if (contentType.value.find('/') == std::string::npos) return std::string(defaultType);
    return contentType.value;
}

ArticlePart leaf(const Entity& e, const HeaderParameters& contentType, std::string type,
                 bool text) {
    ArticlePart p;
    p.type = std::move(type);
    p.text = text;
    p.charset = contentType.get("charset");
    p.fileName =
        parseHeaderParameters(headerValue(e.headers, "Content-Disposition")).get("filename");
    if (p.fileName.empty()) p.fileName = contentType.get("name");
    p.bytes = transferDecoded(e.body, headerValue(e.headers, "Content-Transfer-Encoding"));
    return p;
}

// Of the forms of a multipart/alternative, a text reader reads plain text
// best, then what may hold it, then other text; else the last, richest one.
size_t chosenAlternative(const std::vector<Lines>& forms) {
    size_t best = forms.size() - 1;
    int bestScore = 0;
    for (size_t i = 0; i < forms.size(); ++i) {
        std::string type = typeOf(
            parseHeaderParameters(headerValue(splitEntity(forms[i]).headers, "Content-Type")),
            "text/plain");
        int score = type == "text/plain"               ? 3
                    : type.rfind("multipart/", 0) == 0 ? 2
                    : type.rfind("text/", 0) == 0      ? 1
                                                       : 0;
        if (score > bestScore) best = i, bestScore = score;
    }
    return best;
}

void addEntity(const Entity& e, std::string_view defaultType, int depth, BodyParts& out);

void addChildren(const std::vector<Lines>& children, std::string_view type, int depth,
                 BodyParts& out) {
    if (type == "multipart/alternative") {
        addEntity(splitEntity(children[chosenAlternative(children)]), "text/plain", depth + 1, out);
        return;
    }
    std::string_view childDefault = type == "multipart/digest" ? "message/rfc822" : "text/plain";
    for (Lines child : children)
        addEntity(splitEntity(child), childDefault, depth + 1, out);
}

void addEntity(const Entity& e, std::string_view defaultType, int depth, BodyParts& out) {
    if (out.parts.size() == maxParts) {
        out.cut = true;
        return;
    }
    HeaderParameters contentType = parseHeaderParameters(headerValue(e.headers, "Content-Type"));
    std::string type = typeOf(contentType, defaultType);
    bool text = type.rfind("text/", 0) == 0;
    if (type.rfind("multipart/", 0) == 0) {
        std::string boundary = contentType.get("boundary");
        // Without a usable boundary the body can only be read as text.
        if (boundary.empty() || boundary.size() > maxBoundary)
            return out.parts.push_back(leaf(e, contentType, type, true));
        if (depth < maxDepth) {
            std::vector<Lines> children = splitBody(e.body, boundary, out.cut);
            if (!children.empty()) return addChildren(children, type, depth, out);
            // Only a preamble: what there is to read is in it.
            text = true;
        }
    }
    out.parts.push_back(leaf(e, contentType, std::move(type), text));
}

std::string sizeText(size_t bytes) {
    char buf[32];
    if (bytes < 1024)
        snprintf(buf, sizeof buf, "%zu bytes", bytes);
    else if (bytes < 1024 * 1024)
        snprintf(buf, sizeof buf, "%zu KB", (bytes + 512) / 1024);
    else
        snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / (1024 * 1024));
    return buf;
}

// The text with each control character (C0, DEL, C1) replaced, or left
// out when `replacement` is 0.
std::string withoutControls(std::string_view s, char replacement) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        bool c1 = c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0;
        if (c >= 0x20 && c != 0x7F && !c1) {
            out += s[i];
            continue;
        }
        if (c1) ++i;
        if (replacement) out += replacement;
    }
    return validUtf8(out);
}

} // namespace

Entity splitEntity(std::span<const std::string> lines) {
    Entity e;
    size_t i = 0;
    while (i < lines.size() && !lines[i].empty())
        ++i;
    e.headers = lines.first(i);
    e.separated = i < lines.size();
    e.body = lines.subspan(e.separated ? i + 1 : i);
    return e;
}

std::string headerValue(std::span<const std::string> headers, std::string_view name) {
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

BodyParts bodyParts(const Entity& top) {
    BodyParts out;
    addEntity(top, "text/plain", 0, out);
    return out;
}

std::vector<ArticlePart> articleParts(std::string_view article) {
    std::vector<std::string> lines = unstuffedLines(article);
    return bodyParts(splitEntity(lines)).parts;
}

std::string partLabel(const ArticlePart& part, size_t number) {
    std::string label = "[part " + std::to_string(number) + ": " + withoutControls(part.type, ' ');
    // A name is one line, whatever its encoded words held.
    if (!part.fileName.empty()) label += ", \"" + withoutControls(part.fileName, ' ') + "\"";
    return label + ", " + sizeText(part.bytes.size()) + "]";
}

std::string safeFileName(std::string_view name, size_t number) {
    std::string out = withoutControls(name, 0);
    for (char& c : out)
        if (c == '/' || c == '\\') c = '_';
    out.erase(0, out.find_first_not_of(". "));
    // NAME_MAX is 255 bytes; the cut never splits a character.
    if (out.size() > 200) {
        size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out.empty() ? "part" + std::to_string(number) : out;
}
