// Reading on through a group against a scripted server that records what it
// is asked: no GROUP before the next article of the group selected, the next
// unread article asked for while one is read, and the reply asked ahead never
// shown for another article.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <sys/stat.h>

#include "e2e/session.h"
#include "support/fake_nntp.h"
#include "support/latency_proxy.h"

using testsupport::FakeNntp;
using testsupport::Key;
using testsupport::LatencyProxy;

namespace {

// Each article names its group and number in its subject and body, so that
// a reply shown for the wrong article shows on the screen.
std::string articleOf(const std::string& group, long n) {
    std::string id = "<" + std::to_string(n) + "." + group + "@fake>";
    return FakeNntp::block("220 " + std::to_string(n) + " " + id,
                           {"Subject: " + group + " " + std::to_string(n), "Message-ID: " + id, "",
                            "body of " + std::to_string(n) + " in " + group});
}

struct Group {
    std::string name;
    long first, last;
};

void serve(FakeNntp& server, const std::vector<Group>& groups, int articleDelayMs = 0) {
    for (const Group& g : groups) {
        std::string first = std::to_string(g.first), last = std::to_string(g.last);
        server.on({.prefix = "GROUP " + g.name,
                   .reply = "211 " + std::to_string(g.last - g.first + 1) + " " + first + " " +
                            last + " " + g.name + "\r\n"});
        std::vector<std::string> subjects;
        for (long n = g.first; n <= g.last; ++n)
            subjects.push_back(std::to_string(n) + " " + g.name + " " + std::to_string(n));
        server.on({.prefix = "XHDR",
                   .reply = FakeNntp::block("221 subjects", subjects),
                   .group = g.name});
    }
    server.on({.prefix = "ARTICLE",
               .delayMs = articleDelayMs,
               .inGroup = [](const std::string& command, const std::string& group) {
                   return articleOf(group, std::stol(command.substr(8)));
               }});
}

// The user's connection's commands from its first GROUP on (what start-up
// sends before is not this test's business). Through the relay the two
// connections may reach the server in either order: the user's is the one
// that fetched articles.
std::vector<std::string> fromFirstGroup(const FakeNntp& server) {
    std::vector<std::string> all = server.commandsBeforeQuit(0);
    if (std::find(all.begin(), all.end(), "ARTICLE 1") == all.end())
        all = server.commandsBeforeQuit(1);
    auto group = std::find_if(all.begin(), all.end(),
                              [](const std::string& c) { return c.rfind("GROUP ", 0) == 0; });
    return {group, all.end()};
}

TEST(ArticleAheadFake, F8ReadsOnWithOneArticleAskedAheadAndNoGroupAgain) {
    FakeNntp server;
    serve(server, {{"g.one", 1, 3}});
    // A distant server: the command sent ahead is seen before the key.
    LatencyProxy proxy(server.port(), 10);
    e2e::TempDir etc;
    etc.write("news.grp", "g.one\n");
    e2e::Session s(etc, {proxy.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 g.one 1")) << t.screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("body of 1 in g.one")) << t.screen();
    ASSERT_TRUE(server.waitForCommand(-1, "ARTICLE 2")) << "asked for while 1 is read";
    s.press(Key::F8);
    ASSERT_TRUE(s.showText("body of 2 in g.one")) << t.screen();
    EXPECT_NE(t.row(0).find(" msg=2 "), std::string::npos) << t.row(0);
    ASSERT_TRUE(server.waitForCommand(-1, "ARTICLE 3"));
    s.press(Key::Esc);
    EXPECT_EQ(t.row(1), "1■g.one 1");
    EXPECT_EQ(t.row(2), "2■g.one 2");
    EXPECT_EQ(t.row(3), "3 g.one 3") << "asked ahead is not read";
    std::vector<std::string> expected = {"GROUP g.one", "ARTICLE 1", "ARTICLE 2", "ARTICLE 3"};
    EXPECT_EQ(fromFirstGroup(server), expected);
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.one 1 2\n");
}

TEST(ArticleAheadFake, AnotherArticleOpenedWhileTheReplyAheadIsOnItsWayShowsItself) {
    FakeNntp server;
    // Every article comes late, so that the reply asked ahead is still on
    // its way when the user opens another.
    serve(server, {{"g.one", 1, 4}}, 300);
    e2e::TempDir etc;
    etc.write("news.grp", "g.one\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 g.one 1")) << t.screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("body of 1 in g.one")) << t.screen();
    ASSERT_TRUE(server.waitForCommand(0, "ARTICLE 2"));
    t.press(Key::Esc);
    t.press(Key::Down);
    t.press(Key::Down);
    t.press(Key::F2);
    ASSERT_TRUE(s.showText("body of 3 in g.one")) << t.screen();
    EXPECT_NE(t.row(0).find(" msg=3 "), std::string::npos) << t.row(0);
    EXPECT_EQ(t.screen().find("body of 2"), std::string::npos) << t.screen();
    ASSERT_TRUE(server.waitForCommand(0, "ARTICLE 4"));
    s.press(Key::Esc);
    std::vector<std::string> expected = {"GROUP g.one", "ARTICLE 1", "ARTICLE 2", "ARTICLE 3",
                                         "ARTICLE 4"};
    EXPECT_EQ(fromFirstGroup(server), expected);
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.one 1 1 3 3\n") << "2 and 4 came, but were never shown";
}

TEST(ArticleAheadFake, LeavingTheGroupMidwayShowsTheNextGroupsOwnArticles) {
    FakeNntp server;
    serve(server, {{"g.one", 1, 3}, {"g.two", 5, 6}});
    e2e::TempDir etc;
    etc.write("news.grp", "g.one\ng.two\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 g.one 1")) << t.screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("body of 1 in g.one")) << t.screen();
    ASSERT_TRUE(server.waitForCommand(0, "ARTICLE 2"));
    s.press(Key::Esc);
    s.press(Key::F8);
    ASSERT_TRUE(s.show(1, "5 g.two 5")) << t.screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("body of 5 in g.two")) << t.screen();
    EXPECT_NE(t.row(0).find(" msg=5 "), std::string::npos) << t.row(0);
    ASSERT_TRUE(server.waitForCommand(0, "ARTICLE 6"));
    s.press(Key::F8);
    ASSERT_TRUE(s.showText("body of 6 in g.two")) << t.screen();
    s.press(Key::Esc);
    std::vector<std::string> expected = {"GROUP g.one", "ARTICLE 1", "ARTICLE 2",
                                         "GROUP g.two", "ARTICLE 5", "ARTICLE 6"};
    EXPECT_EQ(fromFirstGroup(server), expected);
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.one 1 1\ng.two 5 6\n");
}

