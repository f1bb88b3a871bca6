// A large article that comes slowly: its first page shows while the rest
// is still on its way, as the finished viewer shows it, the keys that need
// only what has come work meanwhile, and giving it up then leaves it
// unread.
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

// The rows below the status line, and the status line without its line
// count, which is only known once the whole article is in.
struct Page {
    std::string status;
    std::vector<std::string> rows;
    bool operator==(const Page&) const = default;
};

Page pageOf(testsupport::Terminal& t) {
    Page p{t.row(0), {}};
    size_t count = p.status.find("lines=");
    if (count != std::string::npos) {
        count += 6;
        size_t end = p.status.find_first_not_of("0123456789 ", count);
        p.status.replace(count, end == std::string::npos ? end : end - count, "? ");
    }
    for (int r = 1; r < t.rows(); ++r)
        p.rows.push_back(t.row(r));
    return p;
}

std::string shown(const Page& p) {
    std::string text = p.status + "\n";
    for (const std::string& row : p.rows)
        text += row + "\n";
    return text;
}

void PrintTo(const Page& p, std::ostream* os) {
    *os << "\n" << shown(p);
}

// From, Subject, the blank line, the body and the bottom rule.
constexpr int wholeRows = 3 + bodyLines + 1;

class SlowArticle : public ::testing::Test {
  protected:
    // The first third comes at once, the rest after a pause.
    virtual std::vector<size_t> cuts(size_t size) const { return {size / 3}; }
    void SetUp() override {
        std::vector<std::string> lines = {"From: Slow <slow@velk.test>", "Subject: Slow one",
                                          "Message-ID: <slow@fake>", ""};
        for (int n = 1; n <= bodyLines; ++n)
            lines.push_back(numbered(n));
        std::string reply = FakeNntp::block("220 1 <slow@fake>", lines);
        server.on({.prefix = "GROUP g.slow", .reply = "211 1 1 1 g.slow\r\n"});
        server.on({.prefix = "XHDR", .reply = FakeNntp::block("221 s", {"1 Slow one"})});
        server.on({.prefix = "ARTICLE",
                   .reply = reply,
                   .splitAt = cuts(reply.size()),
                   .splitDelayMs = pauseMs});
        etc.write("news.grp", "g.slow\n");
        session =
            std::make_unique<e2e::Session>(etc, std::vector<std::string>{server.address(), "-n"});
        ASSERT_TRUE(session->show(1, "1 Slow one")) << session->term().screen();
    }
    bool showsWhole() {
        return session->show(0, e2e::viewerStatus("g.slow", 1, wholeRows, 1).substr(0, 64),
                             pauseMs * 2);
    }
    bool beforeThePauseEnds() const {
        return std::chrono::steady_clock::now() - opened < std::chrono::milliseconds(pauseMs);
    }
    void open() {
        opened = std::chrono::steady_clock::now();
        session->term().send("\r");
        ASSERT_TRUE(
            session->show(0, e2e::viewerStatus("g.slow", 1, 0, 1).substr(0, 47), pauseMs / 2))
            << "the viewer's status line: " << session->term().screen();
        ASSERT_TRUE(session->showText(numbered(1), pauseMs / 2)) << session->term().screen();
    }
    std::chrono::steady_clock::time_point opened;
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

TEST_F(SlowArticle, FirstPageWhileTheRestComesIsTheFinishedFirstPage) {
    auto& s = *session;
    auto& t = s.term();
    open();
    t.settle();
    Page early = pageOf(t);
    ASSERT_TRUE(beforeThePauseEnds()) << "the early page came too late to be compared";
    EXPECT_NE(t.row(0).find("lines="), std::string::npos) << t.screen();
    EXPECT_EQ(t.row(23).rfind("F1=HLP F2=REPLY F3=QUIT", 0), 0u) << "the key line: " << t.screen();
    ASSERT_TRUE(showsWhole()) << t.screen();
    Page whole = pageOf(t);
    EXPECT_EQ(early, whole);
    s.press(Key::Esc);
    ASSERT_TRUE(s.show(1, "1■Slow one")) << t.screen();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.slow 1 1\n");
}

// Paging within what has come needs no more of it; a command that needs
// the whole article (F4 saves it) waits for the rest and then has it all.
TEST_F(SlowArticle, PagesWhileTheRestComesAndSavesOnlyTheWholeArticle) {
    auto& s = *session;
    auto& t = s.term();
    open();
    // The first page holds From, Subject, the blank line and 19 body lines.
    s.press(Key::PgDn);
    EXPECT_EQ(t.row(1), numbered(20)) << t.screen();
    s.press(Key::Space);
    EXPECT_EQ(t.row(1), numbered(42)) << t.screen();
    s.press(Key::PgUp);
    EXPECT_EQ(t.row(1), numbered(20)) << t.screen();
    EXPECT_TRUE(beforeThePauseEnds()) << "the keys waited for the rest";
    EXPECT_NE(t.row(0).find("lines="), std::string::npos) << t.screen();

    s.press(Key::F4);
    ASSERT_TRUE(s.showText("News added to file", pauseMs * 2)) << t.screen();
    EXPECT_FALSE(beforeThePauseEnds()) << "saved before the rest came";
    std::string saved = etc.read("useful.new");
    EXPECT_NE(saved.find(numbered(bodyLines)), std::string::npos) << "the whole article";
    EXPECT_EQ(t.row(1), numbered(20)) << "the page stays: " << t.screen();
    s.press(Key::Esc);
    ASSERT_TRUE(s.show(1, "1■Slow one")) << t.screen();
    EXPECT_EQ(s.quit(), 0);
}

// F3 leaves as Esc does: before the rest has come the article was not
// read, even after paging in it.
TEST_F(SlowArticle, LeftWithF3WhileTheRestComesIsNotRead) {
    auto& s = *session;
    auto& t = s.term();
    open();
    s.press(Key::PgDn);
    s.press(Key::F3);
    ASSERT_TRUE(s.show(1, "1 Slow one", pauseMs / 2)) << "back to the list, unread: " << t.screen();
    EXPECT_TRUE(beforeThePauseEnds());
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.slow\n");
}

// The rest comes in two steps, a pause before each.
class SlowArticleInSteps : public SlowArticle {
  protected:
    std::vector<size_t> cuts(size_t size) const override { return {size / 3, 2 * size / 3}; }
};

// Paging on past what has come waits for the next rows only, not for the
// whole article.
TEST_F(SlowArticleInSteps, PagingPastWhatHasComeGoesOnAsSoonAsMoreComes) {
    auto& s = *session;
    auto& t = s.term();
    open();
    // 50 pages of 22 rows: line 1098 on top, which the second step brings.
    t.press(Key::PgDn, 50);
    ASSERT_TRUE(s.show(1, numbered(50 * 22 - 2), pauseMs * 3 / 2)) << t.screen();
    EXPECT_LT(std::chrono::steady_clock::now() - opened, std::chrono::milliseconds(2 * pauseMs))
        << "it waited for the whole article";
    EXPECT_NE(t.row(0).rfind(e2e::viewerStatus("g.slow", 1, wholeRows, 1).substr(0, 64), 0), 0u)
        << "the lines so far: " << t.screen();
    t.press(Key::Esc);
    ASSERT_TRUE(s.show(1, "1 Slow one", pauseMs / 2)) << "back to the list, unread: " << t.screen();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.slow\n");
}

} // namespace
