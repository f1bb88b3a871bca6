// The background load of many groups across a distant link: the velk binary
// in a terminal, a plain client that pipelines the same GROUP and XHDR
// commands (a program of its own, started in a terminal as velk is) and a
// plain client that sends them one after the other, each through a relay
// that delays every byte by half the round trip each way, in front of a
// scripted server that answers at once. Beside it, how many round trips
// velk takes to the first group's subjects on the screen; then the load of
// the same groups from INN on loopback, velk beside the pipelining client.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <unistd.h>

#include "common/bench.h"
#include "support/fake_nntp.h"
#include "support/inn_server.h"
#include "support/latency_proxy.h"
#include "support/terminal.h"

using testsupport::FakeNntp;
using testsupport::LatencyProxy;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int articles = 100;
int groups = 200;

const char groupPrefix[] = "bench.far.g";

std::string groupName(int g) {
    return groupPrefix + std::to_string(g);
}

std::vector<std::string> groupNames() {
    std::vector<std::string> all;
    for (int g = 0; g < groups; ++g)
        all.push_back(groupName(g));
    return all;
}

std::string subjects() {
    std::vector<std::string> lines;
    for (int a = 1; a <= articles; ++a)
        lines.push_back(std::to_string(a) + " Benchmark subject line number " + std::to_string(a));
    return FakeNntp::block("221 subject fields follow", lines);
}

// Every group holds the same articles; the time the reply to the last
// group's XHDR is written is kept, on whichever connection it comes.
class LoadServer {
  public:
    LoadServer() {
        server_.onAccept(0, [this] { connected_ = Clock::now(); });
        std::string count = std::to_string(articles);
        server_.on({.prefix = "GROUP ", .dynamic = [count](const std::string& command) {
                        return "211 " + count + " 1 " + count + " " + command.substr(6) + "\r\n";
                    }});
        server_.on(
            {.prefix = "XHDR",
             .inGroup = [this, reply = subjects()](const std::string&, const std::string& group) {
                 if (group == groupName(groups - 1)) {
                     end_ = Clock::now();
                     done_ = true;
                 }
                 return reply;
             }});
    }
    int port() const { return server_.port(); }
    bool done() const { return done_; }
    // When the relay connected the first connection (velk's user
    // connection): the client's start is over.
    Clock::time_point connected() const { return connected_; }
    // The greeting's round trip and the turns the loader's connection
    // waited until it sent the first header command this server answers
    // (XHDR: an OVER guessed before the server said what it offers is
    // refused).
    int roundTripsToFirstSubjects() const {
        std::vector<std::string> commands = server_.commands(1);
        std::vector<int> turns = server_.turns(1);
        for (size_t i = 0; i < commands.size(); ++i)
            if (commands[i].rfind("xhdr", 0) == 0 || commands[i].rfind("XHDR", 0) == 0)
                return 1 + turns[i];
        return -1;
    }
    Clock::time_point end() const { return end_; }

  private:
    std::atomic<bool> done_{false};
    Clock::time_point end_, connected_;
    FakeNntp server_;
};

struct LoadTimes {
    double load = 0;          // from the process's start to the last reply's arrival
    double fromConnect = 0;   // the same from the first connect
    double firstSubjects = 0; // to row 1 showing the first group's first subject
    int roundTrips = 0;       // to the first header command, counted by the server
};

// From the process's start to the last reply's arrival: the server's
// writing it plus the one way across.
void lastReply(const LoadServer& server, Clock::time_point start, int delayMs, LoadTimes& times) {
    times.load = std::chrono::duration<double>(server.end() - start).count() + delayMs / 1e3;
    times.fromConnect =
        std::chrono::duration<double>(server.end() - server.connected()).count() + delayMs / 1e3;
}

