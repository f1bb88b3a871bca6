// Articles that another client posts while velk runs show when their group
// is entered again, without F5; a group whose list was empty at start (all
// read) is entered once it has new articles.
#include <gtest/gtest.h>

#include "e2e/session.h"
#include "support/inn_server.h"

using testsupport::Article;
using testsupport::InnServer;
using testsupport::Key;

namespace {

class NewArticles : public ::testing::Test {
  protected:
    void SetUp() override {
        busy = testsupport::uniqueGroupName("newa");
        other = testsupport::uniqueGroupName("newb");
        InnServer& inn = InnServer::shared();
        inn.createGroup(busy);
        inn.createGroup(other);
        inn.post(busy, {{{"Subject", "There at start"}}, "old text\n"});
        inn.post(other, {{{"Subject", "Read before"}}, "read text\n"});
        etc.write("news.grp", busy + "\n" + other + " 1 1\n");
        session = std::make_unique<e2e::Session>(
            etc, std::vector<std::string>{InnServer::shared().address(), "-n"});
        ASSERT_TRUE(session->show(1, "1 There at start")) << session->term().screen();
    }
    // Posted by a plain reader connection, as another newsreader would.
    void postElsewhere(const std::string& group, const std::string& subject) {
        std::string replies = InnServer::shared().ask(
            {"POST", "From: Other <other@velk.test>", "Newsgroups: " + group, "Subject: " + subject,
             "", "text of " + subject, "."});
        ASSERT_NE(replies.find("\n240 "), std::string::npos) << replies;
    }
    std::string busy, other;
    e2e::TempDir etc;
    std::unique_ptr<e2e::Session> session;
};

TEST_F(NewArticles, ShowWhenTheirGroupIsEnteredAgain) {
    auto& s = *session;
    auto& t = s.term();
    s.press(Key::F8);
    EXPECT_EQ(t.row(0).substr(0, 7 + busy.size()), " Group " + busy)
        << "nothing to enter yet: " << t.screen();
    postElsewhere(other, "Late in the other group");
    postElsewhere(busy, "Late in the busy one");
    s.press(Key::F8);
    ASSERT_TRUE(s.show(1, "2 Late in the other group"))
        << "the group read at start: " << t.screen();
    s.press(Key::F7);
    ASSERT_TRUE(s.show(2, "2 Late in the busy one")) << t.screen();
    EXPECT_EQ(t.row(1), "1 There at start");
    EXPECT_EQ(t.row(3), "") << "each article once";
    s.press(Key::F8);
    s.press(Key::F7);
    ASSERT_TRUE(s.show(2, "2 Late in the busy one")) << t.screen();
    EXPECT_EQ(t.row(3), "") << "asked again, nothing added twice";
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(NewArticles, SpaceAndTabGoOnToAGroupEmptyAtStart) {
    auto& s = *session;
    auto& t = s.term();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("old text")) << t.screen();
    postElsewhere(other, "First of the other group");
    s.press(Key::Space);
    ASSERT_TRUE(s.showText("text of First of the other group")) << t.screen();
    s.press(Key::Esc);
    postElsewhere(other, "Second of the other group");
    postElsewhere(busy, "Late in the busy one");
    t.send("\t");
    ASSERT_TRUE(s.showText("text of Late in the busy one"))
        << "Tab from a group read through: " << t.screen();
    s.press(Key::Esc);
    EXPECT_EQ(t.row(0).substr(0, 7 + busy.size()), " Group " + busy);
    t.send("\t");
    ASSERT_TRUE(s.showText("text of Second of the other group")) << t.screen();
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), busy + " 1 2\n" + other + " 1 3\n");
}

} // namespace
