// Server text and odd input never break the screen, the process or the
// read marks.
#include <gtest/gtest.h>

#include "e2e/session.h"
#include "support/fake_nntp.h"

using testsupport::FakeNntp;
using testsupport::Key;

namespace {

void serveOneGroup(FakeNntp& server, const std::vector<std::string>& subjects) {
    server.on({.prefix = "GROUP", .reply = "211 3 1 3 g.odd\r\n"});
    std::vector<std::string> lines;
    for (size_t i = 0; i < subjects.size(); ++i)
        lines.push_back(std::to_string(i + 1) + " " + subjects[i]);
    server.on({.prefix = "XHDR", .reply = FakeNntp::block("221 subjects", lines)});
}

TEST(HostileInput, ControlBytesInSubjectsAndArticlesAreShownAsVisibleSubstitutes) {
    FakeNntp server;
    // A clear-screen and a title-setting sequence, a NUL and a bell.
    serveOneGroup(server, {std::string("evil \x1b[2J\x1b]0;owned\x07 end"),
                           std::string("nul \0 here", 10), "plain"});
    server.on({.prefix = "ARTICLE 1",
               .reply = FakeNntp::block("220 1 <1@fake>",
                                        {"Subject: x", "", "body \x1b[31mred\x1b[0m \x07!"})});
    e2e::TempDir etc;
    etc.write("news.grp", "g.odd\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(3, "3 plain")) << t.screen();
    EXPECT_EQ(t.row(1), "1 evil ␛[2J␛]0;owned␇ end");
    EXPECT_EQ(t.row(2), "2 nul ␀ here");
    EXPECT_EQ(t.bells(), 0);
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("body ␛[31mred␛[0m ␇!")) << t.screen();
    EXPECT_EQ(t.bells(), 0);
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

TEST(HostileInput, GiantStatusLineIsCutAndTheSessionGoesOn) {
    FakeNntp server;
    // A greeting of a megabyte before its line end.
    server.greetWith(
        {.reply = "200 ", .more = [pieces = 0]() mutable -> std::string {
             ++pieces;
             return pieces <= 256 ? std::string(4096, 'x') : pieces == 257 ? "\r\n" : "";
         }});
    serveOneGroup(server, {"one", "two", "three"});
    e2e::TempDir etc;
    etc.write("news.grp", "g.odd\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(1, "1 one", 20000)) << s.term().screen();
    EXPECT_EQ(s.quit(), 0);
}

// A reply longer than GROUP's range allows is not read on: what fits the
// range is shown, and the connection starts afresh.
TEST(HostileInput, BlockLongerThanTheGroupsRangeIsCutAtTheRange) {
    FakeNntp server;
    server.on({.prefix = "GROUP", .reply = "211 3 1 3 g.odd\r\n"});
    server.on({.prefix = "XHDR",
               .reply = "221 subjects\r\n",
               .more = FakeNntp::repeat("1 again\r\n", 50000),
               .dropAfter = 14 + 9 * 50000});
    e2e::TempDir etc;
    etc.write("news.grp", "g.odd 7 9\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(1, "1 again", 20000)) << s.term().screen();
    EXPECT_EQ(s.term().row(2), "");
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.odd 7 9\n");
}

// Far more than one portion of the block: every line arrives, in order.
TEST(HostileInput, ArticleLongerThanOnePortionOpensWhole) {
    FakeNntp server;
    serveOneGroup(server, {"big", "small"});
    server.on({.prefix = "ARTICLE 1",
               .reply = "220 1 <1@fake>\r\nSubject: big\r\n\r\n",
               .more = FakeNntp::lines(5000, [](long i) {
                   return "line " + std::to_string(i) + std::string(60, '.');
               })});
    server.on({.prefix = "ARTICLE 2",
               .reply = FakeNntp::block("220 2 <2@fake>", {"Subject: small", "", "tiny body"})});
    e2e::TempDir etc;
    etc.write("news.grp", "g.odd\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(2, "2 small")) << t.screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("line 0....")) << t.screen();
    EXPECT_NE(t.row(0).find("lines=5003"), std::string::npos)
        << "the subject, the blank, 5,000 lines and the rule: " << t.row(0);
    s.press(Key::End);
    EXPECT_NE(t.screen().find("line 4999...."), std::string::npos) << t.screen();
    EXPECT_NE(t.screen().find("line 4979...."), std::string::npos)
        << "no line lost: " << t.screen();
    s.press(Key::Esc);
    ASSERT_TRUE(s.show(1, "1■big")) << t.screen();
    s.press(Key::Down);
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("tiny body")) << "the connection is usable again";
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.odd 1 2\n");
}

// An article the list names and the server no longer gives is said, with
// the server's words, not only beeped.
TEST(HostileInput, RefusedArticleIsSaidAndKeepsTheList) {
    FakeNntp server;
    serveOneGroup(server, {"gone"});
    server.on({.prefix = "ARTICLE", .reply = "423 no such article\r\n"});
    e2e::TempDir etc;
    etc.write("news.grp", "g.odd\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(1, "1 gone")) << s.term().screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("The news server does not give article 1: 423 no such article"))
        << s.term().screen();
    s.term().send(" ");
    ASSERT_TRUE(s.show(1, "1■gone")) << s.term().screen();
    std::vector<e2e::Beep> expected = {{100, 100}};
    EXPECT_EQ(s.beeps(), expected);
    EXPECT_EQ(s.quit(), 0);
}

TEST(HostileInput, GarbageNewsGrpAndColoursStartWithoutLosingAnything) {
    FakeNntp server;
    serveOneGroup(server, {"one"});
    e2e::TempDir etc;
    std::string garbage =
        "g.odd 1\n\n   \n#!@ 5 x 9\n" + std::string(20000, 'n') + "\ng.odd2 3 4 5\r\n";
    etc.write("news.grp", garbage);
    e2e::Session s(etc, {server.address(), "-n"}, {{"VELKCOLORS", "zz top"}});
    ASSERT_TRUE(s.show(1, "1 one")) << s.term().screen();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_NE(s.term().screen().find("warning: missing colors in VELKCOLORS."), std::string::npos);
    std::string after = etc.read("news.grp");
    // A word where a number belongs drops its pair, never read as another
    // number; a number without partner goes.
    EXPECT_NE(after.find("\n#!@\n"), std::string::npos) << after.substr(0, 200);
    EXPECT_NE(after.find("\ng.odd2 3 4\n"), std::string::npos) << after.substr(0, 200);
    EXPECT_NE(after.find(std::string(16383, 'n')), std::string::npos)
        << "a long line is kept, in pieces";
}

TEST(HostileInput, TerminalSmallerThanEightyByTwentyFourIsRefusedWithAMessage) {
    FakeNntp server;
    e2e::TempDir etc;
    etc.write("news.grp", "g.odd 1 2\n");
    e2e::Session s(etc, {server.address(), "-n"}, {}, 20);
    ASSERT_EQ(s.term().waitExit(), 1);
    EXPECT_NE(s.term().screen().find("at least 80 columns and 24 rows"), std::string::npos)
        << s.term().screen();
    EXPECT_EQ(etc.read("news.grp"), "g.odd 1 2\n");
    EXPECT_EQ(server.connections(), 0);
}

} // namespace
