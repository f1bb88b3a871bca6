// RFC 2047 encoded words: =?charset?B|Q?text?=
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <strings.h>

#include "mime/mime.h"
#include "mime/private.h"

namespace {

// Encoded words separated only by white space are joined without it.
bool onlyWhiteSpace(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

bool sameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// These names must stay among those toUtf8 reads as UTF-8, since appendText copies valid bytes
// under them without calling it.
bool plainUtf8Charset(std::string_view charset) {
    return charset.empty() || sameNoCase(charset, "utf-8") || sameNoCase(charset, "us-ascii");
}

// Appends the text as UTF-8 without a copy when it is that already.
void appendText(std::string& out, std::string_view bytes, std::string_view charset) {
    if (plainUtf8Charset(charset) && isValidUtf8(bytes))
        out.append(bytes);
    else
        out += toUtf8(bytes, charset);
}

// Appends the encoded word at `at` ("=?") decoded and returns the position
// just past its "?="; 0 when it is no encoded word.
size_t appendWord(std::string_view s, size_t at, std::string& out) {
    // In "=?utf-8?Q?a?=" q1 is 7, the encoding letter is at 8, the payload at 10 and end is 11, so
    // 13 is returned. Nothing goes to out before the whole form has been checked.
    size_t q1 = s.find('?', at + 2);
    if (q1 == std::string_view::npos || q1 + 2 >= s.size() || s[q1 + 2] != '?') return 0;
    char encoding = static_cast<char>(toupper(static_cast<unsigned char>(s[q1 + 1])));
    if (encoding != 'B' && encoding != 'Q') return 0;
    // The search starts at the payload, so the "?" before it cannot pair with a payload's leading
    // "=", as in "?Q?=C3".
    size_t end = s.find("?=", q1 + 3);
    if (end == std::string_view::npos) return 0;
    std::string_view charset = s.substr(at + 2, q1 - at - 2);
    charset = charset.substr(0, charset.find('*')); // RFC 2231 language suffix
    std::string_view payload = s.substr(q1 + 3, end - q1 - 3);
    // One buffer a thread: header lists decode many words in a row.
    thread_local std::string bytes;
    bytes.clear();
    if (encoding == 'B')
        appendBase64(payload, bytes);
    else
        appendQuotedPrintable(payload, true, bytes);
    appendText(out, bytes, charset);
    return end + 2;
}

} // namespace

bool isPlainAscii(std::string_view raw) {
    // A top bit set in any byte survives the ORs, so a single test at the end covers the whole
    // text. memcpy reads the words at any alignment.
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= raw.size(); i += 8) {
        uint64_t word;
        memcpy(&word, raw.data() + i, 8);
        high |= word;
    }
    for (; i < raw.size(); ++i)
        high |= static_cast<unsigned char>(raw[i]);
    if (high & 0x8080808080808080ULL) return false;
    for (size_t at = 0; (at = raw.find('=', at)) != std::string_view::npos; ++at)
        if (at + 1 < raw.size() && raw[at + 1] == '?') return false;
    return true;
}

// An encoded word is itself ASCII, so "=?" is looked for first; valid UTF-8 without it needs no
// work.
bool needsDecoding(std::string_view raw) {
    if (raw.find("=?") != std::string_view::npos) return true;
    return !isPlainAscii(raw) && !isValidUtf8(raw);
}

std::string decodeHeader(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    size_t at = 0;
    bool afterWord = false;
    while (at < raw.size()) {
        size_t start = raw.find("=?", at);
        std::string_view between =
            raw.substr(at, start == std::string_view::npos ? start : start - at);
        // The text before a possible word is appended first, and white space after a decoded word
        // is held back. If the word then fails, out returns to this mark and the text is appended
        // again together with its "=?", so a dropped blank comes back: "=?utf-8?Q?a?= =?x" becomes
        // "a =?x".
        size_t mark = out.size();
        if (start != std::string_view::npos && !(afterWord && onlyWhiteSpace(between)))
            appendText(out, between, "");
        size_t end = start == std::string_view::npos ? 0 : appendWord(raw, start, out);
        if (end == 0) {
            out.resize(mark);
            // Stepping past the failed "=?" moves the loop forward; without one, the rest of the
            // text is taken.
            size_t stop = start == std::string_view::npos ? raw.size() : start + 2;
            appendText(out, raw.substr(at, stop - at), "");
            at = stop;
            afterWord = false;
            continue;
        }
        at = end;
        afterWord = true;
    }
    return out;
}
