// Resident memory per header entry, measured from the velk binary itself
// (VmRSS, everything included: entries, texts, the allocator's share): the
// same binary opens a group of many articles and a group of one, and the
// difference is divided by the entries. Each binary in turn, against a
// scripted server on loopback.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "common/bench.h"
#include "support/fake_nntp.h"
#include "support/terminal.h"

using testsupport::FakeNntp;

namespace {

// About 45 bytes, as subjects are.
std::string subject(long n) {
    return "Re: A subject of typical length, number " + std::to_string(n);
}

// VmRSS in kB once the group's first subjects are on the screen.
long residentWithGroup(const std::string& binary, long articles) {
    FakeNntp server;
    std::string count = std::to_string(articles);
    server.on({.prefix = "GROUP bench.memory",
               .reply = "211 " + count + " 1 " + count + " bench.memory\r\n"});
    server.on({.prefix = "XHDR",
               .reply = "221 subject fields follow\r\n",
               .more = FakeNntp::lines(
                   articles, [](long i) { return std::to_string(i + 1) + " " + subject(i + 1); })});
    bench::ScratchEtc etc({"bench.memory"});
    testsupport::Terminal t({binary, server.address(), "-n"},
                            {{"ETC", etc.path}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    if (!t.waitForRow(1, "1 " + subject(1), 120000)) {
        fprintf(stderr, "%s never showed the group:\n%s\n", binary.c_str(), t.screen().c_str());
        exit(1);
    }
    t.settle(300, 2000);
    long kb = bench::statusKb(t.pid(), "VmRSS");
    t.send("q");
    t.waitForText("Do you really want to quit");
    t.send("y");
    t.waitExit(20000);
    return kb;
}

} // namespace

int main(int argc, char** argv) {
    long articles = argc > 1 ? atol(argv[1]) : 200000;
    int runs = argc > 2 ? atoi(argv[2]) : 3;
    std::vector<bench::Binary> binaries = bench::velkBinaries();
    std::vector<bench::Runs> perEntry(binaries.size()), empty(binaries.size()),
        full(binaries.size());
    for (int r = 0; r < runs; ++r) {
        for (size_t b = 0; b < binaries.size(); ++b) {
            long one = residentWithGroup(binaries[b].path, 1);
            long many = residentWithGroup(binaries[b].path, articles);
            empty[b].values.push_back(static_cast<double>(one));
            full[b].values.push_back(static_cast<double>(many));
            perEntry[b].values.push_back(static_cast<double>(many - one) * 1024.0 /
                                         static_cast<double>(articles - 1));
        }
    }
    double bytes = 0;
    for (long n = 1; n <= articles; ++n)
        bytes += static_cast<double>(subject(n).size());
    printf("resident memory (VmRSS) with one group of %ld articles beside one of 1, subjects "
           "of %.1f bytes on average, median of %d runs (spread)\n",
           articles, bytes / static_cast<double>(articles), runs);
    for (size_t b = 0; b < binaries.size(); ++b) {
        const std::string& who = binaries[b].label;
        bench::printRuns(who + ": VmRSS with a group of 1", empty[b], 1, "kB");
        bench::printRuns(who + ": VmRSS with the big group", full[b], 1, "kB");
        bench::printRuns(who + ": per entry (target under 100)", perEntry[b], 1, "B");
    }
    if (binaries.size() > 1)
        bench::printRow("velk / previous velk, per entry",
                        perEntry[0].median() / perEntry[1].median(), "x");
    fflush(stdout);
    _exit(0);
}
