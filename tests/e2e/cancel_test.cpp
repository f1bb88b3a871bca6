// Cancelling an article from the viewer (F10): the user's own article goes
// from a real server; anything else is left alone.
#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>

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

// velk's posts carry a Cancel-Lock: a cancel without the key is not
// carried out, velk's own cancel is; a superseding article replaces it.
class LockedInn : public CancelInn {
  protected:
    void SetUp() override {
        CancelInn::SetUp();
        inn.post(group, {{{"Subject", "Welcome"}}, "Hello\n"});
    }

    testsupport::Terminal::Env env(const e2e::FakeEditor& editor) const {
        return {{"VELKEDITOR", editor.command()},      {"VELKUSER", "Tester <tester@velk.test>"},
                {"VELKDISTRIBUTION", "velk"},          {"VELKSIGNATURE", testsupport::kUnset},
                {"ORGANIZATION", testsupport::kUnset}, {"TMPDIR", tmp.path()}};
    }

    // Posts from the headers screen of the empty group; the new article's
    // Message-ID.
    std::string postLocked(e2e::Session& s, const std::string& subject) {
        auto& t = s.term();
        EXPECT_TRUE(s.show(0, e2e::headersStatus(group, 1, 1))) << t.screen();
        s.press(Key::F6);
        EXPECT_TRUE(s.showText("Enter subject      -->")) << t.screen();
        t.send(subject + "\r");
        EXPECT_TRUE(s.showText("Continue with POST (y/n) ?")) << t.screen();
        t.send("y");
        EXPECT_TRUE(s.showText("posted ok. Press a key.")) << t.screen();
        t.send(" ");
        e2e::SplitArticle a = e2e::splitArticle(e2e::articleByNumber(inn, group, 2));
        EXPECT_EQ(e2e::headerOf(a.headers, "Cancel-Lock").rfind("sha256:", 0), 0u) << a.headers;
        return e2e::headerOf(a.headers, "Message-ID");
    }

    // The article velk posted, the second of the group.
    void openPosted(e2e::Session& s, const std::string& text) {
        s.press(Key::F5);
        ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 2, 1))) << s.term().screen();
        s.press(Key::Down);
        s.press(Key::F2);
        ASSERT_TRUE(s.showText(text)) << s.term().screen();
    }

    e2e::TempDir tmp;
};

TEST_F(LockedInn, OnlyTheCancelWithTheKeyRemovesTheArticle) {
    e2e::FakeEditor editor({"Locked text\n"});
    e2e::Session s(etc, {inn.address(), "-n"}, env(editor));
    std::string id = postLocked(s, "Locked");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(etc.exists("cancel.secret"), true);
    inn.post(group, {{{"Subject", "cmsg cancel " + id},
                      {"From", "Tester <tester@velk.test>"},
                      {"Control", "cancel " + id}},
                     "Forged\n"});
    EXPECT_NE(inn.articleById(id), "") << "a cancel without the key is not carried out";

    openPosted(s, "Locked text");
    s.press(Key::F10);
    ASSERT_TRUE(s.showText("Cancel ? Are you sure (y/n) ?")) << s.term().screen();
    s.term().send("y");
    ASSERT_TRUE(s.showText("Cancellation sent ok.")) << s.term().screen();
    s.term().send(" ");
    EXPECT_EQ(inn.articleById(id), "") << "velk's key opens velk's lock";
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(LockedInn, ShiftF10SupersedesTheArticleWithTheEditedText) {
    e2e::FakeEditor first({"Frist version\n"});
    std::string id;
    {
        e2e::Session s(etc, {inn.address(), "-n"}, env(first));
        id = postLocked(s, "Versioned");
        EXPECT_EQ(s.quit(), 0);
    }
    e2e::FakeEditor fix({"", false, "sed -i 's/Frist/First/' \"$f\""});
    e2e::Session s(etc, {inn.address(), "-n"}, env(fix));
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 2, 1))) << t.screen();
    s.press(Key::Down);
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Frist version")) << t.screen();
    t.send("s");
    ASSERT_TRUE(s.showText("Continue with SUPERSEDE (y/n)?")) << t.screen();
    t.send("y");
    ASSERT_TRUE(s.showText("superseded ok. Press a key.")) << t.screen();
    t.send(" ");
    e2e::SplitArticle composed = e2e::splitArticle(fix.composed());
    EXPECT_NE(composed.headers.find("\nSubject: Versioned\nFrom: Tester <tester@velk.test>\n"
                                    "Distribution: velk\nSupersedes: " +
                                    id + "\n"),
              std::string::npos)
        << composed.headers;
    EXPECT_EQ(composed.body, "Frist version\n") << "the text is edited from the original";
    e2e::SplitArticle a = e2e::splitArticle(e2e::articleByNumber(inn, group, 3));
    EXPECT_EQ(e2e::headerOf(a.headers, "Supersedes"), id);
    EXPECT_EQ(e2e::headerOf(a.headers, "Subject"), "Versioned");
    EXPECT_EQ(e2e::headerOf(a.headers, "Cancel-Key").rfind("sha256:", 0), 0u) << a.headers;
    EXPECT_EQ(a.body, "First version\n");
    EXPECT_EQ(inn.articleById(id), "") << "the superseded article is gone";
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
    std::string sent = server.articles(0)[0];
    std::smatch key;
    ASSERT_TRUE(std::regex_search(sent, key, std::regex("Cancel-Key: sha256:[A-Za-z0-9+/=]+\r\n")))
        << sent;
    EXPECT_EQ(sent.substr(0, key.position()) + sent.substr(key.position() + key.length()),
              "Newsgroups: g.bare\r\nFrom: Me <me@velk.test>\r\n"
              "Subject: cmsg cancel <b@fake>\r\n"
              "Control: cancel <b@fake>\r\n\r\n"
              "Article cancelled by its author.\r\n");
    s.term().send(" ");
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

