// Header loading against a scripted server: what a real one will not do on
// request (refused XHDR, gaps, a connection that drops).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <sys/stat.h>

#include "e2e/session.h"
#include "support/fake_nntp.h"
#include "support/latency_proxy.h"

using testsupport::FakeNntp;
using testsupport::Key;
using testsupport::LatencyProxy;

namespace {

std::string subjectsOf(const std::string& group) {
    return FakeNntp::block("221 subjects",
                           {"1 one of " + group, "2 two of " + group, "3 three of " + group});
}

std::string head(long n, const std::string& subjectLine) {
    return "221 " + std::to_string(n) + " <" + std::to_string(n) + "@fake>\r\nFrom: a@example\r\n" +
           subjectLine + "Message-ID: <" + std::to_string(n) + "@fake>\r\n.\r\n";
}

TEST(LoaderFake, RefusedXhdrBuildsTheListByHeadFromTheLastArticleDown) {
    FakeNntp server;
    server.on({.prefix = "GROUP g.heads", .reply = "211 5 1 5 g.heads\r\n"});
    server.on({.prefix = "XHDR", .reply = "500 command not recognized\r\n"});
    server.on({.prefix = "HEAD", .dynamic = [](const std::string& cmd) {
                   long n = std::stol(cmd.substr(5));
                   if (n == 3) return std::string("423 no such article\r\n");
                   if (n == 4) return head(n, "");
                   return head(n, "Subject: Topic " + std::to_string(n) + "\r\n");
               }});
    e2e::TempDir etc;
    etc.write("news.grp", "g.heads\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.heads", 4, 1))) << s.term().screen();
    EXPECT_EQ(s.term().row(1), "1 Topic 1");
    EXPECT_EQ(s.term().row(2), "2 Topic 2");
    EXPECT_EQ(s.term().row(3), "4 No Subject line");
    EXPECT_EQ(s.term().row(4), "5 Topic 5");
    // The overview guessed with the first question is refused, the
    // refusal of XHDR comes to the command sent ahead; the group is then
    // built on its own, as it would be without the window.
    std::vector<std::string> expected = {"MODE READER",      "CAPABILITIES",    "LIST OVERVIEW.FMT",
                                         "GROUP g.heads",    "OVER 1-200",      "OVER 201-",
                                         "GROUP g.heads",    "xhdr subject 1-", "GROUP g.heads",
                                         "xhdr subject 1-5", "HEAD 5",          "HEAD 4",
                                         "HEAD 3",           "HEAD 2",          "HEAD 1"};
    EXPECT_EQ(server.commandsBeforeQuit(1), expected);
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.heads\n") << "the HEAD path marks nothing read";
}

TEST(LoaderFake, ArticlesMissingBetweenListedOnesBecomeReadAndReadOnesAreSkipped) {
    FakeNntp server;
    server.on({.prefix = "GROUP g.gaps", .reply = "211 4 1 20 g.gaps\r\n"});
    server.on({.prefix = "GROUP g.partly", .reply = "211 150 1 150 g.partly\r\n"});
    server.on({.prefix = "XHDR",
               .reply = FakeNntp::block("221 subjects", {"1 one", "2 two", "5 five", "9 nine"}),
               .group = "g.gaps"});
    server.on({.prefix = "XHDR subject 101-",
               .reply = FakeNntp::block("221 subjects", {"101 a", "102 b", "150 c"}),
               .group = "g.partly"});
    e2e::TempDir etc;
    etc.write("news.grp", "g.gaps\ng.partly 1 100 149 149\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.gaps", 4, 1))) << s.term().screen();
    EXPECT_EQ(s.term().row(3), "5 five");
    ASSERT_TRUE(server.waitForCommand(1, "XHDR subject 101-")) << "the read range is skipped";
    s.press(Key::F8);
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.partly", 3, 1))) << s.term().screen();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.gaps 3 4 6 8\ng.partly 1 100 103 149\n");
}

