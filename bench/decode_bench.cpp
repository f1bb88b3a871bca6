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

// What the loader does with a block: a number and an entry for each line.
template <typename Text> HeaderList build(const std::string& block, Text text) {
    HeaderList list;
    forEachLine(block, [&](std::string_view line) {
        if (leadingNumber(line) == 0) return false;
        list.push_back({text(line)});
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
        HeaderList list =
            only == "plain"
                ? build(block,
                        [](std::string_view l) { return std::string(l.substr(0, maxEntryText)); })
                : build(block, [](std::string_view l) { return entryText(l); });
        printf("%zu entries\n", list.size());
        _exit(0);
    }
    printf("header list of %d entries, one in ten with encoded words (best of 5)\n", n);
    double plain = bench::best(5, [&] {
        auto start = std::chrono::steady_clock::now();
        HeaderList list =
            build(block, [](std::string_view l) { return std::string(l.substr(0, maxEntryText)); });
        return bench::secondsSince(start);
    });
    double decoded = bench::best(5, [&] {
        auto start = std::chrono::steady_clock::now();
        HeaderList list = build(block, [](std::string_view l) { return entryText(l); });
        return bench::secondsSince(start);
    });
    bench::printRow("building the list from the reply, text cut at 79 bytes", plain * 1000, "ms");
    bench::printRow("velk: decoded once per entry, cut at 79 columns", decoded * 1000, "ms");
    bench::printRow("velk / without decoding (target within 1.5)", decoded / plain, "x");
    return 0;
}
