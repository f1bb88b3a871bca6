// Start-up to the first screen of subjects: the velk binary in a terminal
// against INN, timed until row 1 shows the first group's first subject,
// each binary in turn, beside a plain client that connects and sends the
// same GROUP and XHDR.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "common/bench.h"
#include "support/inn_server.h"
#include "support/terminal.h"

using testsupport::InnServer;

namespace {

double velkToFirstSubjects(const std::string& binary, const InnServer& inn,
                           const std::vector<std::string>& groups) {
    bench::ScratchEtc etc(groups);
    auto start = std::chrono::steady_clock::now();
    testsupport::Terminal t({binary, inn.address(), "-n"},
                            {{"ETC", etc.path}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    if (!t.waitForRow(1, "1 Start-up subject number 1", 60000)) {
        fprintf(stderr, "%s never showed the first subjects:\n%s\n", binary.c_str(),
                t.screen().c_str());
        exit(1);
    }
    double seconds = bench::secondsSince(start);
    t.send("q");
    t.waitForText("Do you really want to quit");
    t.send("y");
    t.waitExit(10000);
    return seconds;
}

double plainToFirstSubjects(const InnServer& inn, const std::string& group) {
    auto start = std::chrono::steady_clock::now();
    bench::PlainClient client(inn.port(), true);
    client.exchange("GROUP " + group, false);
    client.exchange("xhdr subject 1-1000000", true);
    return bench::secondsSince(start);
}

} // namespace

int main(int argc, char** argv) {
    int groups = argc > 1 ? atoi(argv[1]) : 20;
    int articles = argc > 2 ? atoi(argv[2]) : 5000;
    int runs = argc > 3 ? atoi(argv[3]) : 9;
    InnServer& inn = InnServer::shared();
    auto setup = std::chrono::steady_clock::now();
    std::vector<std::string> names =
        bench::fillGroups(inn, "bench.start.g", groups, articles, "Start-up subject number ");
    double filled = bench::secondsSince(setup);
    std::vector<bench::Binary> binaries = bench::velkBinaries();
    std::vector<bench::Runs> times(binaries.size());
    bench::Runs plain;
    for (int r = 0; r < runs; ++r) {
        for (size_t b = 0; b < binaries.size(); ++b)
            times[b].values.push_back(velkToFirstSubjects(binaries[b].path, inn, names));
        plain.values.push_back(plainToFirstSubjects(inn, names[0]));
    }
    printf("start-up to the first of %d groups x %d articles on screen, median of %d runs "
           "(spread; server filled in %.1f s)\n",
           groups, articles, runs, filled);
    bench::printRuns("plain client: connect, GROUP, XHDR of the first group", plain, 1000, "ms");
    for (size_t b = 0; b < binaries.size(); ++b)
        bench::printRuns(binaries[b].label + ": start to row 1 showing its first subject", times[b],
                         1000, "ms");
    if (binaries.size() > 1)
        bench::printRow("velk / previous velk, medians (at most 1.10)",
                        times[0].median() / times[1].median(), "x");
    fflush(stdout);
    _exit(0);
}
