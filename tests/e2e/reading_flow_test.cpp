// Reading a group through against a real server: Space pages and goes on
// to the next unread article and the next group, Tab, and catching up.
#include <gtest/gtest.h>

#include "e2e/session.h"
#include "support/inn_server.h"

using testsupport::Article;
using testsupport::InnServer;
using testsupport::Key;

namespace {

// The stem and the number are repeated on each body line, so one line of text on screen tells
// group, article and position.
std::vector<Article> articles(const std::string& stem, int count, int bodyLines) {
    std::vector<Article> out;
    for (int i = 1; i <= count; ++i) {
        Article a{{{"Subject", stem + " " + std::to_string(i)}}, ""};
        for (int l = 1; l <= bodyLines; ++l)
            a.body += stem + " " + std::to_string(i) + " line " + std::to_string(l) + "\n";
        out.push_back(a);
    }
    return out;
}

class ReadingFlow : public ::testing::Test {
  protected:
    // Alpha's 30 lines need more than one screen and Beta's 3 fit on one, which decides how many
    // Spaces an article takes. The session starts last because it reads news.grp and the posted
    // articles. If the final ASSERT fails, the test body is not run.
    void SetUp() override {
        first = testsupport::uniqueGroupName("flowa");
        second = testsupport::uniqueGroupName("flowb");
        InnServer& inn = InnServer::shared();
        inn.createGroup(first);
        inn.createGroup(second);
        inn.postMany(first, articles("Alpha", 2, 30));
        inn.postMany(second, articles("Beta", 2, 3));
        etc.write("news.grp", first + "\n" + second + "\n");
        session = std::make_unique<e2e::Session>(
            etc, std::vector<std::string>{InnServer::shared().address(), "-n"});
        ASSERT_TRUE(session->show(2, "2 Alpha 2")) << session->term().screen();
    }
    // For plain characters, which have no Key here; it waits for the screen to settle so that the
    // next check sees the result.
    void type(const char* keys) {
        session->term().send(keys);
        session->term().settle(200);
    }
    // 7 is the length of " Group ", so the status line is cut right after the name and its
    // counters do not matter.
    std::string group(const std::string& name) {
        return session->term().row(0).substr(0, 7 + name.size());
    }
    std::string first, second;
    e2e::TempDir etc;
    // Declared after etc and so destroyed before it: the session ends while its directory still
    // exists.
    std::unique_ptr<e2e::Session> session;
};

TEST_F(ReadingFlow, SpacePagesThenReadsOnThroughBothGroups) {
    auto& s = *session;
    auto& t = s.term();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Alpha 1 line 1")) << t.screen();
    s.press(Key::Space);
    EXPECT_TRUE(s.showText("Alpha 1 line 30")) << "the first Space pages: " << t.screen();
    EXPECT_EQ(t.screen().find("Alpha 2 line 1"), std::string::npos);
    s.press(Key::Space);
    ASSERT_TRUE(s.showText("Alpha 2 line 1")) << "the next unread article: " << t.screen();
    // The first of the two pages to the end of Alpha 2, the second leaves the group. Beta 1 fits
    // on one screen, so a single Space is enough there.
    s.press(Key::Space, 2);
    ASSERT_TRUE(s.showText("Beta 1 line 1")) << "the next group's first: " << t.screen();
    EXPECT_EQ(group(second), " Group " + second);
    s.press(Key::Space);
    ASSERT_TRUE(s.showText("Beta 2 line 1")) << t.screen();
    s.press(Key::Space);
    // With nothing unread left, Space returns to the list, where both entries carry the read mark.
    ASSERT_TRUE(s.showText("No more unread articles")) << t.screen();
    EXPECT_EQ(t.row(1), "1■Beta 1");
    EXPECT_EQ(t.row(2), "2■Beta 2");
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), first + " 1 2\n" + second + " 1 2\n");
}

TEST_F(ReadingFlow, TabOpensTheNextUnreadFromTheListAndTheViewer) {
    auto& s = *session;
    auto& t = s.term();
    // The bar is moved to Alpha 2 to show that Tab begins with the entry under it and does not
    // skip to the one after.
    s.press(Key::Down);
    type("\t");
    ASSERT_TRUE(s.showText("Alpha 2 line 1")) << "the unread one under the bar: " << t.screen();
    // Alpha 1 is still unread, yet Tab goes on to the next group: the search runs forward from the
    // current article and does not turn back.
    type("\t");
    ASSERT_TRUE(s.showText("Beta 1 line 1")) << "then the next group's: " << t.screen();
    s.press(Key::Esc);
    EXPECT_EQ(t.row(1), "1■Beta 1");
    EXPECT_EQ(group(second), " Group " + second);
    s.press(Key::F7);
    ASSERT_TRUE(s.show(1, "1 Alpha 1")) << t.screen();
    type("\t");
    ASSERT_TRUE(s.showText("Alpha 1 line 1")) << "Alpha 1 is still unread: " << t.screen();
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
    // Beta 2 was never opened, so the second group's range ends at 1.
    EXPECT_EQ(etc.read("news.grp"), first + " 1 2\n" + second + " 1 1\n");
}

TEST_F(ReadingFlow, CatchUpAsksThenMarksTheGroupAndShowsTheNext) {
    auto& s = *session;
    auto& t = s.term();
    type("c");
    ASSERT_TRUE(s.showText("Mark every article of " + first + " as read (y/n) ?")) << t.screen();
    type("n");
    // The blank after the number, in place of the square, shows that the article is still unread.
    ASSERT_TRUE(s.show(1, "1 Alpha 1")) << "no marks after n: " << t.screen();
    type("c");
    type("y");
    ASSERT_TRUE(s.show(1, "1 Beta 1")) << t.screen();
    EXPECT_EQ(group(second), " Group " + second);
    EXPECT_EQ(s.quit(), 0);
    // The first group is marked 1 2 though none of its articles was opened. The second was merely
    // listed and gets no range.
    EXPECT_EQ(etc.read("news.grp"), first + " 1 2\n" + second + "\n");
}

} // namespace
