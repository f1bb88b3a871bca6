// Header and article decoding: decoded headers are valid UTF-8 and plain
// ones stay as they are; a decoded article is still one block, ending in
// its own terminating line and nowhere before it.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "mime/mime.h"

namespace {

bool isAscii(std::string_view s) {
    for (char c : s)
        if (c & 0x80) return false;
    return true;
}

void checkHeader(std::string_view raw) {
    std::string decoded = decodeHeader(raw);
    fuzz::check(isValidUtf8(decoded), "decoded header is no UTF-8");
    if (!needsDecoding(raw)) fuzz::check(decoded == raw, "a header needing no decoding changed");
    if (isAscii(raw) && raw.find("=?") == std::string_view::npos)
        fuzz::check(!needsDecoding(raw), "plain ASCII taken for encoded");
}

// Only the last line of the decoded block may be the terminating ".".
void checkArticle(std::string_view article) {
    std::string out = decodeArticle(article);
    fuzz::check(out.size() >= 3 && out.compare(out.size() - 3, 3, ".\r\n") == 0,
                "decoded article without its terminating line");
    size_t lineStart = 0;
    for (size_t crlf; (crlf = out.find("\r\n", lineStart)) != std::string::npos;) {
        if (crlf - lineStart == 1 && out[lineStart] == '.')
            fuzz::check(crlf + 2 == out.size(), "a terminating line inside the decoded article");
        lineStart = crlf + 2;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool())
        checkHeader(in.ConsumeRemainingBytesAsString());
    else
        checkArticle(in.ConsumeRemainingBytesAsString());
    return 0;
}
