// MIME parts of hostile articles: the parts stay bounded in number and
// size, each label is one line of UTF-8 text, each suggested file name is
// a plain name in one directory.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "mime/mime.h"

namespace {

bool hasControl(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Lines end in LF in the seeds, so that they stay readable: each becomes
// the CR LF of the wire.
std::string wireText(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out + "\r\n.\r\n";
}

void checkParts(const std::string& article) {
    std::vector<ArticlePart> parts = articleParts(article);
    fuzz::check(parts.size() <= 256, "more parts than the bound");
    size_t total = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const ArticlePart& p = parts[i];
        total += p.bytes.size();
        std::string label = partLabel(p, i + 1);
        fuzz::check(isValidUtf8(label) && !hasControl(label), "a label is no single line of text");
        std::string name = safeFileName(p.fileName, i + 1);
        fuzz::check(!name.empty() && name.size() <= 200, "a file name empty or too long");
        fuzz::check(name.find('/') == std::string::npos && name[0] != '.',
                    "a file name leaves its directory or hides");
        fuzz::check(isValidUtf8(name) && !hasControl(name), "a file name with control bytes");
    }
    // The parts are disjoint pieces of the article, and decoding only
    // ever shrinks them.
    fuzz::check(total <= article.size(), "parts larger than the article");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    bool multipartHead = in.ConsumeBool();
    std::string text = in.ConsumeRemainingBytesAsString();
    if (multipartHead) text = "Content-Type: multipart/mixed; boundary=b\n\n" + text;
    checkParts(wireText(text));
    return 0;
}
