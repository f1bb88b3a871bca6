// Cancelling an article from the viewer (F10): the user's own article goes
// from a real server; anything else is left alone.
#include <gtest/gtest.h>

#include "e2e/compose_support.h"
#include "support/fake_nntp.h"

using testsupport::FakeNntp;
using testsupport::InnServer;
using testsupport::Key;

namespace {

class CancelInn : public ::testing::Test {
  protected:
    void SetUp() override {
        group = testsupport::uniqueGroupName("cancel");
        inn.createGroup(group);
        etc.write("news.grp", group + "\n");
    }

    // Opens the group's only article and answers y to the question.
    void cancelFirst(e2e::Session& s, const std::string& bodyText) {
        ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 1, 1))) << s.term().screen();
        s.press(Key::F2);
        ASSERT_TRUE(s.showText(bodyText)) << s.term().screen();
        s.press(Key::F10);
        ASSERT_TRUE(s.showText("Cancel ? Are you sure (y/n) ?")) << s.term().screen();
        s.term().send("y");
        ASSERT_TRUE(s.showText("Press any key to continue.")) << s.term().screen();
    }

    InnServer& inn = InnServer::shared();
    std::string group;
    e2e::TempDir etc;
};

TEST_F(CancelInn, TheUsersOwnArticleIsGoneAfterF10Yes) {
    std::string id = inn.post(group, {{{"Subject", "Regrettable"},
                                       {"From", "Tester <Tester@Velk.Test>"},
                                       {"Distribution", "velk"}},
                                      "Posted in haste\n"});
    long cancels = e2e::highWater(inn, "control.cancel");
    e2e::Session s(etc, {inn.address(), "-n"}, {{"VELKUSER", "tester@velk.test"}});
    cancelFirst(s, "Posted in haste");
    std::string screen = s.term().screen();
    EXPECT_NE(screen.find("Sending cancellation...Please be patient"), std::string::npos);
    EXPECT_NE(screen.find("Cancellation sent ok."), std::string::npos) << screen;
    s.term().send(" ");
    ASSERT_TRUE(s.showText("Posted in haste")) << "the page is shown again";
    EXPECT_EQ(inn.articleById(id), "") << "the server removed the article";
    EXPECT_EQ(e2e::highWater(inn, "control.cancel"), cancels + 1);
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(CancelInn, AnArticleOfSomeoneElseIsNotTouched) {
    std::string id = inn.post(
        group, {{{"Subject", "Not yours"}, {"From", "Other <stranger@velk.test>"}}, "Keep me\n"});
    long cancels = e2e::highWater(inn, "control.cancel");
    // An address that is part of the author's must not pass for it.
    e2e::Session s(etc, {inn.address(), "-n"}, {{"VELKUSER", "ranger@velk.test"}});
    cancelFirst(s, "Keep me");
    EXPECT_NE(s.term().screen().find("This article is not yours"), std::string::npos)
        << s.term().screen();
    EXPECT_EQ(s.term().screen().find("Sending cancellation"), std::string::npos);
    s.term().send(" ");
    ASSERT_TRUE(s.showText("Keep me"));
    EXPECT_NE(inn.articleById(id), "");
    EXPECT_EQ(e2e::highWater(inn, "control.cancel"), cancels) << "nothing was sent";
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(CancelInn, AnsweringNoSendsNothing) {
    std::string id =
        inn.post(group, {{{"Subject", "Mine"}, {"From", "tester@velk.test"}}, "Still here\n"});
    e2e::Session s(etc, {inn.address(), "-n"}, {{"VELKUSER", "tester@velk.test"}});
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 1, 1))) << s.term().screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Still here")) << s.term().screen();
    s.press(Key::F10);
    ASSERT_TRUE(s.showText("Cancel ? Are you sure (y/n) ?")) << s.term().screen();
    s.term().send("n");
    ASSERT_TRUE(s.showText("Still here")) << s.term().screen();
    EXPECT_NE(inn.articleById(id), "");
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

TEST(CancelFake, AnArticleWithoutPathCannotBeCancelledAndNothingIsSent) {
    FakeNntp server;
    server.on({.prefix = "GROUP g.nopath", .reply = "211 1 1 1 g.nopath\r\n"});
    server.on(
        {.prefix = "XHDR subject 1-1", .reply = FakeNntp::block("221 subjects", {"1 Pathless"})});
    server.on({.prefix = "ARTICLE 1",
               .reply = FakeNntp::block("220 1 <np@fake>",
                                        {"From: tester@velk.test", "Newsgroups: g.nopath",
                                         "Subject: Pathless", "Message-ID: <np@fake>", "",
                                         "No path here"})});
    e2e::TempDir etc;
    etc.write("news.grp", "g.nopath\n");
    e2e::Session s(etc, {server.address(), "-n"}, {{"VELKUSER", "tester@velk.test"}});
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.nopath", 1, 1))) << s.term().screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("No path here")) << s.term().screen();
    s.press(Key::F10);
    ASSERT_TRUE(s.showText("Cancel ? Are you sure (y/n) ?")) << s.term().screen();
    s.term().send("y");
    ASSERT_TRUE(s.showText("Press any key to continue.")) << s.term().screen();
    EXPECT_NE(s.term().screen().find("PATH: line not found"), std::string::npos);
    s.term().send(" ");
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
    std::vector<std::string> sent = server.commands(0);
    EXPECT_EQ(std::find(sent.begin(), sent.end(), "POST"), sent.end());
}

TEST(CancelFake, TheControlMessageHasASubjectAndABodyForTheServerToTakeIt) {
    FakeNntp server;
    server.on({.prefix = "GROUP g.bare", .reply = "211 1 1 1 g.bare\r\n"});
    server.on({.prefix = "XHDR subject 1-1", .reply = FakeNntp::block("221 subjects", {"1 x"})});
    server.on({.prefix = "ARTICLE 1",
               .reply = FakeNntp::block("220 1 <b@fake>",
                                        {"Path: fake!not-for-mail", "From: Me <me@velk.test>",
                                         "Newsgroups: g.bare", "Message-ID: junk <b@fake> (c)", "",
                                         "Bare article"})});
    server.on({.prefix = "POST", .reply = "340 go\r\n", .dataReply = "240 ok\r\n"});
    e2e::TempDir etc;
    etc.write("news.grp", "g.bare\n");
    e2e::Session s(etc, {server.address(), "-n"}, {{"VELKUSER", "me@velk.test"}});
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.bare", 1, 1))) << s.term().screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Bare article")) << s.term().screen();
    s.press(Key::F10);
    ASSERT_TRUE(s.showText("Cancel ? Are you sure (y/n) ?")) << s.term().screen();
    s.term().send("y");
    ASSERT_TRUE(s.showText("Cancellation sent ok.")) << s.term().screen();
    ASSERT_EQ(server.articles(0).size(), 1u);
    EXPECT_EQ(server.articles(0)[0], "Newsgroups: g.bare\r\nFrom: Me <me@velk.test>\r\n"
                                     "Subject: cmsg cancel <b@fake>\r\n"
                                     "Control: cancel <b@fake>\r\n\r\n"
                                     "Article cancelled by its author.\r\n");
    s.term().send(" ");
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

} // namespace
