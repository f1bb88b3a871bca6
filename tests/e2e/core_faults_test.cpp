// The reader's core under faults: one thread owns the state and ends the
// process, every wait runs in the event loop, and what a server says is
// checked before it is believed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>

#include "e2e/compose_support.h"
#include "e2e/session.h"
#include "support/fake_nntp.h"

using testsupport::FakeNntp;
using testsupport::Key;

namespace {

void serveGroup(FakeNntp& server, const std::string& reply, std::vector<std::string> subjects) {
    server.on({.prefix = "GROUP g", .reply = reply + "\r\n"});
    server.on({.prefix = "XHDR", .reply = FakeNntp::block("221 subjects", subjects)});
}

// A server that stops answering does not freeze the screen: a notice
// after a few seconds, and Esc gives the exchange up.
TEST(CoreFaults, StalledServerShowsANoticeAndEscGivesUp) {
    FakeNntp server;
    serveGroup(server, "211 2 1 2 g", {"1 one", "2 two"});
    server.on({.prefix = "ARTICLE", .silent = true});
    e2e::TempDir etc;
    etc.write("news.grp", "g\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 one")) << t.screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("The news server has not answered for 5 seconds. Esc gives up.", 9000))
        << t.screen();
    t.send("\x1b");
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g", 2, 1))) << t.screen();
    EXPECT_EQ(s.quit(), 0);
}

// The signal thread used to wait for the console lock that a login
// question held while it read the answer.
TEST(CoreFaults, SignalWhileTheLoginQuestionWaitsEndsVelk) {
    FakeNntp server;
    server.setGreeting("480 login first");
    e2e::TempDir etc;
    etc.write("news.grp", "g 1 3\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.showText("Enter user name -->")) << t.screen();
    ASSERT_EQ(kill(t.pid(), SIGTERM), 0);
    EXPECT_EQ(t.waitExit(4000), 1) << t.exitReport() << "\n" << t.screen();
    EXPECT_TRUE(t.echoRestored());
    EXPECT_EQ(etc.read("news.grp"), "g 1 3\n");
}

// Ended while the editor runs: the draft stays, and velk says where.
TEST(CoreFaults, SignalWhileTheEditorRunsNamesTheDraft) {
    FakeNntp server;
    serveGroup(server, "211 1 1 1 g", {"1 one"});
    e2e::FakeEditor editor({"text", false, "sleep 30"});
    e2e::TempDir etc, tmp;
    etc.write("news.grp", "g\n");
    e2e::Session s(etc, {server.address(), "-n"},
                   {{"VELKEDITOR", editor.command()},
                    {"VELKUSER", "Jo <jo@example.com>"},
                    {"VELKDISTRIBUTION", "world"},
                    {"TMPDIR", tmp.path()}});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 one")) << t.screen();
    s.press(Key::F6);
    ASSERT_TRUE(s.showText("Enter subject")) << t.screen();
    t.send("Draft\r");
    ASSERT_TRUE(t.waitUntil([&] { return editor.ran(); })) << t.screen();
    ASSERT_EQ(kill(t.pid(), SIGTERM), 0);
    EXPECT_EQ(t.waitExit(4000), 1) << t.exitReport();
    std::string draft = editor.fileName();
    EXPECT_NE(t.output().find("Your text is kept in " + draft), std::string::npos) << t.output();
    EXPECT_TRUE(std::filesystem::exists(draft));
    EXPECT_TRUE(t.echoRestored());
}

// A news.grp that cannot be written is said, and the exit status is 1.
TEST(CoreFaults, FailedWriteOfNewsGrpIsSaidAndEndsWithOne) {
    FakeNntp server;
    serveGroup(server, "211 1 1 1 g", {"1 one"});
    e2e::TempDir etc;
    etc.write("news.grp", "g\n");
    // A directory where news.tmp goes: the file cannot be made.
    std::filesystem::create_directories(etc.file("news.tmp") + "/x");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 one")) << t.screen();
    t.send("w");
    ASSERT_TRUE(s.showText("velk could not write")) << t.screen();
    EXPECT_EQ(s.quit(), 1);
    EXPECT_NE(t.output().find("the read marks of this session are not saved"), std::string::npos);
    EXPECT_EQ(etc.read("news.grp"), "g\n");
}

// Article numbers beyond 2^31 stay themselves.
TEST(CoreFaults, LargeArticleNumbersStayTheirValue) {
    FakeNntp server;
    serveGroup(server, "211 2 2999999990 3000000001 g", {"2999999990 first", "3000000001 second"});
    e2e::TempDir etc;
    etc.write("news.grp", "g 1 2999999989\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "2999999990 first")) << t.screen();
    EXPECT_TRUE(server.waitForCommand(1, "xhdr subject 2999999990-"));
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g 1 2999999989 2999999991 3000000000\n");
}

struct ReplyCase {
    const char* name;
    const char* group;
    std::vector<std::string> lines;
    std::vector<std::string> shown;
    const char* newsGrp;
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckedReply : public ::testing::TestWithParam<ReplyCase> {};

// What the server lists is checked against GROUP's reply: numbers out of
// its range are dropped, numbers out of order sorted, a gap is one range.
TEST_P(CheckedReply, ShowsAndMarks) {
    const ReplyCase& c = GetParam();
    FakeNntp server;
    serveGroup(server, c.group, c.lines);
    e2e::TempDir etc;
    etc.write("news.grp", "g\n");
    auto start = std::chrono::steady_clock::now();
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, c.shown[0])) << t.screen();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    for (size_t i = 0; i < c.shown.size(); ++i)
        EXPECT_EQ(t.row(static_cast<int>(i) + 1), c.shown[i]);
    EXPECT_EQ(t.row(static_cast<int>(c.shown.size()) + 1), "");
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), c.newsGrp);
}

