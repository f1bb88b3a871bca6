// An article's text split into display lines: at most 16000, each 1 to 80
// bytes, dot-stuffing and tabs undone, the first page handed out once.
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

std::vector<std::string> rawLines(std::string_view text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size() && out.size() < size_t{maxArticleLines};) {
        size_t end = std::min(text.find("\r\n", at), text.size());
        std::string_view raw = text.substr(at, end - at);
        if (raw == ".") break;
        out.emplace_back(raw);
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
    std::vector<std::string> raw = rawLines(text);
    fuzz::check(lines.size() <= size_t{maxArticleLines}, "more lines than the viewer holds");
    fuzz::check(lines.size() >= raw.size(), "lines lost");
    for (size_t i = 0; i < raw.size(); ++i)
        fuzz::check(lines[i] == expectedLine(raw[i]), "a display line differs");
    bool room = raw.size() < size_t{maxArticleLines - 1};
    fuzz::check(lines.size() == raw.size() + (room ? 1 : 0), "line count");
    if (room) fuzz::check(lines.back() == bottomRule, "no bottom rule");
    fuzz::check(pages <= 1, "first page drawn twice");
    if (pages == 1) {
        fuzz::check(page.size() == size_t(pageRows), "first page of the wrong size");
        fuzz::check(std::equal(page.begin(), page.end(), lines.begin()), "first page differs");
    }
    return 0;
}