TEST(LoaderFake, LostConnectionThatCannotBeOpenedAgainSavesTheMarksMadeSoFar) {
    FakeNntp server;
    server.on({.prefix = "GROUP g.first", .reply = "211 3 1 3 g.first\r\n"});
    server.on({.prefix = "XHDR",
               .reply = FakeNntp::block("221 subjects", {"1 one", "3 three"}),
               .group = "g.first"});
    server.on({.prefix = "ARTICLE 3",
               .reply = FakeNntp::block("220 3 <3@fake>", {"Subject: three", "", "body"})});
    // The second group's subjects stop in the middle of the block.
    server.on({.prefix = "GROUP g.second", .reply = "211 3 4 6 g.second\r\n"});
    server.on({.conn = 1,
               .prefix = "XHDR",
               .reply = "221 subjects\r\n4 x\r\n6 y",
               .group = "g.second",
               .dropAfter = 20,
               .delayMs = 3000});
    server.refuseConnection(2);
    e2e::TempDir etc;
    etc.write("news.grp", "g.first\ng.second 5 5\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.first", 2, 1))) << s.term().screen();
    s.press(Key::Down);
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("body")) << s.term().screen();
    s.press(Key::Esc);
    ASSERT_EQ(s.term().waitExit(), 1) << s.term().screen();
    EXPECT_NE(s.term().screen().find("news server closed the connection"), std::string::npos)
        << s.term().screen();
    EXPECT_FALSE(s.term().altScreen());
    EXPECT_TRUE(s.term().echoRestored());
    EXPECT_EQ(etc.read("news.grp"), "g.first 2 3\ng.second 5 5\n");
}

TEST(LoaderFake, EveryNineThousandAndFirstKeyWaitSelectsTheFirstGroup) {
    FakeNntp server;
    server.on({.prefix = "GROUP", .reply = "211 1 1 1 g.first\r\n"});
    server.on({.prefix = "XHDR", .reply = FakeNntp::block("221 subjects", {"1 one"})});
    e2e::TempDir etc;
    etc.write("news.grp", "g.first\ng.other\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(1, "1 one")) << s.term().screen();
    // Letters are ignored on the headers screen but each one is a key wait.
    s.term().send(std::string(8999, 'x'));
    s.term().settle(300);
    std::vector<std::string> startOnly = {"MODE READER"};
    EXPECT_EQ(server.commands(0), startOnly) << "nothing but the start-up exchanges so far";
    s.term().send("xx");
    ASSERT_TRUE(server.waitForCommand(0, "GROUP g.first"));
    EXPECT_EQ(s.quit(), 0);
}

} // namespace

namespace {

TEST(LoaderFake, SubjectsBeyondTheBlockCapAllBecomeEntries) {
    const long count = 5000; // about 300 kB, three portions of the cap
    FakeNntp server;
    server.on({.prefix = "GROUP", .reply = "211 5000 1 5000 g.big\r\n"});
    server.on({.prefix = "XHDR",
               .reply = "221 subjects\r\n",
               .more = FakeNntp::lines(count, [](long i) {
                   return std::to_string(i + 1) +
                          " A subject long enough to fill the block quickly " +
                          std::to_string(i + 1);
               })});
    e2e::TempDir etc;
    etc.write("news.grp", "g.big\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.big", 5000, 1))) << t.screen();
    s.press(Key::End);
    EXPECT_EQ(t.row(22), "5000 A subject long enough to fill the block quickly 5000");
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.big\n") << "no article seemed to vanish at a portion's edge";
}

// Serves g.long's GROUP; gives its 3,000 subjects as an XHDR reply.
std::string longGroupSubjects(FakeNntp& server) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 3000; ++i)
        lines.push_back(std::to_string(i) + " Subject number " + std::to_string(i));
    server.on({.prefix = "GROUP", .reply = "211 3000 1 3000 g.long\r\n"});
    return FakeNntp::block("221 subjects", lines);
}

// The same with the rest of the subjects held back for 5 seconds.
void serveSlowLongGroup(FakeNntp& server) {
    server.on({.prefix = "XHDR",
               .reply = longGroupSubjects(server),
               .splitAt = {30000},
               .splitDelayMs = 5000});
}

// A long group's first screen shows while the rest of its subjects is on
// its way, and the list grows under the bar: its place, the status line's
// numbers and the keys hold.
TEST(LoaderFake, LongGroupShowsItsFirstScreenWhileTheRestComes) {
    FakeNntp server;
    serveSlowLongGroup(server);
    e2e::TempDir etc;
    etc.write("news.grp", "g.long\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 Subject number 1")) << t.screen();
    EXPECT_EQ(t.row(0).find("msgs=3000"), std::string::npos)
        << "shown before the rest of the list came: " << t.row(0);
    s.press(Key::Down, 2);
    ASSERT_TRUE(s.showText("curr=3")) << t.screen();
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.long", 3000, 3))) << t.screen();
    s.press(Key::Down);
    EXPECT_TRUE(s.show(0, e2e::headersStatus("g.long", 3000, 4))) << t.screen();
    s.press(Key::End);
    EXPECT_TRUE(s.show(22, "3000 Subject number 3000")) << t.screen();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.long\n");
}