INSTANTIATE_TEST_SUITE_P(
    CoreFaults, CheckedReply,
    ::testing::Values(
        ReplyCase{"HugeGapIsOneRange",
                  "211 2 1 2000000000 g",
                  {"1 a", "2000000000 b"},
                  {"1 a", "2000000000 b"},
                  "g 2 1999999999\n"},
        ReplyCase{"OutOfOrderIsSortedNotRead",
                  "211 4 1 5 g",
                  {"5 e", "3 c", "1 a", "4 d"},
                  {"1 a", "3 c", "4 d", "5 e"},
                  "g 2 2\n"},
        ReplyCase{"OutsideTheRangeIsDropped", "211 5 1 5 g", {"1 a", "99 z"}, {"1 a"}, "g\n"},
        ReplyCase{"MalformedNumbersAreDropped",
                  "211 3 1 3 g",
                  {"1 a", "2x b", "-3 c", "3 d"},
                  {"1 a", "3 d"},
                  "g 2 2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only 221 and 225 announce a block: any other answer to XHDR is no
// reason to wait, and the HEAD walk that follows gives up after a bounded
// run of missing articles instead of walking 2^31 numbers.
TEST(CoreFaults, XhdrAnsweredWithoutABlockFallsBackToABoundedHeadWalk) {
    FakeNntp server;
    server.on({.prefix = "GROUP g", .reply = "211 2 1 2147483647 g\r\n"});
    server.on({.prefix = "XHDR", .reply = "381 what now\r\n"});
    server.on({.prefix = "HEAD", .reply = "423 no such article\r\n"});
    server.on({.prefix = "HEAD 2147483647",
               .reply = FakeNntp::block("221 2147483647 <a@b>", {"Subject: the last"})});
    e2e::TempDir etc;
    etc.write("news.grp", "g\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "2147483647 the last", 20000)) << t.screen();
    EXPECT_LT(server.commands(1).size(), 1100u);
    EXPECT_EQ(s.quit(), 0);
}

// A group listed twice is one subscription; the heap-use-after-free of
// deleting through the subscriptions screen had two slots share a name.
TEST(CoreFaults, AGroupListedTwiceIsOneSubscription) {
    FakeNntp server;
    serveGroup(server, "211 2 1 2 g", {"1 one", "2 two"});
    server.on({.prefix = "GROUP h", .reply = "211 1 1 1 h\r\n"});
    e2e::TempDir etc;
    etc.write("news.grp", "g 1 1\nh\ng 2 2\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus("h", 1, 1))) << t.screen();
    s.press(Key::F3);
    ASSERT_TRUE(s.show(0, " These are your subscriptions:")) << t.screen();
    EXPECT_EQ(t.row(3), "") << "one line a group";
    s.press(Key::Space);
    s.press(Key::F7);
    s.answer("Are you sure you want to delete all marked subscriptions (y/n)?", "y");
    s.press(Key::Esc);
    ASSERT_TRUE(s.show(0, e2e::headersStatus("h", 1, 1))) << t.screen();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "h\n");
}

// The all-groups list does not subscribe a group twice: it says so.
TEST(CoreFaults, MarkingAGroupSubscribedAlreadySaysSo) {
    FakeNntp server;
    serveGroup(server, "211 1 1 1 g", {"1 one"});
    server.on({.prefix = "LIST", .reply = FakeNntp::block("215 groups", {"g 1 1 y", "h 1 1 y"})});
    e2e::TempDir etc;
    etc.write("news.grp", "g\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 one")) << t.screen();
    s.press(Key::F4);
    ASSERT_TRUE(s.show(1, " g")) << t.screen();
    s.press(Key::Space);
    ASSERT_TRUE(s.showText("You are subscribed to g already. Press a key.")) << t.screen();
    s.press(Key::Down);
    EXPECT_EQ(t.row(1), " g") << "not marked";
    s.press(Key::F3);
    ASSERT_TRUE(s.show(1, "1 one")) << t.screen();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g\n");
}

// A subscribed group the server does not carry is said so, at start and
// on the subscriptions screen, not shown as loaded with no messages.
TEST(CoreFaults, ASubscribedGroupTheServerLacksIsSaidSo) {
    FakeNntp server;
    serveGroup(server, "211 1 1 1 g", {"1 one"});
    server.on({.prefix = "GROUP gone", .reply = "411 No such group gone\r\n"});
    e2e::TempDir etc;
    etc.write("news.grp", "gone\ng\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 one")) << t.screen();
    s.press(Key::F3);
    ASSERT_TRUE(s.show(0, " These are your subscriptions:")) << t.screen();
    EXPECT_EQ(t.row(1), std::string("gone") + std::string(46, ' ') + "Not on the news server");
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
    EXPECT_NE(t.output().find("The news server does not carry gone"), std::string::npos);
}

// Server text reaches the plain terminal through the same filter as the
// screen: a greeting cannot retitle the user's terminal.
TEST(CoreFaults, ServerTextOutsideTheScreenIsFiltered) {
    FakeNntp server;
    server.setGreeting("200 hello \x1b]0;pwned\x07 there", 1);
    serveGroup(server, "211 1 1 1 g", {"1 one"});
    e2e::TempDir etc;
    etc.write("news.grp", "g\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 one")) << t.screen();
    EXPECT_EQ(t.output().find("\x1b]0;pwned"), std::string::npos);
    EXPECT_EQ(s.quit(), 0);
}

// An article longer than the viewer's lines says where it is cut instead
// of ending as if whole, and a copy of it has every line.
TEST(CoreFaults, AnArticleOverTheLineLimitSaysItIsCutAndIsCopiedWhole) {
    FakeNntp server;
    serveGroup(server, "211 1 1 1 g", {"1 long"});
    const int bodyLines = 16500;
    std::vector<std::string> lines = {"Subject: long", "Message-ID: <long@fake>", ""};
    for (int n = 1; n <= bodyLines; ++n)
        lines.push_back("body line " + std::to_string(n));
    server.on({.prefix = "ARTICLE", .reply = FakeNntp::block("220 1 <long@fake>", lines)});
    e2e::TempDir etc;
    etc.write("news.grp", "g\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 long")) << t.screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("body line 1")) << t.screen();
    s.press(Key::End);
    ASSERT_TRUE(s.showText("[The article goes on past 16000 lines; the rest is not shown.]"))
        << t.screen();
    s.press(Key::F4);
    ASSERT_TRUE(s.showText("News added to file")) << t.screen();
    std::string saved = etc.read("useful.new");
    EXPECT_NE(saved.find("body line " + std::to_string(bodyLines) + "\r\n"), std::string::npos)
        << "the copy is whole";
    EXPECT_EQ(saved.find("the rest is not shown"), std::string::npos);
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

} // namespace
