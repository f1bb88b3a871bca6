// Group loading by overview against a scripted server: OVER where
// CAPABILITIES lists it, XOVER where only LIST OVERVIEW.FMT answers, XHDR
// where the server refuses the overview after all. Both builders (the
// loader and F5 on the user's connection) use the same choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "e2e/session.h"
#include "support/fake_nntp.h"

using testsupport::FakeNntp;
using testsupport::Key;

namespace {

const std::string standardFormat = FakeNntp::block(
    "215 order of fields",
    {"Subject:", "From:", "Date:", "Message-ID:", "References:", ":bytes", ":lines", "Xref:full"});
// Another order, as LIST OVERVIEW.FMT may name it: only what it says counts.
const std::string otherFormat = FakeNntp::block(
    "215 order of fields", {"From:", "Subject:", "Lines:", "Message-ID:", "Date:", "Bytes:"});

// The overview of a group in the standard order, or in the other one.
std::string overviewOf(const std::string& group, bool other) {
    std::vector<std::string> lines;
    const char* names[] = {"one", "two", "three"};
    for (int n = 1; n <= 3; ++n) {
        std::string subject = std::string(names[n - 1]) + " of " + group;
        std::string from = "Author " + std::to_string(n) + " <a" + std::to_string(n) + "@x>";
        std::string id = "<" + std::to_string(n) + "@" + group + ">";
        std::string date = "22 Dec 2026 10:0" + std::to_string(n) + ":00 GMT";
        lines.push_back(other ? std::to_string(n) + "\t" + from + "\t" + subject + "\t12\t" + id +
                                    "\t" + date + "\t900"
                              : std::to_string(n) + "\t" + subject + "\t" + from + "\t" + date +
                                    "\t" + id + "\t\t900\t12\tXref: fake " + group + ":" +
                                    std::to_string(n));
    }
    return FakeNntp::block("224 overview follows", lines);
}

struct ServerCase {
    const char* name;
    bool listsOver;       // CAPABILITIES names OVER
    std::string format;   // the reply to LIST OVERVIEW.FMT
    bool otherOrder;      // the overview comes in otherFormat's order
    bool refusesOverview; // OVER/XOVER answer 502 nevertheless
    const char* verb;     // what the loader asks each group's headers with
};

void PrintTo(const ServerCase& c, std::ostream* os) {
    *os << c.name;
}

class OverviewServers : public ::testing::TestWithParam<ServerCase> {};

// Every group shows its subjects, whichever way the server gives them, and
// the user's connection (F5) asks the same way as the loader.
TEST_P(OverviewServers, LoadEveryGroupByTheirBestCommand) {
    const ServerCase& k = GetParam();
    FakeNntp server;
    if (k.listsOver)
        server.on({.prefix = "CAPABILITIES",
                   .reply = FakeNntp::block("101 capabilities",
                                            {"VERSION 2", "READER", "OVER MSGID", "HDR"})});
    server.on({.prefix = "LIST OVERVIEW.FMT", .reply = k.format});
    std::string newsGrp;
    for (const char* group : {"g.a", "g.b", "g.c"}) {
        std::string name = group;
        server.on({.prefix = "GROUP " + name, .reply = "211 3 1 3 " + name + "\r\n"});
        std::string refused = "502 overview not available\r\n";
        server.on({.prefix = "OVER ",
                   .reply = k.refusesOverview ? refused : overviewOf(name, k.otherOrder),
                   .group = name});
        server.on({.prefix = "XOVER ",
                   .reply = k.refusesOverview ? refused : overviewOf(name, k.otherOrder),
                   .group = name});
        server.on({.prefix = "XHDR",
                   .reply = FakeNntp::block("221 subjects", {"1 one of " + name, "2 two of " + name,
                                                             "3 three of " + name}),
                   .group = name});
        newsGrp += name + "\n";
    }
    e2e::TempDir etc;
    etc.write("news.grp", newsGrp);
    e2e::Session s(etc, {server.address(), "-n"});
    for (const char* group : {"g.a", "g.b", "g.c"}) {
        ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 3, 1))) << s.term().screen();
        EXPECT_EQ(s.term().row(1), std::string("1 one of ") + group);
        EXPECT_EQ(s.term().row(3), std::string("3 three of ") + group);
        if (std::string(group) != "g.c") s.press(Key::F8);
    }
    s.press(Key::F5);
    ASSERT_TRUE(s.show(3, "3 three of g.c")) << s.term().screen();
    for (int conn : {0, 1}) {
        std::vector<std::string> sent = server.commandsBeforeQuit(conn);
        auto asked = [&](const std::string& verb) {
            return std::count_if(sent.begin(), sent.end(),
                                 [&](const std::string& c) { return c.rfind(verb + " ", 0) == 0; });
        };
        // The loader asks the first group's first screen apart.
        bool overview = std::string(k.verb) != "xhdr";
        EXPECT_EQ(asked(k.verb), conn == 0 ? 1 : overview ? 4 : 3) << "connection " << conn;
        // The first group's OVER goes out with the question of what the
        // server offers; one that does not list it gets that group again.
        long guessed = conn == 1 && !k.listsOver ? 2 : 0;
        for (const char* other : {"OVER", "XOVER", "xhdr"}) {
            if (std::string(other) != k.verb && !k.refusesOverview) {
                EXPECT_EQ(asked(other), std::string(other) == "OVER" ? guessed : 0)
                    << other << " on connection " << conn;
            }
        }
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "CAPABILITIES"), 1)
            << "the server is asked once per connection";
    }
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), newsGrp);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, OverviewServers,
    ::testing::Values(ServerCase{"Over", true, standardFormat, false, false, "OVER"},
                      ServerCase{"OverInAnotherOrder", true, otherFormat, true, false, "OVER"},
                      ServerCase{"OverWithoutItsFormat", true, "500 what?\r\n", false, false,
                                 "OVER"},
                      ServerCase{"XoverOfAnOlderServer", false, otherFormat, true, false, "XOVER"},
                      ServerCase{"OverRefused", true, standardFormat, false, true, "xhdr"},
                      ServerCase{"XoverRefused", false, standardFormat, false, true, "xhdr"},
                      ServerCase{"NoOverview", false, "500 what?\r\n", false, false, "xhdr"}),
    [](const auto& info) { return std::string(info.param.name); });

