// Decoding encoded words while the header list is built: 100,000 subject
// lines, one in ten encoded, beside building the same list without decoding.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "common/bench.h"
#include "loader/loader.h"
#include "nntp/nntp.h"

namespace {

// The subject lines as an XHDR reply brings them.
std::string subjectBlock(int n) {
    std::string block;
    for (int i = 1; i <= n; ++i) {
        std::string subject =
            i % 10 == 0
                ? "=?UTF-8?Q?Re:_=C3=87a_marche_encore_num=C3=A9ro_" + std::to_string(i) + "?="
                : "Re: Plain subject line of a typical length number " + std::to_string(i);
        block += std::to_string(i) + " " + subject + "\r\n";
    }
    return block + ".\r\n";
}

// The same list without decoding: the entries and one text area, each
// subject appended as it came.
struct PlainList {
    std::string text;
    std::vector<HeaderEntry> entries;
    void add(ArticleNumber n, std::string_view subject, bool read) {
        HeaderEntry e;
        e.number = n;
        e.read = read;
        e.subject = e.decoded = {static_cast<std::uint32_t>(text.size()),
                                 static_cast<std::uint16_t>(subject.size())};
        text.append(subject);
        entries.push_back(e);
    }
    size_t size() const { return entries.size(); }
};

// What the loader does with a block: a number and an entry for each line.
template <typename List> List build(const std::string& block) {
    List list;
    forEachLine(block, [&](std::string_view line) {
        size_t blank = line.find(' ');
        ArticleNumber n;
        if (!parseArticleNumber(line.substr(0, blank), n)) return false;
        list.add(n, line.substr(blank + 1), false);
        return true;
    });
    return list;
}

} // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 100000;
    std::string block = subjectBlock(n);
    // One build only, for counting instructions under callgrind, which
    // other work on the machine does not disturb.
    std::string only = argc > 2 ? argv[2] : "";
    if (only == "setup") _exit(0);
    if (only == "plain" || only == "decoded") {
        size_t entries =
            only == "plain" ? build<PlainList>(block).size() : build<ArticleList>(block).size();
        printf("%zu entries\n", entries);
        _exit(0);
    }
    printf("header list of %d entries, one in ten with encoded words (best of 5)\n", n);
    double plain = bench::best(5, [&] {
        auto start = std::chrono::steady_clock::now();
        PlainList list = build<PlainList>(block);
        return bench::secondsSince(start);
    });
    double decoded = bench::best(5, [&] {
        auto start = std::chrono::steady_clock::now();
        ArticleList list = build<ArticleList>(block);
        return bench::secondsSince(start);
    });
    bench::printRow("building the list from the reply, subjects as they came", plain * 1000, "ms");
    bench::printRow("velk: each subject decoded once, beside it", decoded * 1000, "ms");
    bench::printRow("velk / without decoding (target within 1.5)", decoded / plain, "x");
    return 0;
}
