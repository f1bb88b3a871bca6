// The background load of 200 groups by overview: the velk binary against a
// server that offers OVER, the same binary against one that has only XHDR,
// and a plain client that pipelines the same commands (CAPABILITIES and
// LIST OVERVIEW.FMT, then GROUP and OVER for every group) against the OVER
// server, each through a relay that delays every byte by half the round
// trip each way.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "common/bench.h"
#include "support/fake_nntp.h"
#include "support/latency_proxy.h"
#include "support/terminal.h"

using testsupport::FakeNntp;
using testsupport::LatencyProxy;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int groups = 200, articles = 100;

std::string groupName(int g) {
    return "bench.over.g" + std::to_string(g);
}

std::vector<std::string> groupNames() {
    std::vector<std::string> all;
    for (int g = 0; g < groups; ++g)
        all.push_back(groupName(g));
    return all;
}

std::string subject(int a) {
    return "Re: Benchmark subject line number " + std::to_string(a);
}

// Overview lines as INN writes them: threads of ten, a References chain
// growing down each.
std::string overview() {
    std::vector<std::string> lines;
    for (int a = 1; a <= articles; ++a) {
        std::string refs;
        for (int p = a - (a - 1) % 10; p < a; ++p)
            refs += (refs.empty() ? "<" : " <") + std::to_string(p) + "@bench.example>";
        lines.push_back(std::to_string(a) + "\t" + subject(a) + "\tAuthor " +
                        std::to_string(a % 17) + " <author" + std::to_string(a % 17) +
                        "@bench.example>\tTue, 22 Dec 2026 " + "10:" + std::to_string(10 + a % 50) +
                        ":00 +0000\t<" + std::to_string(a) + "@bench.example>\t" + refs + "\t" +
                        std::to_string(1500 + a) + "\t" + std::to_string(20 + a % 30) +
                        "\tXref: bench.example g:" + std::to_string(a));
    }
    return FakeNntp::block("224 overview follows", lines);
}

std::string subjects() {
    std::vector<std::string> lines;
    for (int a = 1; a <= articles; ++a)
        lines.push_back(std::to_string(a) + " " + subject(a));
    return FakeNntp::block("221 subject fields follow", lines);
}

// Every group holds the same articles; the time the reply to the last
// group's header command is written is kept.
class LoadServer {
  public:
    explicit LoadServer(bool offersOver) {
        std::string count = std::to_string(articles);
        server_.on({.prefix = "GROUP ", .dynamic = [count](const std::string& command) {
                        return "211 " + count + " 1 " + count + " " + command.substr(6) + "\r\n";
                    }});
        if (offersOver) {
            server_.on({.prefix = "CAPABILITIES",
                        .reply = FakeNntp::block("101 capabilities",
                                                 {"VERSION 2", "READER", "OVER MSGID", "HDR"})});
            server_.on({.prefix = "LIST OVERVIEW.FMT",
                        .reply = FakeNntp::block(
                            "215 order of fields",
                            {"Subject:", "From:", "Date:", "Message-ID:", "References:", ":bytes",
                             ":lines", "Xref:full"})});
        }
        answer(offersOver ? "OVER" : "XHDR", offersOver ? overview() : subjects());
    }
    int port() const { return server_.port(); }
    bool done() const { return done_; }
    Clock::time_point end() const { return end_; }

  private:
    void answer(const std::string& verb, std::string reply) {
        server_.on({.prefix = verb,
                    .inGroup = [this, reply](const std::string&, const std::string& group) {
                        if (group == groupName(groups - 1)) {
                            end_ = Clock::now();
                            done_ = true;
                        }
                        return reply;
                    }});
    }
    std::atomic<bool> done_{false};
    Clock::time_point end_;
    FakeNntp server_;
};

// From the process's start to the last reply's arrival: the server's
// writing it plus the one way across.
double velkRun(bool offersOver, int delayMs) {
    LoadServer server(offersOver);
    LatencyProxy proxy(server.port(), delayMs);
    bench::ScratchEtc etc(groupNames());
    std::string binary = bench::velkBinaries().front().path;
    auto start = Clock::now();
    testsupport::Terminal t({binary, proxy.address(), "-n"},
                            {{"ETC", etc.path}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    if (!t.waitUntil([&] { return server.done(); }, 120000)) {
        fprintf(stderr, "%s never loaded the last group:\n%s\n", binary.c_str(),
                t.screen().c_str());
        exit(1);
    }
    double seconds = std::chrono::duration<double>(server.end() - start).count() + delayMs / 1e3;
    t.send("q");
    t.waitForText("Do you really want to quit");
    t.send("y");
    t.waitExit(10000);
    return seconds;
}

// The plainest client that loads by overview without knowing the server:
// it asks what the server offers and in which order, then writes every
// group's commands at once while the replies are read in order.
void overviewLoad(int port) {
    bench::PipeliningClient client(port);
    std::string line;
    client.readLine(line); // the greeting
    client.write("MODE READER\r\n");
    client.readLine(line);
    client.write("CAPABILITIES\r\nLIST OVERVIEW.FMT\r\n");
    client.readBlock();
    client.readBlock();
    std::string commands;
    for (const std::string& g : groupNames())
        commands += "GROUP " + g + "\r\nOVER 1-\r\n";
    std::thread writer([&] { client.write(commands); });
    for (int g = 0; g < groups; ++g) {
        client.readLine(line);
        client.readBlock();
    }
    writer.join();
}

double plainRun(int delayMs) {
    LoadServer server(true);
    LatencyProxy proxy(server.port(), delayMs);
    auto start = Clock::now();
    overviewLoad(proxy.port());
    return bench::secondsSince(start);
}

} // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? atoi(argv[1]) : 5;
    printf("background load of %d groups x %d articles through a delaying relay, by OVER and by "
           "XHDR, median of %d runs (spread)\n",
           groups, articles, runs);
    for (int roundTripMs : {0, 10, 50}) {
        bench::Runs over, xhdr, plain;
        for (int r = 0; r < runs; ++r) {
            over.values.push_back(velkRun(true, roundTripMs / 2));
            xhdr.values.push_back(velkRun(false, roundTripMs / 2));
            plain.values.push_back(plainRun(roundTripMs / 2));
        }
        printf("round trip %d ms:\n", roundTripMs);
        bench::printRuns("  velk by OVER: process start to the last reply", over, 1000, "ms");
        bench::printRuns("  velk by XHDR (no OVER offered)", xhdr, 1000, "ms");
        bench::printRuns("  plain client pipelining the same OVER commands", plain, 1000, "ms");
        bench::printRow("  velk by OVER / plain client, medians (target at most 1.3)",
                        over.median() / plain.median(), "x");
        bench::printRow("  velk by OVER / velk by XHDR, medians", over.median() / xhdr.median(),
                        "x");
    }
    fflush(stdout);
    _exit(0);
}