TEST(ArticleAheadFake, AReplyAheadThatNamesAnotherArticleIsNotShownForIt) {
    FakeNntp server;
    serve(server, {{"g.one", 1, 2}});
    // The first answer to ARTICLE 2 is article 7's.
    server.on({.prefix = "ARTICLE 2", .reply = articleOf("g.one", 7), .once = true});
    e2e::TempDir etc;
    etc.write("news.grp", "g.one\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 g.one 1")) << t.screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("body of 1 in g.one")) << t.screen();
    ASSERT_TRUE(server.waitForCommand(0, "ARTICLE 2"));
    s.press(Key::F8);
    ASSERT_TRUE(s.showText("body of 2 in g.one")) << t.screen();
    EXPECT_NE(t.row(0).find(" msg=2 "), std::string::npos) << t.row(0);
    s.press(Key::Esc);
    std::vector<std::string> expected = {"GROUP g.one", "ARTICLE 1", "ARTICLE 2", "ARTICLE 2"};
    EXPECT_EQ(fromFirstGroup(server), expected);
    EXPECT_EQ(s.quit(), 0);
}

// The first article of a group the user's connection has not selected:
// GROUP and ARTICLE go in one round trip.
TEST(ArticleOpenFake, TheFirstArticleOfAGroupCostsOneRoundTrip) {
    FakeNntp server;
    serve(server, {{"g.one", 1, 3}});
    e2e::TempDir etc;
    etc.write("news.grp", "g.one\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(1, "1 g.one 1")) << s.term().screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("body of 1 in g.one")) << s.term().screen();
    std::vector<std::string> sent = server.commands(0);
    std::vector<int> turns = server.turns(0);
    auto group = std::find(sent.begin(), sent.end(), "GROUP g.one");
    ASSERT_NE(group, sent.end());
    size_t at = static_cast<size_t>(group - sent.begin());
    ASSERT_LT(at + 1, sent.size());
    EXPECT_EQ(sent[at + 1], "ARTICLE 1");
    EXPECT_EQ(turns[at + 1], turns[at]) << "sent together";
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

// A group the user's connection is refused: what answered the ARTICLE sent
// with it (here another group's article) is never shown, and the list stays.
TEST(ArticleOpenFake, AnArticleAnsweredAfterARefusedGroupIsNotShown) {
    FakeNntp server;
    serve(server, {{"g.one", 1, 3}});
    server.on({.conn = 0, .prefix = "GROUP g.one", .reply = "411 no such group\r\n", .once = true});
    server.on({.conn = 0, .prefix = "ARTICLE 1", .reply = articleOf("g.other", 1), .once = true});
    e2e::TempDir etc;
    etc.write("news.grp", "g.one\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(1, "1 g.one 1")) << s.term().screen();
    int bells = s.term().bells();
    s.press(Key::F2);
    ASSERT_TRUE(s.term().waitUntil([&] { return s.term().bells() > bells; }, 5000))
        << s.term().screen();
    EXPECT_EQ(s.term().screen().find("g.other"), std::string::npos) << s.term().screen();
    EXPECT_EQ(s.term().row(1), "1 g.one 1") << "still unread: " << s.term().screen();
    // The next try selects the group again and shows its own article.
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("body of 1 in g.one")) << s.term().screen();
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

// A login asked for by the GROUP sent together with the ARTICLE: given,
// and the two asked again.
TEST(ArticleOpenFake, ALoginAskedForByTheGroupIsGivenAndTheArticleShown) {
    FakeNntp server;
    serve(server, {{"g.one", 1, 3}});
    // The user's connection is asked for a login at its first GROUP.
    auto loggedIn = std::make_shared<std::atomic<bool>>(false);
    server.on({.conn = 0, .prefix = "GROUP g.one", .dynamic = [loggedIn](const std::string&) {
                   return std::string(*loggedIn ? "211 3 1 3 g.one\r\n" : "480 login first\r\n");
               }});
    server.on({.conn = 0, .prefix = "ARTICLE 1", .dynamic = [loggedIn](const std::string&) {
                   return *loggedIn ? articleOf("g.one", 1) : std::string("480 login first\r\n");
               }});
    server.on({.prefix = "AUTHINFO USER jo", .reply = "381 password please\r\n"});
    server.on(
        {.conn = 0, .prefix = "AUTHINFO PASS secret", .dynamic = [loggedIn](const std::string&) {
             *loggedIn = true;
             return std::string("281 welcome\r\n");
         }});
    e2e::TempDir etc;
    etc.write("news.grp", "g.one\n");
    etc.write("news.auth", "127.0.0.1 jo secret\n");
    chmod(etc.file("news.auth").c_str(), 0600);
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(1, "1 g.one 1")) << s.term().screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("body of 1 in g.one")) << s.term().screen();
    std::vector<std::string> sent = fromFirstGroup(server);
    std::vector<std::string> expected = {"GROUP g.one",          "ARTICLE 1",   "AUTHINFO USER jo",
                                         "AUTHINFO PASS secret", "GROUP g.one", "ARTICLE 1"};
    ASSERT_GE(sent.size(), expected.size()) << ::testing::PrintToString(sent);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 6), expected);
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

} // namespace