// The score rules meet each portion as it comes: a killed article never
// shows on the first screen while the rest of the list is still coming.
TEST(LoaderFake, KilledArticlesStayOutOfTheFirstScreenWhileTheRestComes) {
    FakeNntp server;
    serveSlowLongGroup(server);
    e2e::TempDir etc;
    etc.write("news.grp", "g.long\n");
    etc.write("news.score", "[*]\n-10 Subject: /^Subject number (2|5)$/\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 Subject number 1")) << t.screen();
    EXPECT_EQ(t.row(0).find("msgs=2998"), std::string::npos)
        << "shown before the rest of the list came: " << t.row(0);
    EXPECT_EQ(t.row(2), "3 Subject number 3") << t.screen();
    EXPECT_EQ(t.row(4), "6 Subject number 6") << t.screen();
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.long", 2998, 1), 10000)) << t.screen();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.long 2 2 5 5\n");
}

// The connection drops after the first portions were shown: the list asked
// again takes their place, nothing listed twice.
TEST(LoaderFake, ListShownInPartIsReplacedWhenAskedAgain) {
    FakeNntp server;
    std::string subjects = longGroupSubjects(server);
    server.on({.prefix = "XHDR", .reply = subjects});
    server.on({.conn = 1,
               .prefix = "XHDR",
               .reply = subjects,
               .splitAt = {30000},
               .splitDelayMs = 1000,
               .dropAfter = 40000});
    e2e::TempDir etc;
    etc.write("news.grp", "g.long\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.long", 3000, 1))) << t.screen();
    ASSERT_TRUE(server.waitForConnections(3));
    s.press(Key::End);
    EXPECT_TRUE(s.show(22, "3000 Subject number 3000")) << t.screen();
    EXPECT_EQ(t.row(21), "2999 Subject number 2999");
    EXPECT_EQ(s.quit(), 0);
}

TEST(LoaderFake, HelpScreensShowTheirKeysAndReturn) {
    FakeNntp server;
    server.on({.prefix = "GROUP", .reply = "211 1 1 1 g.help\r\n"});
    server.on({.prefix = "XHDR", .reply = FakeNntp::block("221 subjects", {"1 only"})});
    server.on({.prefix = "ARTICLE",
               .reply = FakeNntp::block("220 1 <1@fake>", {"Subject: only", "", "text"})});
    e2e::TempDir etc;
    etc.write("news.grp", "g.help\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 only")) << t.screen();
    s.press(Key::F1);
    // Each line as it stands, then the character key that also does it.
    auto withAlternate = [](std::string text, const char* key) {
        return text.append(62 - text.size(), ' ') + key;
    };
    EXPECT_EQ(t.row(0), withAlternate("F1 - HELP (this screen).", "or 1"));
    EXPECT_EQ(t.row(16),
              withAlternate("ALT-R - Repeat search starting from the next line.", "or n"));
    EXPECT_EQ(t.row(8), withAlternate("F10 - List of current subscriptions.", "or 0"));
    EXPECT_EQ(t.row(17), withAlternate("F6 - Post a new article to this group.", "or 6"))
        << "keys the classic lines leave out follow them";
    EXPECT_EQ(t.row(18), "Q - Quit (asks first).");
    // A help longer than the terminal goes on over a second page.
    EXPECT_TRUE(s.showText("Press any Key for more.")) << t.screen();
    s.press(Key::Space);
    ASSERT_TRUE(s.showText("K - Add a score rule for the author or the subject.")) << t.screen();
    EXPECT_EQ(t.row(20), "Press any Key to return.");
    s.press(Key::Space);
    ASSERT_TRUE(s.show(1, "1 only")) << t.screen();
    s.press(Key::F10);
    ASSERT_TRUE(s.show(0, " These are your subscriptions:")) << "F10 does what its help line says";
    s.press(Key::F1);
    // The screen's own help, not the marking list's.
    auto groupListLine = [](std::string text, const char* key) {
        return text.append(71 - text.size(), ' ') + " or " + key;
    };
    EXPECT_EQ(t.row(2), groupListLine("F3 - Exit to the msg headers screen.", "3"));
    EXPECT_EQ(t.row(6), groupListLine("F7 - Unsubscribe from the marked groups.", "7"));
    EXPECT_EQ(t.row(8), groupListLine("F10 - Read the group under the cursor (or Enter).", "0"));
    EXPECT_EQ(t.row(9), "Space - Mark or unmark the group under the cursor.");
    EXPECT_EQ(t.screen().find("Subscribe to all marked"), std::string::npos) << t.screen();
    s.press(Key::Space);
    ASSERT_TRUE(s.show(0, " These are your subscriptions:")) << t.screen();
    s.press(Key::F3);
    ASSERT_TRUE(s.show(1, "1 only")) << t.screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("text")) << t.screen();
    s.press(Key::F1);
    EXPECT_EQ(t.row(1), withAlternate("F2 - Reply to this news.", "or 2"));
    EXPECT_EQ(t.row(11),
              withAlternate("Shift-F10 - Supersede news. Only if it is YOUR news.", "or s"));
    EXPECT_EQ(t.row(13), "Mouse left  click - page up.");
    s.press(Key::Space);
    ASSERT_TRUE(s.show(3, "text")) << t.screen();
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

} // namespace