// A key made from a secret that others can read opens the user's locks for
// them too: the file is not used, the user is told, and it stays as it is.
TEST(CancelFake, ASecretOthersCanReadIsNotUsedAndSaidSo) {
    FakeNntp server;
    server.on({.prefix = "GROUP g.bare", .reply = "211 1 1 1 g.bare\r\n"});
    server.on({.prefix = "XHDR subject 1-1", .reply = FakeNntp::block("221 subjects", {"1 x"})});
    server.on({.prefix = "ARTICLE 1",
               .reply = FakeNntp::block("220 1 <b@fake>",
                                        {"Path: fake!not-for-mail", "From: Me <me@velk.test>",
                                         "Newsgroups: g.bare", "Message-ID: <b@fake>", "",
                                         "Bare article"})});
    server.on({.prefix = "POST", .reply = "340 go\r\n", .dataReply = "240 ok\r\n"});
    e2e::TempDir etc;
    etc.write("news.grp", "g.bare\n");
    const std::string secret(64, 'k');
    etc.write("cancel.secret", secret);
    chmod(etc.file("cancel.secret").c_str(), 0644);
    e2e::Session s(etc, {server.address(), "-n"}, {{"VELKUSER", "me@velk.test"}});
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.bare", 1, 1))) << s.term().screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Bare article")) << s.term().screen();
    s.press(Key::F10);
    ASSERT_TRUE(s.showText("Cancel ? Are you sure (y/n) ?")) << s.term().screen();
    s.term().send("y");
    ASSERT_TRUE(s.showText("Cancellation sent ok.")) << s.term().screen();
    std::string shown = std::regex_replace(s.term().screen(), std::regex("\n"), "");
    EXPECT_NE(shown.find(etc.file("cancel.secret") +
                         " may be read or changed by others, so velk does not use it"),
              std::string::npos)
        << s.term().screen();
    EXPECT_NE(shown.find("The article goes without Cancel-Lock or Cancel-Key."), std::string::npos);
    ASSERT_EQ(server.articles(0).size(), 1u);
    EXPECT_EQ(server.articles(0)[0].find("Cancel-"), std::string::npos) << server.articles(0)[0];
    struct stat st;
    ASSERT_EQ(stat(etc.file("cancel.secret").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "the user's file is left as it is";
    EXPECT_EQ(etc.read("cancel.secret"), secret);
    s.term().send(" ");
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

} // namespace