// An overview reply is outside input like any other: lines without a
// number, numbers outside the group's range or repeated, and lines with
// missing fields are taken as XHDR's would be; numbers missing in between
// are read.
TEST(OverviewFake, MalformedLinesAreSkippedAndGapsMarkedRead) {
    FakeNntp server;
    server.on({.prefix = "CAPABILITIES",
               .reply = FakeNntp::block("101 capabilities", {"VERSION 2", "OVER"})});
    server.on({.prefix = "LIST OVERVIEW.FMT", .reply = standardFormat});
    server.on({.prefix = "GROUP g.odd", .reply = "211 4 1 9 g.odd\r\n"});
    server.on({.prefix = "OVER",
               .reply = FakeNntp::block("224 overview",
                                        {"1\tfirst\ta@x\t\t<1@x>\t\t10\t1", "no number\tlost",
                                         "\tempty number", "5\tonly a subject", "5\trepeated",
                                         "12\toutside the range", "7", "-3\tnegative"})});
    e2e::TempDir etc;
    etc.write("news.grp", "g.odd\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.odd", 3, 1))) << s.term().screen();
    EXPECT_EQ(s.term().row(1), "1 first");
    EXPECT_EQ(s.term().row(2), "5 only a subject");
    EXPECT_EQ(s.term().row(3), "7") << "a line of just its number has an empty subject";
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.odd 2 4 6 6\n");
}

} // namespace

namespace {

// One group by OVER: a short subject by a plain author, a subject too long
// for its column by an author with an encoded name, and an article whose
// overview gives neither date nor line count.
void serveColumnsGroup(FakeNntp& server) {
    server.on({.prefix = "CAPABILITIES",
               .reply = FakeNntp::block("101 capabilities", {"VERSION 2", "OVER"})});
    server.on({.prefix = "LIST OVERVIEW.FMT", .reply = standardFormat});
    server.on({.prefix = "GROUP g.cols", .reply = "211 3 1 3 g.cols\r\n"});
    server.on(
        {.prefix = "OVER",
         .reply = FakeNntp::block(
             "224 overview",
             {"1\tShort\tJane Doe <jane@x>\tTue, 22 Dec 2026 23:30:00 -0500\t<1@x>\t\t900\t42",
              "2\t" + std::string(120, 'L') +
                  "\t=?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?= <j@x>\t1 Jan 2027 00:00:00 GMT\t<2@x>\t"
                  "<1@x>\t5000\t123456",
              "3\tUndated\tsomeone@x\tsoon\t<3@x>\t\t\t"})});
}

// Filled to the columns, as the screen lays them out (the texts here are
// one column a character).
std::string field(const std::string& text, size_t width) {
    size_t characters = 0;
    for (unsigned char c : text)
        characters += (c & 0xC0) != 0x80;
    return text + std::string(width - characters, ' ');
}

std::string rightAligned(const std::string& text, size_t width) {
    return std::string(width - text.size(), ' ') + text;
}

struct WidthCase {
    const char* name;
    int cols;
    size_t subject, author; // the columns of each; 0 author: no columns
    bool dated;
};

void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << c.name;
}

class HeaderColumns : public ::testing::TestWithParam<WidthCase> {};