namespace {

// Groups g.1 .. g.count, each with articles 1 to 3 whose subjects name it.
std::string serveNumberedGroups(FakeNntp& server, int count) {
    std::string newsGrp;
    for (int g = 1; g <= count; ++g) {
        std::string name = "g." + std::to_string(g);
        server.on({.prefix = "GROUP " + name, .reply = "211 3 1 3 " + name + "\r\n"});
        server.on({.prefix = "XHDR", .reply = subjectsOf(name), .group = name});
        newsGrp += name + "\n";
    }
    return newsGrp;
}

// Walks the groups with F8: each shows its three articles, none is lost.
void expectEveryGroupLoaded(e2e::Session& s, int count) {
    for (int g = 1; g <= count; ++g) {
        std::string name = "g." + std::to_string(g);
        ASSERT_TRUE(s.show(0, e2e::headersStatus(name, 3, 1))) << s.term().screen();
        EXPECT_EQ(s.term().row(3), "3 three of " + name);
        if (g < count) s.press(Key::F8);
    }
}

TEST(LoaderWindow, ConnectionDroppedInsideTheWindowIsOpenedAgainAndLosesNoGroup) {
    FakeNntp server;
    std::string newsGrp = serveNumberedGroups(server, 6);
    // The fourth group's subjects stop in the middle of the block.
    server.on(
        {.conn = 1, .prefix = "XHDR", .reply = subjectsOf("g.4"), .group = "g.4", .dropAfter = 30});
    e2e::TempDir etc;
    etc.write("news.grp", newsGrp);
    e2e::Session s(etc, {server.address(), "-n"});
    expectEveryGroupLoaded(s, 6);
    ASSERT_TRUE(server.waitForConnections(3));
    std::vector<std::string> again = server.commandsBeforeQuit(2);
    ASSERT_GE(again.size(), 3u);
    EXPECT_EQ(again[1], "GROUP g.4") << "the answered groups are not asked again";
    EXPECT_EQ(again.back(), "xhdr subject 1-");
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), newsGrp);
}

TEST(LoaderWindow, LoginAskedForInsideTheWindowIsGivenAndTheRestSentAgain) {
    FakeNntp server;
    std::string newsGrp = serveNumberedGroups(server, 6);
    server.on({.prefix = "AUTHINFO USER jo", .reply = "381 password please\r\n"});
    server.on({.prefix = "AUTHINFO PASS secret", .reply = "281 welcome\r\n"});
    // The loader's session runs out at the third group: every command from
    // there on is refused until the login is given again.
    struct State {
        std::mutex lock;
        bool expired = false, renewed = false;
        std::string group;
    };
    auto state = std::make_shared<State>();
    server.on({.conn = 1, .prefix = "GROUP ", .dynamic = [state](const std::string& command) {
                   std::lock_guard g(state->lock);
                   if (command == "GROUP g.3" && !state->renewed) state->expired = true;
                   if (state->expired) return std::string("480 login again\r\n");
                   state->group = command.substr(6);
                   return "211 3 1 3 " + state->group + "\r\n";
               }});
    server.on({.conn = 1, .prefix = "XHDR", .dynamic = [state](const std::string&) {
                   std::lock_guard g(state->lock);
                   return state->expired ? std::string("480 login again\r\n")
                                         : subjectsOf(state->group);
               }});
    server.on({.conn = 1, .prefix = "AUTHINFO PASS secret", .dynamic = [state](const std::string&) {
                   std::lock_guard g(state->lock);
                   state->renewed = state->expired;
                   state->expired = false;
                   return std::string("281 welcome\r\n");
               }});
    e2e::TempDir etc;
    etc.write("news.grp", newsGrp);
    etc.write("news.auth", "127.0.0.1 jo secret\n");
    chmod(etc.file("news.auth").c_str(), 0600);
    e2e::Session s(etc, {server.address(), "-n"});
    expectEveryGroupLoaded(s, 6);
    std::vector<std::string> loader = server.commandsBeforeQuit(1);
    auto refused = std::find(loader.begin(), loader.end(), "GROUP g.3");
    auto login = std::find(refused, loader.end(), "AUTHINFO PASS secret");
    ASSERT_NE(login, loader.end()) << "the login is given after the refusal";
    EXPECT_EQ(*std::next(login), "GROUP g.3") << "and the refused group asked again";
    EXPECT_EQ(server.connections(), 2) << "on the same connection";
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), newsGrp);
}

