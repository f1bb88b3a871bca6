// Start-up to the first screen of subjects: the velk binary in a terminal
// against INN, timed until row 1 shows the first group's first subject,
// beside a plain client that connects and sends the same GROUP and XHDR.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "common/bench.h"
#include "support/inn_server.h"
#include "support/terminal.h"

using testsupport::Article;
using testsupport::InnServer;

namespace {

std::string scratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velk-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

double velkToFirstSubjects(const InnServer& inn, const std::vector<std::string>& groups) {
    std::string etc = scratchDir();
    std::ofstream grp(etc + "/news.grp");
    for (const std::string& g : groups)
        grp << g << "\n";
    grp.close();
    auto start = std::chrono::steady_clock::now();
    testsupport::Terminal t({VELK_BINARY, inn.address(), "-n"},
                            {{"ETC", etc + "/"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    if (!t.waitForRow(1, "1 Start-up subject number 1", 60000))
        throw std::runtime_error("velk never showed the first subjects:\n" + t.screen());
    double seconds = bench::secondsSince(start);
    t.send("q");
    t.send("y");
    t.waitExit(10000);
    std::filesystem::remove_all(etc);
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
    InnServer& inn = InnServer::shared();
    auto setup = std::chrono::steady_clock::now();
    std::vector<std::string> names =
        bench::fillGroups(inn, "bench.start.g", groups, articles, "Start-up subject number ");
    printf("start-up to the first of %d groups x %d articles on screen, best of 5 (server "
           "filled in %.1f s)\n",
           groups, articles, bench::secondsSince(setup));
    double plain = bench::best(5, [&] { return plainToFirstSubjects(inn, names[0]); });
    double velk = bench::best(5, [&] { return velkToFirstSubjects(inn, names); });
    bench::printRow("plain client: connect, GROUP, XHDR of the first group", plain, "s");
    bench::printRow("velk binary: start to row 1 showing its first subject", velk, "s");
    bench::printRow("velk / plain client", velk / plain, "x");
    fflush(stdout);
    _exit(0);
}
