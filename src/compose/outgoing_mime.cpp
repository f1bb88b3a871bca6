// What velk sends is labelled as MIME wants it once it holds non-ASCII:
// encoded words in the headers that carry text, and a body declared as
// UTF-8. An ASCII article goes as it was written.
#include <cstring>
#include <strings.h>

#include "compose/private.h"
#include "mime/mime.h"

namespace {

constexpr size_t encodedFoldColumn = 76;

bool hasEightBit(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

bool isNamed(std::string_view header, const char* name) {
    size_t n = strlen(name);
    return header.size() > n && header[n] == ':' && strncasecmp(header.data(), name, n) == 0;
}

bool isOneOf(std::string_view header, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (isNamed(header, name)) return true;
    return false;
}

// One header field with its continuation lines, without line ends.
struct Field {
    std::string text;
    std::vector<std::string> lines;
};

struct Message {
    std::vector<Field> fields;
    bool separated = false; // an empty line ended the headers
    std::string body;
};

Message split(std::string_view text) {
    Message m;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = std::min(end + 1, text.size());
        if (line.empty()) {
            m.separated = true;
            break;
        }
        if ((line.front() == ' ' || line.front() == '\t') && !m.fields.empty())
            m.fields.back().text += std::string(line);
        else
            m.fields.push_back({std::string(line), {}});
        m.fields.back().lines.emplace_back(line);
    }
    m.body = text.substr(at);
    return m;
}

// The field for sending, folded again when it had to be encoded.
std::string sendable(const Field& f) {
    std::string out;
    if (hasEightBit(f.text)) {
        size_t colon = f.text.find(':');
        std::string name = f.text.substr(0, colon);
        std::string value = headerValue(f.text);
        if (isOneOf(f.text, {"Subject", "Organization", "Summary", "Keywords"}))
            return headerLine(name + ": " + encodeUnstructured(value), encodedFoldColumn);
        if (isOneOf(f.text, {"From", "To", "Cc", "Reply-To"}))
            return headerLine(name + ": " + encodeAddressList(value), encodedFoldColumn);
    }
    for (const std::string& line : f.lines)
        out += line + "\n";
    return out;
}

} // namespace

std::string withMime(std::string_view text) {
    if (!hasEightBit(text)) return std::string(text);
    Message m = split(text);
    std::string out;
    bool declared = false;
    for (const Field& f : m.fields) {
        out += sendable(f);
        declared = declared || isOneOf(f.text, {"MIME-Version", "Content-Type"});
    }
    // A body the editor wrote in another charset is taken as ISO-8859-1.
    std::string body = toUtf8(m.body, "");
    if (!declared)
        out += "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
               "Content-Transfer-Encoding: 8bit\n";
    return out + (m.separated ? "\n" : "") + body;
}
