// Opening an article as a user meets it: the velk binary in a terminal,
// Enter on the headers screen of a group of one article, timed to the
// article's first line on the screen and, with End pressed as soon as that
// page shows, to its last line (the whole article in); once after the
// start, when the user's connection has yet to select the group, and once
// again. A long article near the viewer's line limit, a medium one and a
// short one, from a scripted server that answers at once, on loopback and
// through a relay that delays every byte by half a 50 ms round trip each
// way; each binary in turn. Beside it, in the same run, a plain client that
// sends the same commands and reads the reply whole, and in this process
// velk's decoding and split of the long text beside a plain split at each
// CR LF.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "common/bench.h"
#include "mime/mime.h"
#include "screens/article_view.h"
#include "support/fake_nntp.h"
#include "support/latency_proxy.h"
#include "support/terminal.h"

using testsupport::FakeNntp;
using testsupport::LatencyProxy;

namespace {

using Clock = std::chrono::steady_clock;

const std::string subject = "An article to open";
const std::string firstLine = "first line of the article.";
const std::string lastLine = "last line of the article.";
const std::string filler = "a line of text as people write them, with words of assorted lengths, "
                           "now and then a comma, ";

// Body lines of assorted lengths that fit the screen's width, some
// indented by a tab, some starting with a dot (stuffed on the wire) and
// now and then an empty one between paragraphs.
std::vector<std::string> articleLines(const std::string& group, int bodyLines) {
    std::vector<std::string> lines = {"Path: bench!not-for-mail",
                                      "From: Bench <bench@example.test>",
                                      "Newsgroups: " + group,
                                      "Subject: " + subject,
                                      "Date: Tue, 22 Dec 2026 10:25:55 +0000",
                                      "Message-ID: <" + group + "@example.test>",
                                      "",
                                      firstLine};
    for (int i = 2; i < bodyLines; ++i) {
        std::string line = std::to_string(i) + " " + filler.substr(0, i * 37 % 66);
        if (i % 13 == 0) line = "\t" + line;
        if (i % 29 == 0) line = "." + line;
        if (i % 50 == 0) line.clear();
        lines.push_back(line);
    }
    lines.push_back(lastLine);
    return lines;
}

struct Article {
    std::string group;
    int bodyLines;
    std::string reply; // as the server sends it
};

// One group per article, each holding it as its number 1.
void serve(FakeNntp& server, const std::vector<Article>& articles) {
    for (const Article& a : articles) {
        server.on({.prefix = "GROUP " + a.group, .reply = "211 1 1 1 " + a.group + "\r\n"});
        server.on({.prefix = "XHDR",
                   .reply = FakeNntp::block("221 subjects", {"1 " + subject}),
                   .group = a.group});
        server.on({.prefix = "ARTICLE", .reply = a.reply, .group = a.group});
    }
}

struct Times {
    bench::Runs firstPage, whole;
    int refused = 0; // sessions where the viewer would not open it
};

// The opening after the start, and the same article again.
struct Openings {
    Times first, again;
};

// The code before the viewer read an article in portions refused one
// longer than a single block.
const std::string refusal = "Article too long";

// The headers screen, its one article read or not.
bool waitForList(testsupport::Terminal& t) {
    return t.waitUntil([&t] { return t.row(1).find(subject) != std::string::npos; }, 60000);
}

void failed(const std::string& binary, const std::string& what, testsupport::Terminal& t) {
    fprintf(stderr, "%s never showed %s:\n%s\n", binary.c_str(), what.c_str(), t.screen().c_str());
    exit(1);
}

// Enter on the list, End as soon as the first page shows, and back to
// the list.
void openOnce(const std::string& binary, testsupport::Terminal& t, Times& times) {
    t.settle(200, 3000);
    auto start = Clock::now();
    t.press(testsupport::Key::Enter);
    auto shows = [&t](const std::string& text) {
        return t.screen().find(text) != std::string::npos;
    };
    if (!t.waitUntil([&] { return shows(firstLine) || shows(refusal); }, 60000))
        failed(binary, "the first page", t);
    if (shows(refusal)) {
        ++times.refused;
        t.press(testsupport::Key::Space);
    } else {
        times.firstPage.values.push_back(bench::secondsSince(start));
        t.press(testsupport::Key::End);
        if (!t.waitForText(lastLine, 60000)) failed(binary, "the last line", t);
        times.whole.values.push_back(bench::secondsSince(start));
        t.press(testsupport::Key::Esc);
    }
    if (!waitForList(t)) failed(binary, "the list again", t);
}

// One session: the article opened once the start is over, then again, its
// group now selected on the user's connection.
void openArticle(const std::string& binary, const std::string& address, const Article& article,
                 Openings& times) {
    bench::ScratchEtc etc({article.group});
    testsupport::Terminal t({binary, address, "-n"},
                            {{"ETC", etc.path}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    if (!waitForList(t)) failed(binary, "the list", t);
    openOnce(binary, t, times.first);
    openOnce(binary, t, times.again);
    t.send("q");
    t.waitForText("Do you really want to quit");
    t.send("y");
    t.waitExit(10000);
}

// ARTICLE, timed to the article's first line read and to the end of the
// reply.
void timeArticle(bench::PlainClient& client, Times& times) {
    auto start = Clock::now();
    double firstPage = 0;
    client.exchange("ARTICLE 1", true, [&](const std::string& line) {
        if (line == firstLine) firstPage = bench::secondsSince(start);
    });
    times.whole.values.push_back(bench::secondsSince(start));
    times.firstPage.values.push_back(firstPage);
}

// What velk's connection sends on Enter: on a connection that has selected
// no group, GROUP and ARTICLE in one write; then the ARTICLE again.
void plainArticle(int port, const std::string& group, Openings& times) {
    bench::PlainClient client(port, true);
    client.sendWithNext("GROUP " + group);
    timeArticle(client, times.first);
    timeArticle(client, times.again);
}

std::vector<std::string> plainSplit(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.emplace_back(text, at, end - at);
    return lines;
}

// What the viewer does with the bytes once they are in, beside the
// plainest split of them.
void timeSplits(const std::string& reply, int rounds) {
    std::string text = reply.substr(reply.find("\r\n") + 2);
    bench::Runs velk, plain;
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        std::vector<std::string> lines =
            splitArticle(decodeArticle(text), 0, nullptr, std::string::npos);
        velk.values.push_back(lines.empty() ? 0 : bench::secondsSince(start));
        start = Clock::now();
        lines = plainSplit(text);
        plain.values.push_back(lines.empty() ? 0 : bench::secondsSince(start));
    }
    printf("in this process, the long article's text (%d rounds)\n", rounds);
    bench::printRuns("plain split into std::vector at each CR LF", plain, 1000, "ms");
    bench::printRuns("velk decodeArticle + splitArticle, as the viewer", velk, 1000, "ms");
}

void printViewer(const std::string& label, const Times& times) {
    if (times.refused)
        printf("  %s: refused it (\"%s\") in %d of %zu sessions\n", label.c_str(), refusal.c_str(),
               times.refused, times.whole.values.size() + times.refused);
    if (times.whole.values.empty()) return;
    bench::printRuns(label + ": first page", times.firstPage, 1000, "ms");
    bench::printRuns(label + ": last line after End", times.whole, 1000, "ms");
}

void printPlain(const std::string& label, const Times& times) {
    bench::printRuns(label + ": first line read", times.firstPage, 1000, "ms");
    bench::printRuns(label + ": whole reply read", times.whole, 1000, "ms");
}

struct Link {
    int roundTripMs;
    std::string address;
    int port;
};

} // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? atoi(argv[1]) : 9;
    int longLines = argc > 2 ? atoi(argv[2]) : 15000;
    int roundTripMs = argc > 3 ? atoi(argv[3]) : 50;
    // Near the viewer's line limit; one that the code before it opened (a
    // block under 120 kB); a short one.
    std::vector<Article> articles = {{"bench.article.long", longLines, ""},
                                     {"bench.article.medium", 2500, ""},
                                     {"bench.article.short", 60, ""}};
    for (Article& a : articles) {
        std::vector<std::string> lines = articleLines(a.group, a.bodyLines);
        // Past its limit the viewer cuts the article, and its last line
        // never shows.
        if (lines.size() > maxArticleLines) {
            fprintf(stderr, "the viewer shows at most %d lines, headers included\n",
                    maxArticleLines);
            return 2;
        }
        a.reply = FakeNntp::block("220 1 <" + a.group + "@example.test>", lines);
    }
    FakeNntp server;
    serve(server, articles);
    LatencyProxy proxy(server.port(), roundTripMs / 2);
    std::vector<Link> links = {{0, server.address(), server.port()},
                               {roundTripMs, proxy.address(), proxy.port()}};
    std::vector<bench::Binary> binaries = bench::velkBinaries();
    // [link][article][binary], the plain client last.
    std::vector<std::vector<std::vector<Openings>>> times(
        links.size(), std::vector<std::vector<Openings>>(
                          articles.size(), std::vector<Openings>(binaries.size() + 1)));
    for (int r = 0; r < runs; ++r)
        for (size_t l = 0; l < links.size(); ++l)
            for (size_t a = 0; a < articles.size(); ++a) {
                for (size_t b = 0; b < binaries.size(); ++b)
                    openArticle(binaries[b].path, links[l].address, articles[a], times[l][a][b]);
                plainArticle(links[l].port, articles[a].group, times[l][a].back());
            }
    printf("Enter on the headers screen to the article's first line on the screen, and with "
           "End pressed then to its last line; the first time after the start, then again in "
           "the same session; median of %d sessions (spread)\n",
           runs);
    for (size_t l = 0; l < links.size(); ++l)
        for (size_t a = 0; a < articles.size(); ++a) {
            printf("article of %d lines, %zu bytes, %d ms round trip\n", articles[a].bodyLines,
                   articles[a].reply.size(), links[l].roundTripMs);
            const std::vector<Openings>& t = times[l][a];
            for (size_t b = 0; b < binaries.size(); ++b) {
                printViewer(binaries[b].label + ", Enter", t[b].first);
                printViewer(binaries[b].label + ", Enter again", t[b].again);
            }
            printPlain("plain client, GROUP and ARTICLE in one write", t.back().first);
            printPlain("plain client, ARTICLE again", t.back().again);
            bench::printRow("velk / plain client, whole article",
                            t[0].first.whole.median() / t.back().first.whole.median(), "x");
            bench::printRow("velk / plain client, whole article again",
                            t[0].again.whole.median() / t.back().again.whole.median(), "x");
        }
    timeSplits(articles[0].reply, 20);
    fflush(stdout);
    _exit(0);
}
