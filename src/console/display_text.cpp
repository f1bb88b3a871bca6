// Turning bytes from the server or files into what the screen may show.
#include <clocale>
#include <cwchar>
#include <langinfo.h>

#include "console/console.h"

bool utf8Locale() {
    static const bool yes = [] {
        const char* codeset = nl_langinfo(CODESET);
        return codeset &&
               (std::string_view(codeset) == "UTF-8" || std::string_view(codeset) == "utf8");
    }();
    return yes;
}

namespace {

constexpr wchar_t replacement = 0xFFFD;

// One UTF-8 character at `s`; its length, or 0 when the bytes are invalid.
size_t decodeUtf8(std::string_view s, char32_t& out) {
    unsigned char c = static_cast<unsigned char>(s[0]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || len > s.size()) return 0;
    char32_t v = len == 1 ? c : c & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        unsigned char d = static_cast<unsigned char>(s[i]);
        if ((d & 0xC0) != 0x80) return 0;
        v = v << 6 | (d & 0x3F);
    }
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < least[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    out = v;
    return len;
}

// Bytes that are no UTF-8: the read mark and the rule line are bytes of the
// PC character set and keep their look.
wchar_t invalidByte(unsigned char b) {
    if (b == 0xFE) return 0x25A0;
    if (b == 0xCD) return 0x2550;
    return replacement;
}

wchar_t visible(char32_t c) {
    if (c < 0x20) return static_cast<wchar_t>(0x2400 + c); // the control pictures
    if (c == 0x7F) return 0x2421;
    if (c >= 0x80 && c < 0xA0) return replacement;
    return static_cast<wchar_t>(c);
}

wchar_t asciiOnly(wchar_t c) {
    if (c < 0x80) return c;
    if (c == 0x25A0) return '#';
    if (c == 0x2550) return '=';
    return '?';
}

} // namespace

std::wstring displayText(std::string_view bytes, int columns) {
    std::wstring out;
    int used = 0;
    for (size_t i = 0; i < bytes.size();) {
        char32_t c;
        size_t len = decodeUtf8(bytes.substr(i), c);
        wchar_t w = len ? visible(c) : invalidByte(static_cast<unsigned char>(bytes[i]));
        i += len ? len : 1;
        if (!utf8Locale()) w = asciiOnly(w);
        int width = wcwidth(w);
        if (width < 0) w = utf8Locale() ? replacement : '?', width = 1;
        if (used + width > columns) break;
        used += width;
        out += w;
    }
    return out;
}

namespace {

// The width of the character at the start and its length in bytes.
int measure(std::string_view s, size_t& len) {
    if (static_cast<unsigned char>(s[0]) < 0x80) {
        len = 1; // ASCII, controls included: they show as one-column pictures
        return 1;
    }
    char32_t c;
    len = decodeUtf8(s, c);
    if (len == 0) {
        len = 1;
        return 1;
    }
    int w = wcwidth(visible(c));
    return w < 0 ? 1 : w;
}

} // namespace

int displayWidth(std::string_view utf8) {
    int width = 0;
    for (size_t i = 0, len = 0; i < utf8.size(); i += len)
        width += measure(utf8.substr(i), len);
    return width;
}

std::string_view fitColumns(std::string_view utf8, int columns) {
    int used = 0;
    size_t i = 0, len = 0;
    for (; i < utf8.size(); i += len) {
        int w = measure(utf8.substr(i), len);
        if (used + w > columns) break;
        used += w;
    }
    return utf8.substr(0, i);
}

std::string padColumns(std::string_view utf8, int columns) {
    std::string out(fitColumns(utf8, columns));
    int width = displayWidth(out);
    if (width < columns) out.append(static_cast<size_t>(columns - width), ' ');
    return out;
}

std::string terminalSafe(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        char32_t c;
        size_t len = decodeUtf8(bytes.substr(i), c);
        bool keep = len > 0 && (c == '\n' || c == '\t' || visible(c) == static_cast<wchar_t>(c)) &&
                    (len == 1 || utf8Locale());
        if (keep)
            out.append(bytes.substr(i, len));
        else
            out += '?';
        i += len ? len : 1;
    }
    return out;
}
