// A large article that comes slowly: its first page shows while the rest
// is still on its way, and giving it up then leaves it unread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "e2e/session.h"
#include "support/fake_nntp.h"

using testsupport::FakeNntp;
using testsupport::Key;

namespace {

constexpr int bodyLines = 3000;
constexpr int pauseMs = 4000;

std::string numbered(int n) {
    char line[80];
    std::snprintf(line, sizeof line, "Line %05d of the slow article, with words after it", n);
    return line;
}

class SlowArticle : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<std::string> lines = {"From: Slow <slow@velk.test>", "Subject: Slow one",
                                          "Message-ID: <slow@fake>", ""};
        for (int n = 1; n <= bodyLines; ++n)
            lines.push_back(numbered(n));
        std::string reply = FakeNntp::block("220 1 <slow@fake>", lines);
        // The first third comes at once, the rest after a pause.
        server.on({.prefix = "GROUP g.slow", .reply = "211 1 1 1 g.slow\r\n"});
        server.on({.prefix = "XHDR", .reply = FakeNntp::block("221 s", {"1 Slow one"})});
        server.on({.prefix = "ARTICLE",
                   .reply = reply,
                   .splitAt = {reply.size() / 3},
                   .splitDelayMs = pauseMs});
        etc.write("news.grp", "g.slow\n");
        session =
            std::make_unique<e2e::Session>(etc, std::vector<std::string>{server.address(), "-n"});
        ASSERT_TRUE(session->show(1, "1 Slow one")) << session->term().screen();
    }
    FakeNntp server;
    e2e::TempDir etc;
    std::unique_ptr<e2e::Session> session;
};

TEST_F(SlowArticle, FirstPageShowsWhileTheRestComes) {
    auto& s = *session;
    auto& t = s.term();
    auto asked = std::chrono::steady_clock::now();
    t.send("\r");
    ASSERT_TRUE(s.showText(numbered(1), pauseMs / 2)) << "before the pause ends: " << t.screen();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(pauseMs));
    ASSERT_TRUE(s.show(0, e2e::viewerStatus("g.slow", 1, 0, 1).substr(0, 30), pauseMs * 2))
        << "the viewer once the whole article is in: " << t.screen();
    s.press(Key::End);
    ASSERT_TRUE(s.showText(numbered(bodyLines))) << t.screen();
    s.press(Key::Esc);
    ASSERT_TRUE(s.show(1, "1■Slow one")) << t.screen();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.slow 1 1\n");
}

TEST_F(SlowArticle, GivenUpWhileTheRestComesIsNotRead) {
    auto& s = *session;
    auto& t = s.term();
    t.send("\r");
    ASSERT_TRUE(s.showText(numbered(1), pauseMs / 2)) << t.screen();
    t.send("\x1b");
    ASSERT_TRUE(s.show(1, "1 Slow one", pauseMs / 2)) << "back to the list, unread: " << t.screen();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.slow\n");
}

} // namespace
