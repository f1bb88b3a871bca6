// Charset conversion with glibc's iconv.
#include <cerrno>
#include <iconv.h>

#include "mime/mime.h"

namespace {

// A Latin-1 byte is its own code point, so every input converts, which lets toUtf8 fall back on
// it. Bytes from 0x80 up become two: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool sameCharset(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Setting bit 0x20 folds upper case to lower and leaves digits and the hyphen as they are.
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
}

} // namespace

std::string validUtf8(std::string_view s) {
    if (isValidUtf8(s)) return std::string(s);
    std::string out;
    for (size_t i = 0; i < s.size();) {
        size_t len = 1;
        // The shortest length that validates is one whole character. When none up to 4 does, one
        // byte is replaced and the scan resumes at the next, so E2 82 41 gives two U+FFFD and then
        // A.
        while (len <= 4 && i + len <= s.size() && !isValidUtf8(s.substr(i, len)))
            ++len;
        if (len <= 4 && i + len <= s.size()) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD"; // what is no character at all
            ++i;
        }
    }
    return out;
}

bool isValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
        char32_t v = len == 1 ? c : c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            v = v << 6 | (d & 0x3F);
        }
        static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // A value below the least for its length is an overlong form: C0 80 yields 0, under 0x80.
        if (v < least[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

std::string toUtf8(std::string_view bytes, std::string_view charset) {
    // Undeclared or declared UTF-8: shown as UTF-8 when it is, else Latin-1.
    if (charset.empty() || sameCharset(charset, "utf-8") || sameCharset(charset, "us-ascii"))
        return isValidUtf8(bytes) ? std::string(bytes) : latin1ToUtf8(bytes);
    if (sameCharset(charset, "iso-8859-1")) return latin1ToUtf8(bytes);
    // A charset with a NUL would name another one to iconv.
    if (charset.find('\0') != std::string_view::npos) return latin1ToUtf8(bytes);
    iconv_t cd = iconv_open("UTF-8", std::string(charset).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return latin1ToUtf8(bytes);
    std::string out;
    std::string in(bytes);
    char* src = in.data();
    size_t left = in.size();
    char buf[4096];
    // iconv moves src and left past what it converted. E2BIG means buf is full, so the next round
    // goes on from there; after another error src stands at the offending byte, which must be
    // skipped or the loop would not end.
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            out += "\xEF\xBF\xBD"; // a byte the charset does not have
            ++src;
            --left;
        }
    }
    iconv_close(cd);
    return validUtf8(out);
}