TEST_P(HeaderColumns, ShowWhereTheTerminalHasRoom) {
    const WidthCase& k = GetParam();
    FakeNntp server;
    serveColumnsGroup(server);
    e2e::TempDir etc;
    etc.write("news.grp", "g.cols\n");
    e2e::Session s(etc, {server.address(), "-n"}, {{"TZ", "UTC"}}, 25, k.cols);
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 Short")) << t.screen();
    if (k.author == 0) {
        EXPECT_EQ(t.row(1), "1 Short");
        EXPECT_EQ(t.row(2), "2 " + std::string(77, 'L')) << "the classic line, a column short";
    } else {
        std::string tail1 = "  " + field("Jane Doe", k.author) + " " + rightAligned("42", 5);
        std::string tail2 = "  " + field("Jürgen Müller", k.author) + " " + rightAligned("123k", 5);
        std::string tail3 = "  " + field("someone@x", k.author) + " " + std::string(5, ' ');
        if (k.dated) {
            tail1 += "  2026-12-23";
            tail2 += "  2027-01-01";
        }
        EXPECT_EQ(t.row(1), field("1 Short", k.subject) + tail1);
        EXPECT_EQ(t.row(2), "2 " + std::string(k.subject - 2, 'L') + tail2);
        std::string row3 = field("3 Undated", k.subject) + tail3;
        EXPECT_EQ(t.row(3), row3.substr(0, row3.find_last_not_of(' ') + 1));
    }
    EXPECT_EQ(s.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Widths, HeaderColumns,
                         ::testing::Values(WidthCase{"Classic", 80, 0, 0, false},
                                           WidthCase{"Wide", 100, 71, 20, false},
                                           WidthCase{"WideEnoughForTheDay", 132, 87, 24, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// On 80 columns `a` turns the columns on; the next start remembers it, and
// `a` again turns them off.
TEST(HeaderColumns, AKeyTurnsThemOnAndTheChoiceIsKept) {
    FakeNntp server;
    serveColumnsGroup(server);
    e2e::TempDir etc;
    etc.write("news.grp", "g.cols\n");
    std::string on = field("1 Short", 55) + "  " + field("Jane Doe", 16) + "    42";
    {
        e2e::Session s(etc, {server.address(), "-n"});
        ASSERT_TRUE(s.show(1, "1 Short")) << s.term().screen();
        EXPECT_EQ(s.term().row(1), "1 Short");
        s.term().send("a");
        ASSERT_TRUE(s.show(1, on)) << s.term().screen();
        EXPECT_EQ(s.quit(), 0);
    }
    EXPECT_EQ(etc.read("news.opt"), "columns on\n");
    etc.write("news.opt", "# kept\ncolumns on\nother off\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(1, on)) << s.term().screen();
    s.term().send("a");
    ASSERT_TRUE(s.show(1, "1 Short")) << s.term().screen();
    EXPECT_EQ(s.term().row(1), "1 Short");
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.opt"), "# kept\ncolumns off\nother off\n");
}

// A server that sends nothing of an overview until it has the whole range
// (as INN does for a large group): the first screen, asked for apart, shows
// while the rest is still being gathered, and nothing is listed twice.
TEST(OverviewFirstScreen, ShowsBeforeTheRestOfALargeGroup) {
    auto overview = [](int from, int to) {
        std::vector<std::string> lines;
        for (int n = from; n <= to; ++n)
            lines.push_back(std::to_string(n) + "\tSubject number " + std::to_string(n) +
                            "\tA <a@x>\t22 Dec 2026 10:00:00 GMT\t<" + std::to_string(n) +
                            "@x>\t\t900\t12");
        return FakeNntp::block("224 overview follows", lines);
    };
    FakeNntp server;
    server.on({.prefix = "CAPABILITIES",
               .reply = FakeNntp::block("101 capabilities", {"VERSION 2", "READER", "OVER"})});
    server.on({.prefix = "LIST OVERVIEW.FMT", .reply = standardFormat});
    server.on({.prefix = "GROUP", .reply = "211 3000 1 3000 g.long\r\n"});
    // The later rule wins: the whole group for F5, the two parts for the loader.
    server.on({.prefix = "OVER", .reply = overview(1, 3000)});
    server.on({.prefix = "OVER 1-200", .reply = overview(1, 200)});
    server.on({.prefix = "OVER 201-", .reply = overview(201, 3000), .delayMs = 4000});
    e2e::TempDir etc;
    etc.write("news.grp", "g.long\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 Subject number 1", 3000)) << t.screen();
    EXPECT_EQ(t.row(0).find("msgs=3000"), std::string::npos)
        << "shown before the rest of the list came: " << t.row(0);
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.long", 3000, 1))) << t.screen();
    s.press(Key::End);
    EXPECT_TRUE(s.show(22, "3000 Subject number 3000")) << t.screen();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.long\n");
}

} // namespace
