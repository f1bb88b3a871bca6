// Memory of one loaded group of many articles: heap bytes per header entry
// beyond its text, beside the text itself.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "app/state.h"
#include "common/bench.h"
#include "support/inn_server.h"

using testsupport::Article;
using testsupport::InnServer;

int main(int argc, char** argv) {
    int articles = argc > 1 ? atoi(argv[1]) : 100000;
    InnServer& inn = InnServer::shared();
    std::string group = "bench.memory";
    inn.createGroup(group);
    std::vector<Article> batch;
    for (int a = 1; a <= articles; ++a)
        batch.push_back(
            {{{"Subject", "A subject line of a typical length, number " + std::to_string(a)}},
             "x\n"});
    auto setup = std::chrono::steady_clock::now();
    inn.postMany(group, batch);
    batch.clear();
    batch.shrink_to_fit();
    printf("one group of %d articles (server filled in %.1f s)\n", articles,
           bench::secondsSince(setup));

    size_t before = bench::heapInUse();
    double seconds = bench::runVelkLoader(inn.address(), {group});
    size_t after = bench::heapInUse();
    const HeaderList& list = subscriptions.slots[0].headers;
    size_t text = 0;
    for (const HeaderEntry& e : list)
        text += e.text.size();
    double entries = static_cast<double>(list.size());
    bench::printRow("entries loaded", entries, "");
    bench::printRow("load time", seconds, "s");
    bench::printRow("subject text (bytes per entry)", static_cast<double>(text) / entries, "B");
    bench::printRow("heap growth (bytes per entry)", static_cast<double>(after - before) / entries,
                    "B");
    bench::printRow("heap beyond the text (bytes per entry; target under 200)",
                    (static_cast<double>(after - before) - static_cast<double>(text)) / entries,
                    "B");
    fflush(stdout);
    _exit(0);
}
