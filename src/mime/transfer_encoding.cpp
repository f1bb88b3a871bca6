// Quoted-printable and base64.
#include "mime/private.h"

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

std::string decodeBase64(std::string_view text) {
    std::string out;
    appendBase64(text, out);
    return out;
}

std::string decodeQuotedPrintable(std::string_view text, bool inHeader) {
    std::string out;
    appendQuotedPrintable(text, inHeader, out);
    return out;
}

void appendBase64(std::string_view text, std::string& out) {
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        int v = base64Value(c);
        if (v < 0) continue; // line ends, padding and stray bytes
        bits = bits << 6 | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>(bits >> count & 0xFF);
        }
    }
}

void appendQuotedPrintable(std::string_view text, bool inHeader, std::string& out) {
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inHeader && c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (c == '=' && text.substr(i + 1, 2) == "\r\n") {
            i += 2; // a soft line break
        } else if (c == '=' && i + 1 < text.size() && text[i + 1] == '\n') {
            i += 1;
        } else {
            out += c;
        }
    }
}
