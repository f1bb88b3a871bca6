// Opening an article of 16,000 lines: the time to the first page and to
// the whole split, beside a plain split of the same text into a vector at
// each CR LF. The decoding the viewer runs first is timed on its own.
#include <cstdio>
#include <cstdlib>

#include "common/bench.h"
#include "mime/mime.h"
#include "screens/article_view.h"

namespace {

// Headers, then body lines of assorted lengths, some with tabs and some
// dot-stuffed, as a server sends them.
std::string makeArticle(int lines) {
    std::string text = "Path: bench!not-for-mail\r\nFrom: Bench <bench@example.test>\r\n"
                       "Newsgroups: bench.article\r\nSubject: A very long article\r\n"
                       "Message-ID: <long@example.test>\r\n\r\n";
    for (int i = 0; i < lines; ++i) {
        std::string line = "Line " + std::to_string(i) + std::string(i * 7 % 70, 'x');
        if (i % 13 == 0) line = "\tindented " + line;
        if (i % 29 == 0) line = ".." + line;
        text += line + "\r\n";
    }
    return text + ".\r\n";
}

std::vector<std::string> plainSplit(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.emplace_back(text, at, end - at);
    return lines;
}

} // namespace

int main(int argc, char** argv) {
    int lines = argc > 1 ? atoi(argv[1]) : 16000;
    const int pageRows = 22;
    std::string article = makeArticle(lines);
    printf("article of %d lines, %zu bytes, best of 20\n", lines, article.size());
    double firstPage = 0;
    double whole = bench::best(20, [&] {
        auto start = std::chrono::steady_clock::now();
        double page = 0;
        auto lines = splitArticle(article, pageRows, [&](const std::vector<std::string>&) {
            page = bench::secondsSince(start);
        });
        double all = bench::secondsSince(start);
        if (firstPage == 0 || page < firstPage) firstPage = page;
        return lines.empty() ? 0 : all;
    });
    double plain = bench::best(20, [&] {
        auto start = std::chrono::steady_clock::now();
        auto lines = plainSplit(article);
        return lines.empty() ? 0 : bench::secondsSince(start);
    });
    double decode = bench::best(20, [&] {
        auto start = std::chrono::steady_clock::now();
        std::string decoded = decodeArticle(article);
        return decoded.empty() ? 0 : bench::secondsSince(start);
    });
    bench::printRow("plain split into std::vector at each CR LF", plain * 1e3, "ms");
    bench::printRow("velk splitArticle: first page handed out", firstPage * 1e3, "ms");
    bench::printRow("velk splitArticle: all display lines", whole * 1e3, "ms");
    bench::printRow("velk splitArticle / plain split", whole / plain, "x");
    bench::printRow("velk decodeArticle, run before the split", decode * 1e3, "ms");
    bench::printRow("viewer's first page: decode + first page of the split",
                    (decode + firstPage) * 1e3, "ms");
    return 0;
}
