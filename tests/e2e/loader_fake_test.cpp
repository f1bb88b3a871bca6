// Header loading against a scripted server: what a real one will not do on
// request (refused XHDR, gaps, a connection that drops).
#include <gtest/gtest.h>

#include "e2e/session.h"
#include "support/fake_nntp.h"

using testsupport::FakeNntp;
using testsupport::Key;

namespace {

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
    std::vector<std::string> expected = {"MODE READER", "GROUP g.heads", "xhdr subject 1-5",
                                         "HEAD 5",      "HEAD 4",        "HEAD 3",
                                         "HEAD 2",      "HEAD 1"};
    EXPECT_EQ(server.commandsBeforeQuit(1), expected);
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.heads\n") << "the HEAD path marks nothing read";
}

TEST(LoaderFake, ArticlesMissingBetweenListedOnesBecomeReadAndReadOnesAreSkipped) {
    FakeNntp server;
    server.on({.prefix = "GROUP g.gaps", .reply = "211 4 1 20 g.gaps\r\n"});
    server.on({.prefix = "GROUP g.partly", .reply = "211 150 1 150 g.partly\r\n"});
    server.on({.prefix = "XHDR subject 1-20",
               .reply = FakeNntp::block("221 subjects", {"1 one", "2 two", "5 five", "9 nine"})});
    server.on({.prefix = "XHDR subject 101-150",
               .reply = FakeNntp::block("221 subjects", {"101 a", "102 b", "150 c"})});
    e2e::TempDir etc;
    etc.write("news.grp", "g.gaps\ng.partly 1 100 149 149\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.gaps", 4, 1))) << s.term().screen();
    EXPECT_EQ(s.term().row(3), "5 five");
    ASSERT_TRUE(server.waitForCommand(1, "XHDR subject 101-150")) << "the read range is skipped";
    s.press(Key::F8);
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.partly", 3, 1))) << s.term().screen();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.gaps 3 4 6 8\ng.partly 1 100 103 149\n");
}

TEST(LoaderFake, LostConnectionWhileLoadingSavesTheMarksMadeSoFar) {
    FakeNntp server;
    server.on({.prefix = "GROUP g.first", .reply = "211 3 1 3 g.first\r\n"});
    server.on({.prefix = "XHDR subject 1-3",
               .reply = FakeNntp::block("221 subjects", {"1 one", "3 three"})});
    server.on({.prefix = "ARTICLE 3",
               .reply = FakeNntp::block("220 3 <3@fake>", {"Subject: three", "", "body"})});
    // The second group's subjects stop in the middle of the block.
    server.on({.prefix = "GROUP g.second", .reply = "211 3 4 6 g.second\r\n"});
    server.on({.conn = 1,
               .prefix = "XHDR subject 4-6",
               .reply = "221 subjects\r\n4 x\r\n6 y",
               .dropAfter = 20,
               .delayMs = 3000});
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
    std::vector<std::string> startOnly = {"MODE READER", "STAT"};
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
    EXPECT_EQ(t.row(22), "Press any Key to return.") << "below the longer help";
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