// A server that says nothing before a login, not even what it offers, is
// asked again once logged in: its overview is used, not XHDR for good.
TEST(LoaderWindow, WhatTheServerOffersIsAskedAgainAfterTheLoginItWanted) {
    FakeNntp server;
    auto loggedIn = std::make_shared<std::atomic<bool>>(false);
    auto once = [loggedIn](std::string reply) {
        return [loggedIn, reply](const std::string&) {
            return *loggedIn ? reply : std::string("480 login first\r\n");
        };
    };
    server.on(
        {.conn = 1,
         .prefix = "CAPABILITIES",
         .dynamic = once(FakeNntp::block("101 capabilities", {"VERSION 2", "READER", "OVER"}))});
    server.on({.conn = 1,
               .prefix = "LIST OVERVIEW.FMT",
               .dynamic = once(FakeNntp::block("215 order of fields",
                                               {"Subject:", "From:", "Date:", "Message-ID:",
                                                "References:", ":bytes", ":lines"}))});
    server.on({.conn = 1, .prefix = "GROUP g.auth", .dynamic = once("211 2 1 2 g.auth\r\n")});
    server.on({.conn = 1,
               .prefix = "OVER 1-200",
               .dynamic = once(
                   FakeNntp::block("224 overview", {"1\tby overview\ta@example\t\t<1@x>\t\t10\t1",
                                                    "2\tsecond\ta@example\t\t<2@x>\t\t10\t1"}))});
    server.on({.conn = 1, .prefix = "OVER 201-", .dynamic = once("423 none\r\n")});
    server.on(
        {.prefix = "XHDR", .reply = FakeNntp::block("221 subjects", {"1 by xhdr", "2 second"})});
    server.on({.prefix = "AUTHINFO USER jo", .reply = "381 password please\r\n"});
    server.on({.prefix = "AUTHINFO PASS secret", .dynamic = [loggedIn](const std::string&) {
                   *loggedIn = true;
                   return std::string("281 welcome\r\n");
               }});
    e2e::TempDir etc;
    etc.write("news.grp", "g.auth\n");
    etc.write("news.auth", "127.0.0.1 jo secret\n");
    chmod(etc.file("news.auth").c_str(), 0600);
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(1, "1 by overview")) << s.term().screen();
    std::vector<std::string> loader = server.commandsBeforeQuit(1);
    auto login = std::find(loader.begin(), loader.end(), "AUTHINFO PASS secret");
    ASSERT_NE(login, loader.end());
    EXPECT_EQ(std::count(login, loader.end(), "CAPABILITIES"), 1) << "asked again after it";
    EXPECT_EQ(std::count(loader.begin(), loader.end(), "xhdr subject 1-"), 0);
    EXPECT_EQ(s.quit(), 0);
}

TEST(LoaderWindow, CommandsOfManyGroupsTravelTogetherAcrossADistantLink) {
    const int groups = 30;
    FakeNntp server;
    std::string newsGrp = serveNumberedGroups(server, groups);
    LatencyProxy proxy(server.port(), 50); // a round trip of 100 ms
    e2e::TempDir etc;
    etc.write("news.grp", newsGrp);
    e2e::Session s(etc, {proxy.address(), "-n"});
    // The relay connects to the server in its own threads: the loader's
    // connection is not always the second.
    ASSERT_TRUE(server.waitForCommand(-1, "GROUP g.1", 10000)) << s.term().screen();
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.waitForCommand(-1, "GROUP g.30", 10000));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    // One command after another, the last group would come 29 round trips
    // after the first.
    EXPECT_LT(ms, 500) << "the last group's commands came " << ms << " ms after the first";
    ASSERT_TRUE(s.show(1, "1 one of g.1")) << s.term().screen();
    EXPECT_EQ(s.quit(), 0);
}

} // namespace
