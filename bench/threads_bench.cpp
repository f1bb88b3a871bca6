// Building the thread view of a large group: parents found by Message-ID,
// orphans joined by subject, the rows in tree order. Beside it, the only
// grouping velk had before threads, the stable sort by subject key, over
// the same articles in the same run; and the memory the rows and the
// builder's working set take per article.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <random>
#include <string>
#include <strings.h>
#include <vector>

#include "common/bench.h"
#include "threads/threads.h"

namespace {

// Discussions of one to forty articles, replies to a random earlier one of
// their thread, one parent in twenty expired (not in the group), a third of
// the replies without the "Re:" some readers leave off.
struct Group {
    std::vector<std::string> ids, refs, subjects;
    std::vector<ArticleNumber> numbers;
};

Group makeGroup(size_t n) {
    Group g;
    std::mt19937 random(7);
    g.ids.reserve(n);
    g.refs.reserve(n);
    g.subjects.reserve(n);
    size_t thread = 0;
    while (g.ids.size() < n) {
        size_t size = 1 + random() % 40, first = g.ids.size();
        std::string topic = "Topic number " + std::to_string(thread++);
        topic += " about kettles";
        for (size_t k = 0; k < size && g.ids.size() < n; ++k) {
            std::string id(1, '<');
            id += std::to_string(g.ids.size());
            g.ids.push_back(id.append(".velk@bench.example>"));
            if (k == 0) {
                g.refs.emplace_back();
                g.subjects.push_back(topic);
                continue;
            }
            size_t parent = first + random() % (g.ids.size() - 1 - first);
            std::string chain = g.refs[parent].empty() ? "" : g.refs[parent] + " ";
            if (chain.size() > 400) chain = chain.substr(chain.find(' ', chain.size() - 400) + 1);
            g.refs.push_back(chain + (random() % 20 ? g.ids[parent] : "<expired@bench.example>"));
            g.subjects.push_back(random() % 3 ? "Re: " + topic : topic);
        }
    }
    // Threads interleave in a group: numbers follow arrival, not threads.
    for (size_t i = 0; i < n; ++i)
        g.numbers.push_back(static_cast<ArticleNumber>(i + 1));
    std::shuffle(g.numbers.begin(), g.numbers.end(), random);
    return g;
}

std::vector<ThreadArticle> views(const Group& g) {
    std::vector<ThreadArticle> in;
    in.reserve(g.ids.size());
    for (size_t i = 0; i < g.ids.size(); ++i)
        in.push_back({g.numbers[i], g.ids[i], g.refs[i], g.subjects[i]});
    return in;
}

size_t heapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

double threadOnce(const Group& g, size_t& rows) {
    auto start = std::chrono::steady_clock::now();
    std::vector<ThreadArticle> in = views(g);
    std::vector<ThreadRow> out = buildThreads(in);
    double t = bench::secondsSince(start);
    rows = out.size();
    return t;
}

// What a thread view keeps (its rows) and what it is given (a view of
// each article), from the heap's counters.
void memoryPerArticle(const Group& g) {
    size_t before = heapInUse();
    std::vector<ThreadArticle> in = views(g);
    size_t withViews = heapInUse();
    std::vector<ThreadRow> out = buildThreads(in);
    size_t after = heapInUse();
    double n = static_cast<double>(g.ids.size());
    bench::printRow("kept: thread rows per article", static_cast<double>(after - withViews) / n,
                    "B");
    bench::printRow("passed: article views per article",
                    static_cast<double>(withViews - before) / n, "B");
}

double subjectSortOnce(const Group& g) {
    auto start = std::chrono::steady_clock::now();
    std::vector<size_t> order(g.ids.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&g](size_t a, size_t b) {
        std::string_view x = threadSubject(g.subjects[a]), y = threadSubject(g.subjects[b]);
        int r = strncasecmp(x.data(), y.data(), std::min(x.size(), y.size()));
        return r != 0 ? r < 0 : x.size() < y.size();
    });
    return bench::secondsSince(start);
}

void measure(size_t n, int rounds) {
    Group g = makeGroup(n);
    size_t rows = 0;
    bench::Runs threads, sorts;
    for (int r = 0; r < rounds; ++r) {
        threads.values.push_back(threadOnce(g, rows));
        sorts.values.push_back(subjectSortOnce(g));
    }
    if (rows != n) {
        fprintf(stderr, "threading gave %zu rows for %zu articles\n", rows, n);
        exit(1);
    }
    printf("%zu articles (median of %d)\n", n, rounds);
    bench::printRuns("velk: thread view built", threads, 1000, "ms");
    bench::printRuns("before threads: subject sort of the same", sorts, 1000, "ms");
    memoryPerArticle(g);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 9;
    printf("thread view of a group (target: 50,000 articles under 50 ms)\n");
    measure(50000, rounds);
    measure(1000000, std::max(1, rounds / 3));
    return 0;
}
