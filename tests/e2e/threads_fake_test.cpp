// The thread view against a server without an overview: the subjects alone
// make the threads, drawn with box lines, or ASCII outside UTF-8; and the
// same-subject list and the sort from the thread view.
#include <gtest/gtest.h>

#include "e2e/session.h"
#include "support/fake_nntp.h"

using testsupport::FakeNntp;
using testsupport::Key;

namespace {

void type(e2e::Session& s, const char* key) {
    s.term().send(key);
    s.term().settle();
}

class ThreadsFake : public ::testing::Test {
  protected:
    void SetUp() override {
        server.on({.prefix = "GROUP", .reply = "211 7 1 7 g.threads\r\n"});
        server.on({.prefix = "XHDR",
                   .reply = FakeNntp::block("221 subjects",
                                            {"1 Spouts", "2 Lids", "3 Re: Spouts", "4 Re: Lids",
                                             "5 RE: Re: Spouts", "6 Aw: Lids", "7 Handles"})});
        etc.write("news.grp", "g.threads\n");
    }
    std::vector<std::string> rows(int from, int to) {
        std::vector<std::string> out;
        for (int r = from; r <= to; ++r)
            out.push_back(session->term().row(r));
        return out;
    }
    void start(testsupport::Terminal::Env env = {}) {
        session = std::make_unique<e2e::Session>(
            etc, std::vector<std::string>{server.address(), "-n"}, env);
        ASSERT_TRUE(session->show(7, "7 Handles")) << session->term().screen();
    }
    FakeNntp server;
    e2e::TempDir etc;
    std::unique_ptr<e2e::Session> session;
};

TEST_F(ThreadsFake, SubjectsMakeTheThreadsWithoutAnOverview) {
    start();
    auto& s = *session;
    type(s, "t");
    EXPECT_EQ(rows(1, 8),
              (std::vector<std::string>{"1 Spouts", "3 ├─Re: Spouts", "5 └─RE: Re: Spouts",
                                        "2 Lids", "4 ├─Re: Lids", "6 └─Aw: Lids", "7 Handles", ""}))
        << s.term().screen();
    EXPECT_EQ(etc.read("news.opt"), "threads on\n");
    // F9 from the thread view: the articles of the subject, its reply
    // prefixes aside as the threads take them, then back to the tree.
    s.press(Key::Down, 3);
    s.press(Key::F9);
    EXPECT_EQ(rows(1, 4), (std::vector<std::string>{"2 Lids", "4 Re: Lids", "6 Aw: Lids", ""}))
        << s.term().screen();
    s.press(Key::Esc);
    EXPECT_EQ(s.term().row(4), "2 Lids");
    EXPECT_EQ(s.term().row(0), e2e::headersStatus("g.threads", 7, 4)) << "the bar where it was";
    // Sorted, whole threads move by their first subject.
    s.press(Key::ShiftF10);
    EXPECT_EQ(rows(1, 7),
              (std::vector<std::string>{"7 Handles", "2 Lids", "4 ├─Re: Lids", "6 └─Aw: Lids",
                                        "1 Spouts", "3 ├─Re: Spouts", "5 └─RE: Re: Spouts"}))
        << s.term().screen();
    // Back to the plain list, which the sort leaves as it was.
    type(s, "t");
    EXPECT_EQ(s.term().row(1), "1 Spouts");
    EXPECT_EQ(etc.read("news.opt"), "threads off\n");
    EXPECT_EQ(s.quit(), 0);
}

// Del in the thread view takes the article out of the tree; its replies
// move up to where the builder puts them, and news.grp has it read.
TEST_F(ThreadsFake, DeleteInTheThreadViewRebuildsTheTree) {
    etc.write("news.opt", "threads on\n");
    start();
    auto& s = *session;
    s.press(Key::End);
    EXPECT_EQ(s.term().row(0), e2e::headersStatus("g.threads", 7, 7)) << s.term().screen();
    s.press(Key::Del);
    EXPECT_EQ(s.term().row(0), e2e::headersStatus("g.threads", 6, 6)) << s.term().screen();
    EXPECT_EQ(s.term().row(7), "");
    s.press(Key::Home);
    s.press(Key::Del);
    EXPECT_EQ(rows(1, 5), (std::vector<std::string>{"2 Lids", "4 ├─Re: Lids", "6 └─Aw: Lids",
                                                    "3 Re: Spouts", "5 └─RE: Re: Spouts"}))
        << "the orphans make a thread of their own, under the first of them";
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.threads 1 1 7 7\n");
}

TEST_F(ThreadsFake, TreeIsAsciiOutsideUtf8) {
    etc.write("news.opt", "threads on\n");
    session =
        std::make_unique<e2e::Session>(etc, std::vector<std::string>{server.address(), "-n"},
                                       testsupport::Terminal::Env{{"LANG", "C"}, {"LC_ALL", "C"}});
    auto& s = *session;
    ASSERT_TRUE(s.show(3, "5 \\-RE: Re: Spouts")) << s.term().screen();
    EXPECT_EQ(s.term().row(2), "3 +-Re: Spouts");
    EXPECT_EQ(s.quit(), 0);
}

// Read articles stay in the tree, marked; a thread read whole is skipped
// by the next-unread-thread key, which beeps at the end.
TEST_F(ThreadsFake, NextUnreadThreadSkipsReadThreadsAndBeepsAtTheEnd) {
    etc.write("news.grp", "g.threads 2 2 4 4 6 6\n");
    server.on({.prefix = "GROUP", .reply = "211 7 1 7 g.threads\r\n"});
    etc.write("news.opt", "threads on\n");
    session = std::make_unique<e2e::Session>(etc, std::vector<std::string>{server.address(), "-n"});
    auto& s = *session;
    ASSERT_TRUE(s.show(1, "1 Spouts")) << s.term().screen();
    EXPECT_EQ(rows(1, 4), (std::vector<std::string>{"1 Spouts", "3 ├─Re: Spouts",
                                                    "5 └─RE: Re: Spouts", "7 Handles"}))
        << "read articles are not listed at start";
    type(s, "N");
    EXPECT_EQ(s.term().row(0), e2e::headersStatus("g.threads", 4, 4)) << s.term().screen();
    type(s, "N");
    ASSERT_FALSE(s.beeps().empty());
    EXPECT_EQ(s.quit(), 0);
}

// An unread reply inside a collapsed thread is not passed over: Tab opens
// the thread and reads it, though the thread's first article is read.
TEST_F(ThreadsFake, TabReadsTheUnreadRepliesOfACollapsedThread) {
    server.on({.prefix = "ARTICLE", .dynamic = [](const std::string& command) {
                   std::string n = command.substr(command.find(' ') + 1);
                   return FakeNntp::block("220 " + n + " <" + n + "@x>",
                                          {"Subject: article " + n, "", "body of " + n});
               }});
    etc.write("news.opt", "threads on\n");
    start();
    auto& s = *session;
    s.press(Key::Enter);
    ASSERT_TRUE(s.showText("body of 1")) << s.term().screen();
    s.press(Key::Esc);
    ASSERT_TRUE(s.show(2, "3 ├─Re: Spouts")) << s.term().screen();
    type(s, "z");
    ASSERT_TRUE(s.show(2, "2 Lids")) << "the thread collapsed\n" << s.term().screen();
    EXPECT_NE(s.term().row(1).find("[2/3]"), std::string::npos) << s.term().row(1);
    s.term().send("\t");
    ASSERT_TRUE(s.showText("body of 3")) << "the reply hidden in the thread, not 2 Lids\n"
                                         << s.term().screen();
    s.press(Key::Esc);
    ASSERT_TRUE(s.show(3, "5 └─RE: Re: Spouts")) << "the thread is open\n" << s.term().screen();
    EXPECT_TRUE(s.term().row(2).ends_with("├─Re: Spouts")) << s.term().row(2);
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.threads 1 1 3 3\n");
}

} // namespace
