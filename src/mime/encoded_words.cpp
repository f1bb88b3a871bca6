// RFC 2047 encoded words: =?charset?B|Q?text?=
#include <cctype>

#include "mime/mime.h"
#include "mime/private.h"

namespace {

// Encoded words separated only by white space are joined without it.
bool onlyWhiteSpace(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

struct EncodedWord {
    size_t end = 0; // just past "?="
    std::string text;
};

// The encoded word at `at` ("=?"), or false when it is none.
bool parseWord(std::string_view s, size_t at, EncodedWord& w) {
    size_t q1 = s.find('?', at + 2);
    if (q1 == std::string_view::npos || q1 + 2 >= s.size() || s[q1 + 2] != '?') return false;
    char encoding = static_cast<char>(toupper(static_cast<unsigned char>(s[q1 + 1])));
    if (encoding != 'B' && encoding != 'Q') return false;
    size_t end = s.find("?=", q1 + 3);
    if (end == std::string_view::npos) return false;
    std::string_view charset = s.substr(at + 2, q1 - at - 2);
    charset = charset.substr(0, charset.find('*')); // RFC 2231 language suffix
    std::string_view payload = s.substr(q1 + 3, end - q1 - 3);
    std::string bytes =
        encoding == 'B' ? decodeBase64(payload) : decodeQuotedPrintable(payload, true);
    w.text = toUtf8(bytes, charset);
    w.end = end + 2;
    return true;
}

} // namespace

bool needsDecoding(std::string_view raw) {
    if (raw.find("=?") != std::string_view::npos) return true;
    for (char c : raw)
        if (static_cast<unsigned char>(c) >= 0x80) return !isValidUtf8(raw);
    return false;
}

std::string decodeHeader(std::string_view raw) {
    std::string out;
    size_t at = 0;
    bool afterWord = false;
    while (at < raw.size()) {
        size_t start = raw.find("=?", at);
        EncodedWord w;
        if (start == std::string_view::npos || !parseWord(raw, start, w)) {
            size_t stop = start == std::string_view::npos ? raw.size() : start + 2;
            out += toUtf8(raw.substr(at, stop - at), "");
            at = stop;
            afterWord = false;
            continue;
        }
        std::string_view between = raw.substr(at, start - at);
        if (!(afterWord && onlyWhiteSpace(between))) out += toUtf8(between, "");
        out += w.text;
        at = w.end;
        afterWord = true;
    }
    return out;
}
