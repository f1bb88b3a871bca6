// The headers screen's work on a large list: the subject sort beside
// std::stable_sort of the same keys in a plain vector, and one subject
// search pass.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <strings.h>

#include "common/bench.h"
#include "screens/headers_state.h"
#include "threads/threads.h"

namespace {

ArticleList makeList(int n) {
    std::mt19937 random(42);
    const char* words[] = {"Re: ", "", "", "re:", "RE: "};
    ArticleList list;
    for (int i = 1; i <= n; ++i) {
        std::string subject = "Topic " + std::to_string(random() % (n / 4 + 1)) + " about things";
        list.add(i, words[random() % 5] + subject, false);
    }
    return list;
}

} // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 100000;
    printf("header list of %d entries (best of 5)\n", n);
    double velk = bench::best(5, [&] {
        ArticleList list = makeList(n);
        auto start = std::chrono::steady_clock::now();
        sortBySubject(list);
        return bench::secondsSince(start);
    });
    double baseline = bench::best(5, [&] {
        ArticleList list = makeList(n);
        std::vector<std::string> keys;
        for (size_t i = 0; i < list.size(); ++i)
            keys.emplace_back(threadSubject(list.decodedSubject(list[i])));
        auto start = std::chrono::steady_clock::now();
        std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
            int r = strncasecmp(a.data(), b.data(), std::min(a.size(), b.size()));
            return r != 0 ? r < 0 : a.size() < b.size();
        });
        return bench::secondsSince(start);
    });
    // The search runs on the headers screen's group.
    subscriptions.slots.push_back({"bench.headers", {}, makeList(n), true});
    hv.currentGroup = 0;
    double search = bench::best(5, [&] {
        auto start = std::chrono::steady_clock::now();
        int found = findUpperCase(0, "NO SUCH PATTERN");
        double t = bench::secondsSince(start);
        if (found >= 0) abort();
        return t;
    });
    bench::printRow("std::stable_sort of the keys in a vector", baseline * 1000, "ms");
    bench::printRow("velk sortBySubject, moving the compact entries", velk * 1000, "ms");
    bench::printRow("velk / std::stable_sort", velk / baseline, "x");
    bench::printRow("subject search, one pass over every entry", search * 1000, "ms");
    return 0;
}
