// The list of all groups: a LIST of many groups from a scripted server on
// loopback. Time to the marking list and peak memory of velk beside a plain
// client reading the same LIST, each a process of its own; then, in this
// process, velk's LIST path beside its news.all path.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/bench.h"
#include "files/catalogue.h"
#include "nntp/nntp.h"
#include "support/fake_nntp.h"
#include "support/terminal.h"

using testsupport::FakeNntp;

namespace {

constexpr int runs = 5;

struct Run {
    double seconds = 1e9;
    long peakKb = 0;
    void keepBest(double s, long kb) {
        if (s < seconds) seconds = s;
        if (kb > peakKb) peakKb = kb;
    }
};

int plainList(int port) {
    bench::PlainClient client(port, true);
    client.exchange("LIST", true);
    return 0;
}

// The plain client as a process of its own: this program started again.
Run plainClientRuns(int port) {
    Run best;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            std::string p = std::to_string(port);
            execl("/proc/self/exe", "catalogue_bench", "--plain-list", p.c_str(), nullptr);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        best.keepBest(bench::secondsSince(start), usage.ru_maxrss);
    }
    return best;
}

// A first start of velk: start to the marking list on screen.
Run velkRuns(const std::string& address) {
    Run best;
    for (int i = 0; i < runs; ++i) {
        bench::ScratchEtc etc;
        auto start = std::chrono::steady_clock::now();
        testsupport::Terminal t({VELK_BINARY, address},
                                {{"ETC", etc.path}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
        if (!t.waitForText("These are all known groups", 60000)) {
            fprintf(stderr, "velk did not show the marking list:\n%s\n", t.screen().c_str());
            exit(1);
        }
        best.keepBest(bench::secondsSince(start), bench::statusKb(t.pid(), "VmHWM"));
    }
    return best;
}

void connect(const std::string& address) {
    openConnections(address);
    std::string line;
    for (Connection* c : {&foregroundConnection, &backgroundConnection}) {
        readStatusLine(*c, line);
        sendCommand(*c, "MODE READER\r\n");
        readStatusLine(*c, line);
    }
    printf("\n");
}

// What loadAllGroups does before the marking list; its dots go nowhere.
double listPath() {
    fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    auto start = std::chrono::steady_clock::now();
    CatalogueRows rows;
    bool listed = listAllGroups(rows) && writeNewsAll(rows);
    double s = bench::secondsSince(start);
    fflush(stdout);
    dup2(saved, 1);
    close(null);
    close(saved);
    if (!listed) {
        fprintf(stderr, "LIST failed\n");
        exit(1);
    }
    return s;
}

double newsAllPath() {
    auto start = std::chrono::steady_clock::now();
    auto rows = readNewsAll();
    double s = bench::secondsSince(start);
    if (!rows || rows->count() != listedRowsLimit) {
        fprintf(stderr, "news.all did not give the rows back\n");
        exit(1);
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--plain-list") return plainList(atoi(argv[2]));
    long groups = argc > 1 ? atol(argv[1]) : 100000;
    FakeNntp server;
    server.on({.prefix = "LIST",
               .reply = "215 list of newsgroups follows\r\n",
               .more = FakeNntp::lines(groups, [](long i) {
                   return "bench.catalogue.group." + std::to_string(i) + " 0000012345 0000000001 y";
               })});
    printf("LIST of %ld groups from a scripted server on loopback, best of %d\n", groups, runs);
    Run plain = plainClientRuns(server.port());
    Run velk = velkRuns(server.address());
    bench::printRow("plain client: start to the whole LIST read", plain.seconds, "s");
    bench::printRow("velk first start: start to the marking list", velk.seconds, "s");
    bench::printRow("velk / plain client, time (target: at most 1.5)", velk.seconds / plain.seconds,
                    "x");
    bench::printRow("plain client: peak memory", static_cast<double>(plain.peakKb), "kB");
    bench::printRow("velk: peak memory at the marking list", static_cast<double>(velk.peakKb),
                    "kB");
    bench::printRow("velk / plain client, memory (target: at most 1.5)",
                    static_cast<double>(velk.peakKb) / static_cast<double>(plain.peakKb), "x");

    bench::ScratchEtc etc;
    setenv("ETC", etc.path.c_str(), 1);
    connect(server.address());
    double list = 1e9, cached = 1e9;
    for (int i = 0; i < runs; ++i) {
        list = std::min(list, listPath());
        cached = std::min(cached, newsAllPath());
    }
    bench::printRow("velk catalogue by LIST, news.all written", list, "s");
    bench::printRow("velk catalogue from news.all", cached, "s");
    bench::printRow("LIST path / news.all path (target: at least 5)", list / cached, "x");
    fflush(stdout);
    _exit(0);
}
