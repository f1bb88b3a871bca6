// Resident memory per header entry, measured from the velk binary itself
// (VmRSS, everything included: entries, texts, the allocator's share): the
// same binary opens a group of many articles and a group of one, and the
// difference is divided by the entries. Each binary in turn, against a
// scripted server on loopback that offers XHDR only; this build's binary
// also against one that offers OVER, whose entries keep the author, the
// date, the counts, the Message-ID and the References.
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

std::string author(long n) {
    return "Author Name " + std::to_string(n % 1000);
}

// Built by appending: g++ 12 takes a short literal before a temporary for
// an overlapping copy and warns in release builds.
std::string messageId(long n) {
    std::string id = "<";
    id += std::to_string(n);
    id += ".bench@news.example.net>";
    return id;
}

// Threads of ten: the chain grows down each, as it does in a discussion.
std::string references(long n) {
    std::string chain;
    for (long p = n - (n - 1) % 10; p < n; ++p) {
        if (!chain.empty()) chain += ' ';
        chain += messageId(p);
    }
    return chain;
}

std::string overviewLine(long n) {
    return std::to_string(n) + "\t" + subject(n) + "\t" + author(n) + " <a" +
           std::to_string(n % 1000) + "@example.net>\tTue, 22 Dec 2026 10:25:55 +0000\t" +
           messageId(n) + "\t" + references(n) + "\t2345\t42\tXref: bench g:" + std::to_string(n);
}

// The bytes of text an entry of article n keeps: the subject, the From
// header and its name, the Message-ID and the References.
double texts(long n, bool overview) {
    if (!overview) return static_cast<double>(subject(n).size());
    std::string from = author(n) + " <a" + std::to_string(n % 1000) + "@example.net>";
    return static_cast<double>(subject(n).size() + from.size() + author(n).size() +
                               messageId(n).size() + references(n).size());
}

// VmRSS in kB once the group's first subjects are on the screen.
long residentWithGroup(const std::string& binary, long articles, bool overview) {
    FakeNntp server;
    std::string count = std::to_string(articles);
    server.on({.prefix = "GROUP bench.memory",
               .reply = "211 " + count + " 1 " + count + " bench.memory\r\n"});
    if (overview) {
        server.on({.prefix = "CAPABILITIES",
                   .reply = FakeNntp::block("101 capabilities", {"VERSION 2", "OVER"})});
        server.on({.prefix = "OVER",
                   .reply = "224 overview follows\r\n",
                   .more = FakeNntp::lines(articles, [](long i) { return overviewLine(i + 1); })});
    }
    server.on({.prefix = "XHDR",
               .reply = "221 subject fields follow\r\n",
               .more = FakeNntp::lines(
                   articles, [](long i) { return std::to_string(i + 1) + " " + subject(i + 1); })});
    bench::ScratchEtc etc({"bench.memory"});
    testsupport::Terminal t({binary, server.address(), "-n"},
                            {{"ETC", etc.path}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    if (!t.waitForRow(1, "1 " + subject(1), 300000)) {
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

struct Measured {
    std::string label;
    std::string binary;
    bool overview;
    bench::Runs empty, full, perEntry, beyondTexts;
};

} // namespace

int main(int argc, char** argv) {
    long articles = argc > 1 ? atol(argv[1]) : 200000;
    int runs = argc > 2 ? atoi(argv[2]) : 3;
    std::vector<bench::Binary> binaries = bench::velkBinaries();
    std::vector<Measured> measured;
    measured.push_back({binaries[0].label + " by OVER", binaries[0].path, true, {}, {}, {}, {}});
    for (const bench::Binary& b : binaries)
        measured.push_back({b.label + " by XHDR", b.path, false, {}, {}, {}, {}});
    std::vector<double> textBytes(2, 0.0);
    for (long n = 1; n <= articles; ++n) {
        textBytes[0] += texts(n, false);
        textBytes[1] += texts(n, true);
    }
    for (int r = 0; r < runs; ++r) {
        for (Measured& m : measured) {
            long one = residentWithGroup(m.binary, 1, m.overview);
            long many = residentWithGroup(m.binary, articles, m.overview);
            double perEntry =
                static_cast<double>(many - one) * 1024.0 / static_cast<double>(articles - 1);
            m.empty.values.push_back(static_cast<double>(one));
            m.full.values.push_back(static_cast<double>(many));
            m.perEntry.values.push_back(perEntry);
            m.beyondTexts.values.push_back(perEntry - textBytes[m.overview ? 1 : 0] /
                                                          static_cast<double>(articles));
        }
    }
    printf("resident memory (VmRSS) with one group of %ld articles beside one of 1, median of %d "
           "runs (spread); texts kept per entry: %.1f bytes by XHDR, %.1f by OVER\n",
           articles, runs, textBytes[0] / static_cast<double>(articles),
           textBytes[1] / static_cast<double>(articles));
    for (const Measured& m : measured) {
        bench::printRuns(m.label + ": VmRSS with a group of 1", m.empty, 1, "kB");
        bench::printRuns(m.label + ": VmRSS with the big group", m.full, 1, "kB");
        bench::printRuns(m.label + ": per entry", m.perEntry, 1, "B");
        bench::printRuns(m.label + ": per entry beyond its texts (target under 200)", m.beyondTexts,
                         1, "B");
    }
    if (measured.size() > 2)
        bench::printRow("velk / previous velk by XHDR, per entry",
                        measured[1].perEntry.median() / measured[2].perEntry.median(), "x");
    fflush(stdout);
    _exit(0);
}
