// From a key in the viewer to the next article on the screen across a
// distant link: the velk binary in a terminal reads a group through a relay
// that delays every byte by half the round trip each way, in front of a
// scripted server that answers at once. F8 after a moment's reading finds
// the next article asked for ahead; F7 back to an article already read was
// not asked ahead and costs one round trip; the previous velk (VELK_OLD_BINARY)
// in the same run selects the group again before every article.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "common/bench.h"
#include "support/fake_nntp.h"
#include "support/latency_proxy.h"
#include "support/terminal.h"

using testsupport::FakeNntp;
using testsupport::Key;
using testsupport::LatencyProxy;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int articles = 12, bodyLines = 60;
const std::string group = "bench.ahead";

// An article of a few kilobytes, its first line naming it.
std::string articleReply(long n) {
    std::string name = "article " + std::to_string(n);
    std::vector<std::string> lines = {"From: bench@example", "Subject: Benchmark " + name,
                                      "Message-ID: <" + std::to_string(n) + "@bench>", "",
                                      "first line of " + name + "."};
    for (int l = 2; l <= bodyLines; ++l)
        lines.push_back("line " + std::to_string(l) + " of " + name +
                        ", long enough to look like a line of text");
    return FakeNntp::block("220 " + std::to_string(n) + " <" + std::to_string(n) + "@bench>",
                           lines);
}

void serve(FakeNntp& server) {
    std::string count = std::to_string(articles);
    server.on({.prefix = "GROUP " + group,
               .reply = "211 " + count + " 1 " + count + " " + group + "\r\n"});
    std::vector<std::string> subjects;
    for (int n = 1; n <= articles; ++n)
        subjects.push_back(std::to_string(n) + " Benchmark article " + std::to_string(n));
    server.on({.prefix = "XHDR", .reply = FakeNntp::block("221 subjects", subjects)});
    server.on({.prefix = "ARTICLE", .dynamic = [](const std::string& command) {
                   return articleReply(std::stol(command.substr(8)));
               }});
}

// Presses the key and waits for the article's first line.
double keyToArticle(testsupport::Terminal& t, Key key, int n) {
    auto start = Clock::now();
    t.press(key);
    if (!t.waitForText("first line of article " + std::to_string(n) + ".", 20000)) {
        fprintf(stderr, "article %d never showed:\n%s\n", n, t.screen().c_str());
        exit(1);
    }
    return bench::secondsSince(start);
}

struct Times {
    bench::Runs forward, back;
};

// One session: F8 through the group, then F7 back, each key after the
// user has read for a while.
void readThrough(const std::string& binary, int delayMs, Times& times) {
    constexpr int readingMs = 400;
    FakeNntp server;
    serve(server);
    LatencyProxy proxy(server.port(), delayMs);
    bench::ScratchEtc etc({group});
    testsupport::Terminal t({binary, proxy.address(), "-n"},
                            {{"ETC", etc.path}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    if (!t.waitForRow(1, "1 Benchmark article 1", 60000)) {
        fprintf(stderr, "%s never showed the list:\n%s\n", binary.c_str(), t.screen().c_str());
        exit(1);
    }
    keyToArticle(t, Key::F2, 1);
    for (int n = 2; n <= articles; ++n) {
        t.pause(readingMs);
        times.forward.values.push_back(keyToArticle(t, Key::F8, n));
    }
    for (int n = articles - 1; n >= articles - 4; --n) {
        t.pause(readingMs);
        times.back.values.push_back(keyToArticle(t, Key::F7, n));
    }
    t.press(Key::Esc);
    t.send("q");
    t.waitForText("Do you really want to quit");
    t.send("y");
    t.waitExit(10000);
}

} // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? atoi(argv[1]) : 3;
    int roundTripMs = argc > 2 ? atoi(argv[2]) : 50;
    std::vector<bench::Binary> binaries = bench::velkBinaries();
    std::vector<Times> times(binaries.size());
    for (int r = 0; r < runs; ++r)
        for (size_t b = 0; b < binaries.size(); ++b)
            readThrough(binaries[b].path, roundTripMs / 2, times[b]);
    printf("key to the next article on screen through a delaying relay, %d ms round trip, "
           "%d articles of %d lines, %d sessions (median, spread, keys)\n",
           roundTripMs, articles, bodyLines, runs);
    for (size_t b = 0; b < binaries.size(); ++b) {
        const std::string& label = binaries[b].label;
        std::string target = b == 0 ? " (target under 10 ms)" : "";
        bench::printRuns(label + ": F8 to the next article" + target, times[b].forward, 1000, "ms");
        bench::printRuns(label + ": F7 to an article not asked ahead", times[b].back, 1000, "ms");
    }
    if (binaries.size() > 1)
        bench::printRow("previous velk / velk, F8 medians",
                        times[1].forward.median() / times[0].forward.median(), "x");
    fflush(stdout);
    _exit(0);
}
