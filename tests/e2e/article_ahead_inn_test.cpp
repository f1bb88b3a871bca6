// Reading through groups of a real server across a delaying relay, with the
// next article asked for while one is read: every article shown is the one
// asked for (its number, subject and body), in the group left midway and in
// the next.
#include <gtest/gtest.h>

#include "e2e/session.h"
#include "support/inn_server.h"
#include "support/latency_proxy.h"

using testsupport::Article;
using testsupport::InnServer;
using testsupport::Key;
using testsupport::LatencyProxy;

namespace {

std::vector<Article> articles(const std::string& stem, int count) {
    std::vector<Article> out;
    for (int i = 1; i <= count; ++i) {
        std::string name = stem + " " + std::to_string(i);
        out.push_back(
            {{{"Subject", name}}, "first line of " + name + "\nlast line of " + name + "\n"});
    }
    return out;
}

class ArticleAheadInn : public ::testing::Test {
  protected:
    void SetUp() override {
        first = testsupport::uniqueGroupName("aheada");
        second = testsupport::uniqueGroupName("aheadb");
        InnServer& inn = InnServer::shared();
        inn.createGroup(first);
        inn.createGroup(second);
        inn.postMany(first, articles("Alpha", 4));
        inn.postMany(second, articles("Beta", 3));
        etc.write("news.grp", first + "\n" + second + "\n");
        proxy = std::make_unique<LatencyProxy>(inn.port(), 10);
        session =
            std::make_unique<e2e::Session>(etc, std::vector<std::string>{proxy->address(), "-n"});
        ASSERT_TRUE(session->show(4, "4 Alpha 4")) << session->term().screen();
    }
    // The viewer shows article n of the stem: its number, subject and body.
    void expectShown(const std::string& stem, int n) {
        auto& t = session->term();
        std::string name = stem + " " + std::to_string(n);
        ASSERT_TRUE(session->showText("last line of " + name)) << t.screen();
        EXPECT_NE(t.row(0).find(" msg=" + std::to_string(n) + " "), std::string::npos) << t.row(0);
        EXPECT_NE(t.screen().find("Subject: " + name), std::string::npos) << t.screen();
        EXPECT_NE(t.screen().find("first line of " + name), std::string::npos) << t.screen();
    }
    std::string first, second;
    e2e::TempDir etc;
    std::unique_ptr<LatencyProxy> proxy;
    std::unique_ptr<e2e::Session> session;
};

TEST_F(ArticleAheadInn, F8AndSpaceReadOnLeavingTheGroupMidwayAndTheNextGroupsArticlesAreRight) {
    auto& s = *session;
    s.press(Key::F2);
    expectShown("Alpha", 1);
    s.press(Key::F8);
    expectShown("Alpha", 2);
    // At the article's end Space goes on to the next unread one.
    s.press(Key::Space);
    expectShown("Alpha", 3);
    s.press(Key::Esc);
    s.press(Key::F8);
    ASSERT_TRUE(s.show(1, "1 Beta 1")) << s.term().screen();
    s.press(Key::F2);
    expectShown("Beta", 1);
    s.press(Key::F8);
    expectShown("Beta", 2);
    s.press(Key::F8);
    expectShown("Beta", 3);
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), first + " 1 3\n" + second + " 1 3\n")
        << "Alpha 4 was asked for ahead, never shown";
}

} // namespace
