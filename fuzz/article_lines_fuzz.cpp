// An article's text split into display lines: at most 16000, each 1 to 80
// bytes, dot-stuffing and tabs undone, a cut said in the last line, the
// first page handed out once.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "screens/article_view.h"

namespace {

// What one raw line should look like on the screen.
std::string expectedLine(std::string_view raw) {
    if (raw.substr(0, 2) == "..") raw.remove_prefix(1);
    std::string line;
    for (char c : raw)
        line += c == '\t' ? std::string(5, ' ') : std::string(1, c);
    line.resize(std::min(line.size(), savedLineLength));
    return line.empty() ? " " : line;
}

// The raw lines the viewer keeps, and whether more followed them.
struct RawLines {
    std::vector<std::string> lines;
    bool cut = false;
};

RawLines rawLines(std::string_view text) {
    RawLines out;
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.find("\r\n", at), text.size());
        std::string_view raw = text.substr(at, end - at);
        if (raw == ".") break;
        if (out.lines.size() == size_t{maxArticleLines}) {
            out.cut = true;
            break;
        }
        out.lines.emplace_back(raw);
        at = end + 2;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    int pageRows = in.ConsumeIntegralInRange<int>(0, 60);
    std::string text = in.ConsumeRemainingBytesAsString();
    int pages = 0;
    std::vector<std::string> page;
    auto lines = splitArticle(text, pageRows, [&](const std::vector<std::string>& shown) {
        ++pages;
        page = shown;
    });
    RawLines raw = rawLines(text);
    fuzz::check(lines.size() <= size_t{maxArticleLines}, "more lines than the viewer holds");
    fuzz::check(lines.size() >= raw.lines.size(), "lines lost");
    size_t kept = raw.lines.size() - (raw.cut ? 1 : 0);
    for (size_t i = 0; i < kept; ++i)
        fuzz::check(lines[i] == expectedLine(raw.lines[i]), "a display line differs");
    if (raw.cut) {
        fuzz::check(lines.size() == raw.lines.size(), "line count of a cut article");
        fuzz::check(lines.back() == cutNotice, "a cut article that does not say so");
    } else {
        bool room = raw.lines.size() < size_t{maxArticleLines - 1};
        fuzz::check(lines.size() == raw.lines.size() + (room ? 1 : 0), "line count");
        if (room) fuzz::check(lines.back() == bottomRule, "no bottom rule");
    }
    fuzz::check(pages <= 1, "first page drawn twice");
    if (pages == 1) {
        fuzz::check(page.size() == size_t(pageRows), "first page of the wrong size");
        fuzz::check(std::equal(page.begin(), page.end(), lines.begin()), "first page differs");
    }
    return 0;
}