LoadTimes velkRun(const std::string& binary, int delayMs) {
    LoadServer server;
    LatencyProxy proxy(server.port(), delayMs);
    bench::ScratchEtc etc(groupNames());
    auto start = Clock::now();
    testsupport::Terminal t({binary, proxy.address(), "-n"},
                            {{"ETC", etc.path}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    LoadTimes times;
    if (!t.waitForRow(1, "1 Benchmark subject line number 1", 120000)) {
        fprintf(stderr, "%s never showed the first subjects:\n%s\n", binary.c_str(),
                t.screen().c_str());
        exit(1);
    }
    times.firstSubjects = bench::secondsSince(start);
    if (!t.waitUntil([&] { return server.done(); }, 120000)) {
        fprintf(stderr, "%s never loaded the last group:\n%s\n", binary.c_str(),
                t.screen().c_str());
        exit(1);
    }
    lastReply(server, start, delayMs, times);
    times.roundTrips = server.roundTripsToFirstSubjects();
    t.send("q");
    t.waitForText("Do you really want to quit");
    t.send("y");
    t.waitExit(10000);
    return times;
}

double sequentialRun(int delayMs) {
    LoadServer server;
    LatencyProxy proxy(server.port(), delayMs);
    auto start = Clock::now();
    bench::PlainClient client(proxy.port(), true);
    for (const std::string& g : groupNames()) {
        client.exchange("GROUP " + g, false);
        client.exchange("XHDR subject 1-", true);
    }
    return bench::secondsSince(start);
}

// The pipelining client's process, timed as velk's is.
LoadTimes pipelinedRun(int delayMs) {
    LoadServer server;
    LatencyProxy proxy(server.port(), delayMs);
    auto start = Clock::now();
    testsupport::Terminal t(
        {PIPELINING_CLIENT, std::to_string(proxy.port()), groupPrefix, std::to_string(groups)}, {});
    if (!t.waitUntil([&] { return server.done(); }, 120000) || t.waitExit(10000) != 0) {
        fprintf(stderr, "the pipelining client did not load every group:\n%s\n",
                t.output().c_str());
        exit(1);
    }
    LoadTimes times;
    lastReply(server, start, delayMs, times);
    return times;
}

// One group count at the three round trips.
void measure(const std::string& binary, int runs) {
    printf("background load of %d groups x %d articles through a delaying relay, "
           "median of %d runs (spread)\n",
           groups, articles, runs);
    for (int roundTripMs : {0, 10, 50}) {
        bench::Runs velk, connected, first, pipelined, pipelinedConnected, sequential;
        int roundTrips = 0;
        for (int r = 0; r < runs; ++r) {
            LoadTimes v = velkRun(binary, roundTripMs / 2);
            velk.values.push_back(v.load);
            connected.values.push_back(v.fromConnect);
            first.values.push_back(v.firstSubjects);
            roundTrips = std::max(roundTrips, v.roundTrips);
            LoadTimes p = pipelinedRun(roundTripMs / 2);
            pipelined.values.push_back(p.load);
            pipelinedConnected.values.push_back(p.fromConnect);
            // One command after the other costs minutes for many groups far
            // away: the sequential client runs once there.
            if (r == 0 || groups * roundTripMs <= 2000)
                sequential.values.push_back(sequentialRun(roundTripMs / 2));
        }
        printf("round trip %d ms:\n", roundTripMs);
        bench::printRuns("  velk: process start to the last reply", velk, 1000, "ms");
        bench::printRuns("  velk: its first connect to the last reply", connected, 1000, "ms");
        bench::printRuns("  plain client pipelining: process start to the last reply", pipelined,
                         1000, "ms");
        bench::printRuns("  plain client pipelining: its connect to the last reply",
                         pipelinedConnected, 1000, "ms");
        bench::printRuns("  plain client, one command after the other", sequential, 1000, "ms");
        bench::printRow("  velk / pipelining client, medians (target at most 2 at 50 ms, 1.2 at 0)",
                        velk.median() / pipelined.median(), "x");
        bench::printRow("  the same from each one's connect, medians",
                        connected.median() / pipelinedConnected.median(), "x");
        bench::printRuns("  velk: process start to the first subjects on screen", first, 1000,
                         "ms");
        if (roundTripMs > 0)
            bench::printRow("  the same in round trips (target at most 4)",
                            first.median() * 1000 / roundTripMs, "round trips");
        bench::printRow("  round trips the server counted to the first header command (highest of "
                        "the runs)",
                        roundTrips, "");
    }
}

// A real server on loopback: INN's own work is part of every figure, as
// it is for a user whose server is near. Both programs are timed from
// their process's start to the QUIT each sends on the connection that
// loaded, right after its last reply, as the relay (without delay) sees it.
// INN offers OVER, which velk asks each group's headers with: the client
// asks the same.
const char innPrefix[] = "bench.near.g";

double untilQuit(const testsupport::InnServer& inn, const std::string& binary) {
    std::mutex lock;
    std::condition_variable quitSeen;
    std::optional<Clock::time_point> quit;
    LatencyProxy proxy(inn.port(), 0);
    proxy.watch([&](bool toServer, std::string_view bytes) {
        if (!toServer || bytes.find("QUIT\r\n") == std::string_view::npos) return;
        std::lock_guard g(lock);
        if (!quit) quit = Clock::now();
        quitSeen.notify_all();
    });
    std::vector<std::string> names;
    for (int g = 0; g < groups; ++g)
        names.push_back(innPrefix + std::to_string(g));
    bench::ScratchEtc etc(names);
    bool velk = !binary.empty();
    auto start = Clock::now();
    testsupport::Terminal t(velk ? std::vector<std::string>{binary, proxy.address(), "-n"}
                                 : std::vector<std::string>{PIPELINING_CLIENT,
                                                            std::to_string(proxy.port()), innPrefix,
                                                            std::to_string(groups), "OVER 1-"},
                            {{"ETC", etc.path}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    std::unique_lock g(lock);
    if (!quitSeen.wait_for(g, std::chrono::seconds(120), [&] { return quit.has_value(); })) {
        fprintf(stderr, "no QUIT after the load:\n%s\n", t.screen().c_str());
        exit(1);
    }
    double seconds = std::chrono::duration<double>(*quit - start).count();
    g.unlock();
    if (velk) {
        t.send("q");
        t.waitForText("Do you really want to quit");
        t.send("y");
    }
    t.waitExit(10000);
    return seconds;
}

void measureOnInn(const std::string& binary, int runs, const std::vector<int>& counts) {
    auto setup = Clock::now();
    testsupport::InnServer& inn = testsupport::InnServer::shared();
    bench::fillGroups(inn, innPrefix, *std::max_element(counts.begin(), counts.end()), articles,
                      "Benchmark subject line number ");
    printf("background load on INN on loopback, groups of %d articles, to the QUIT after the last "
           "reply, median of %d runs (spread; server filled in %.1f s)\n",
           articles, runs, bench::secondsSince(setup));
    for (int count : counts) {
        groups = count;
        bench::Runs velk, pipelined;
        for (int r = 0; r < runs; ++r) {
            velk.values.push_back(untilQuit(inn, binary));
            pipelined.values.push_back(untilQuit(inn, ""));
        }
        printf("%d groups:\n", count);
        bench::printRuns("  velk: process start to the loader's QUIT", velk, 1000, "ms");
        bench::printRuns("  plain client pipelining: process start to its QUIT", pipelined, 1000,
                         "ms");
        bench::printRow("  velk / pipelining client, medians (target at most 1.2)",
                        velk.median() / pipelined.median(), "x");
    }
}

} // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? atoi(argv[1]) : 5;
    std::string binary = bench::velkBinaries().front().path;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i)
        counts.push_back(atoi(argv[i]));
    if (counts.empty()) counts = {200, 1000};
    for (int count : counts) {
        groups = count;
        measure(binary, runs);
    }
    measureOnInn(binary, runs, counts);
    fflush(stdout);
    _exit(0);
}
