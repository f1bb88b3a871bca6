// The background load of many groups, the velk binary in a terminal: from
// the process's start to the server's last reply to the loader, against a
// scripted server on loopback that answers at once (so that what is timed
// is velk's own work), each binary in turn, beside a plain client sending
// the same GROUP and XHDR commands on one connection.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "common/bench.h"
#include "support/fake_nntp.h"
#include "support/terminal.h"

using testsupport::FakeNntp;

namespace {

using Clock = std::chrono::steady_clock;

struct Load {
    int groups = 200;
    int articles = 100;
    std::string name(int g) const { return "bench.load.g" + std::to_string(g); }
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (int g = 0; g < groups; ++g)
            all.push_back(name(g));
        return all;
    }
    std::string subjects() const {
        std::vector<std::string> lines;
        for (int a = 1; a <= articles; ++a)
            lines.push_back(std::to_string(a) + " Benchmark subject line number " +
                            std::to_string(a));
        return FakeNntp::block("221 subject fields follow", lines);
    }
};

// Every group holds the same articles. The time is taken once the reply to
// the XHDR after the last group's GROUP is written, on either connection.
class LoadServer {
  public:
    explicit LoadServer(const Load& load) : last_(load.name(load.groups - 1)) {
        std::string count = std::to_string(load.articles);
        for (int conn : {0, 1}) {
            server_.on({.conn = conn,
                        .prefix = "GROUP ",
                        .dynamic = [this, conn, count](const std::string& command) {
                            std::string name = command.substr(6);
                            atLast_[conn] = name == last_;
                            return "211 " + count + " 1 " + count + " " + name + "\r\n";
                        }});
            server_.on(
                {.conn = conn, .prefix = "XHDR", .reply = load.subjects(), .more = [this, conn]() {
                     if (atLast_[conn] && !done_) {
                         end_ = Clock::now();
                         done_ = true;
                     }
                     return std::string();
                 }});
        }
    }
    std::string address() const { return server_.address(); }
    int port() const { return server_.port(); }
    bool done() const { return done_; }
    Clock::time_point end() const { return end_; }

  private:
    std::string last_;
    std::atomic<bool> atLast_[2] = {false, false};
    std::atomic<bool> done_{false};
    Clock::time_point end_;
    FakeNntp server_;
};

double velkRun(const std::string& binary, const Load& load) {
    LoadServer server(load);
    bench::ScratchEtc etc(load.names());
    auto start = Clock::now();
    testsupport::Terminal t({binary, server.address(), "-n"},
                            {{"ETC", etc.path}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    if (!t.waitUntil([&] { return server.done(); }, 60000)) {
        fprintf(stderr, "%s never loaded the last group:\n%s\n", binary.c_str(),
                t.screen().c_str());
        exit(1);
    }
    double seconds = std::chrono::duration<double>(server.end() - start).count();
    t.send("q");
    t.waitForText("Do you really want to quit");
    t.send("y");
    t.waitExit(10000);
    return seconds;
}

double plainRun(const Load& load) {
    LoadServer server(load);
    auto start = Clock::now();
    bench::PlainClient client(server.port(), true);
    for (const std::string& g : load.names()) {
        client.exchange("GROUP " + g, false);
        client.exchange("XHDR subject 1-" + std::to_string(load.articles), true);
    }
    return bench::secondsSince(start);
}

} // namespace

int main(int argc, char** argv) {
    Load load;
    if (argc > 1) load.groups = atoi(argv[1]);
    if (argc > 2) load.articles = atoi(argv[2]);
    int runs = argc > 3 ? atoi(argv[3]) : 9;
    std::vector<bench::Binary> binaries = bench::velkBinaries();
    std::vector<bench::Runs> times(binaries.size());
    bench::Runs plain;
    // The binaries take turns, so that a busy moment of the machine falls
    // on both alike.
    for (int r = 0; r < runs; ++r) {
        for (size_t b = 0; b < binaries.size(); ++b)
            times[b].values.push_back(velkRun(binaries[b].path, load));
        plain.values.push_back(plainRun(load));
    }
    printf("background load of %d groups x %d articles, process start to the last reply, "
           "median of %d runs (spread)\n",
           load.groups, load.articles, runs);
    bench::printRuns("plain client: connect, then GROUP and XHDR of each group", plain, 1000, "ms");
    for (size_t b = 0; b < binaries.size(); ++b)
        bench::printRuns(binaries[b].label + ": start to the last reply", times[b], 1000, "ms");
    if (binaries.size() > 1)
        bench::printRow("velk / previous velk, medians (at most 1.10)",
                        times[0].median() / times[1].median(), "x");
    fflush(stdout);
    _exit(0);
}
