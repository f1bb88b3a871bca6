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

namespace {

HeaderList makeList(int n) {
    std::mt19937 random(42);
    const char* words[] = {"Re: ", "", "", "re:", "RE: "};
    HeaderList list;
    for (int i = 1; i <= n; ++i) {
        std::string subject = "Topic " + std::to_string(random() % (n / 4 + 1)) + " about things";
        list.push_back({std::to_string(i) + " " + words[random() % 5] + subject});
    }
    return list;
}

} // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 100000;
    printf("header list of %d entries (best of 5)\n", n);
    double velk = bench::best(5, [&] {
        HeaderList list = makeList(n);
        auto start = std::chrono::steady_clock::now();
        sortBySubject(list);
        return bench::secondsSince(start);
    });
    double baseline = bench::best(5, [&] {
        HeaderList list = makeList(n);
        std::vector<std::string> keys;
        for (auto& e : list) {
            std::string_view k;
            subjectKey(e.text, k);
            keys.emplace_back(k);
        }
        auto start = std::chrono::steady_clock::now();
        std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
            int r = strncasecmp(a.data(), b.data(), std::min(a.size(), b.size()));
            return r != 0 ? r < 0 : a.size() < b.size();
        });
        return bench::secondsSince(start);
    });
    HeaderList list = makeList(n);
    double search = bench::best(5, [&] {
        int position = 0;
        auto start = std::chrono::steady_clock::now();
        auto found = findUpperCase(list.begin(), list.end(), "NO SUCH PATTERN", position);
        double t = bench::secondsSince(start);
        if (found != list.end()) abort();
        return t;
    });
    bench::printRow("std::stable_sort of the keys in a vector", baseline * 1000, "ms");
    bench::printRow("velk sortBySubject, relinking the list", velk * 1000, "ms");
    bench::printRow("velk / std::stable_sort", velk / baseline, "x");
    bench::printRow("subject search, one pass over every entry", search * 1000, "ms");
    return 0;
}
