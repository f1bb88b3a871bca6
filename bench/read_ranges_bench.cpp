// The read-range work of loading a group: every listed article asks
// whether it is read, and the numbers missing between two listed articles
// are marked read. velk's sorted ranges (binary search, a gap marked as one
// range) beside the linear scan and number-by-number marking they replaced,
// both measured in this run.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/bench.h"
#include "files/files.h"

namespace {

using Ranges = std::vector<ReadRange>;

// The previous algorithm, kept here as the baseline.
namespace linear {

void markRead(Ranges& ranges, ArticleNumber n) {
    for (size_t i = 0; i < ranges.size(); ++i) {
        ReadRange& r = ranges[i];
        if (r.low <= n && n <= r.high) return;
        if (n == r.low - 1) {
            r.low = n;
            if (i > 0 && r.low - ranges[i - 1].high <= 1) {
                ranges[i - 1].high = r.high;
                ranges.erase(ranges.begin() + static_cast<long>(i));
            }
            return;
        }
        if (n == r.high + 1) {
            r.high = n;
            if (i + 1 < ranges.size() && ranges[i + 1].low - r.high <= 1) {
                r.high = ranges[i + 1].high;
                ranges.erase(ranges.begin() + static_cast<long>(i) + 1);
            }
            return;
        }
        if (n < r.low) {
            ranges.insert(ranges.begin() + static_cast<long>(i), ReadRange{n, n});
            return;
        }
    }
    ranges.push_back({n, n});
}

bool isRead(const Ranges& ranges, ArticleNumber n) {
    for (const ReadRange& r : ranges) {
        if (r.low > n) return false;
        if (n <= r.high) return true;
    }
    return false;
}

} // namespace linear

struct Group {
    const char* what;
    std::vector<ArticleNumber> listed; // the numbers the server lists, ascending
    Ranges read;                       // the read ranges from news.grp
};

// 200,000 articles, every other one read.
Group halfRead(ArticleNumber articles) {
    Group g{"every other article read", {}, {}};
    for (ArticleNumber n = 1; n <= articles; ++n) {
        g.listed.push_back(n);
        if (n % 2) g.read.push_back({n, n});
    }
    return g;
}

// Every other article cancelled: the gaps between the listed ones.
Group halfMissing(ArticleNumber missing) {
    Group g{"every other number missing", {}, {}};
    for (ArticleNumber n = 1; n <= 2 * missing + 1; n += 2)
        g.listed.push_back(n);
    return g;
}

// Counts the unread articles as the loader finds them; both algorithms
// must agree on it.
size_t loadWithRuns(const Group& g, Ranges ranges) {
    size_t unread = 0;
    ArticleNumber previous = g.listed.front() - 1;
    for (ArticleNumber n : g.listed) {
        markRead(ranges, previous + 1, n - 1);
        previous = n;
        if (!isRead(ranges, n)) ++unread;
    }
    return unread;
}

size_t loadOneByOne(const Group& g, Ranges ranges) {
    size_t unread = 0;
    ArticleNumber previous = g.listed.front() - 1;
    for (ArticleNumber n : g.listed) {
        for (ArticleNumber m = previous + 1; m < n; ++m)
            linear::markRead(ranges, m);
        previous = n;
        if (!linear::isRead(ranges, n)) ++unread;
    }
    return unread;
}

template <typename Load> double timed(const Group& g, Load load, size_t& unread) {
    auto start = std::chrono::steady_clock::now();
    unread = load(g, g.read);
    return bench::secondsSince(start);
}

void compare(const Group& g, int rounds) {
    size_t fast = 0, slow = 0;
    double velk = bench::best(rounds, [&] { return timed(g, loadWithRuns, fast); });
    double baseline = bench::best(1, [&] { return timed(g, loadOneByOne, slow); });
    if (fast != slow) {
        fprintf(stderr, "the two algorithms disagree: %zu against %zu unread\n", fast, slow);
        exit(1);
    }
    printf("%s: %zu listed, %zu read ranges, %zu unread\n", g.what, g.listed.size(), g.read.size(),
           fast);
    bench::printRow("linear scan, gaps marked number by number", baseline * 1000, "ms");
    bench::printRow("velk: binary search, a gap as one range", velk * 1000, "ms");
    bench::printRow("speed-up", baseline / velk, "x");
}

} // namespace

int main(int argc, char** argv) {
    ArticleNumber articles = argc > 1 ? atol(argv[1]) : 200000;
    ArticleNumber missing = argc > 2 ? atol(argv[2]) : 80000;
    printf("read ranges while loading a group (velk best of 5, baseline one run)\n");
    compare(halfRead(articles), 5);
    compare(halfMissing(missing), 5);
    return 0;
}
