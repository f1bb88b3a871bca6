// Posting a new article from the headers screen (F6) to a real server, with
// a stand-in editor writing the user's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "e2e/compose_support.h"
#include "support/fake_nntp.h"

using e2e::FakeEditor;
using testsupport::InnServer;
using testsupport::Key;
using testsupport::kUnset;

namespace {

const std::string newsreader = "VELK 3.8d (Linux); maintained by the velk developers";
const std::string body = "First line\n.\n.dotted line\n..two dots\nLast line\n";

class PostingInn : public ::testing::Test {
  protected:
    void SetUp() override {
        group = testsupport::uniqueGroupName("posting");
        inn.createGroup(group);
        inn.post(group, {{{"Subject", "Welcome"}}, "Hello\n"});
        etc.write("news.grp", group + "\n");
        signature = etc.file("signature");
        etc.write("signature", "Velk Tester\nhttps://velk.test/\n");
    }

    testsupport::Terminal::Env env(const FakeEditor& editor) const {
        return {{"VELKEDITOR", editor.command()},
                {"VELKUSER", "Tester <tester@velk.test>"},
                {"VELKDISTRIBUTION", kUnset},
                {"ORGANIZATION", kUnset},
                {"VELKSIGNATURE", signature},
                {"TMPDIR", tmp.path()},
                {"TZ", "<+0130>-1:30"}};
    }

    // F6 on the headers screen up to the subject prompt.
    void startPosting(e2e::Session& s) {
        ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 1, 1))) << s.term().screen();
        s.press(Key::F6);
    }

    InnServer& inn = InnServer::shared();
    std::string group, signature;
    e2e::TempDir etc, tmp;
};

TEST_F(PostingInn, F6PostsTheHeaderBlockSignatureAndBodyIntact) {
    FakeEditor editor({body, true});
    e2e::Session s(etc, {inn.address(), "-n"}, env(editor));
    auto& t = s.term();
    startPosting(s);
    ASSERT_TRUE(s.showText("Enter distribution -->")) << t.screen();
    t.send("velk\r");
    ASSERT_TRUE(s.showText("Enter subject      -->")) << t.screen();
    t.send("Hello from velk\r");
    ASSERT_TRUE(s.showText("Continue with POST (y/n) ?")) << t.screen();
    EXPECT_EQ(t.screen().find("Enter from"), std::string::npos) << "VELKUSER is the sender";
    t.send("y");
    ASSERT_TRUE(s.showText("posted ok. Press a key.")) << t.screen();
    EXPECT_NE(t.screen().find(" Posting...Please be patient"), std::string::npos);
    t.send(" ");
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 1, 1))) << t.screen();

    std::vector<std::string> tty = editor.terminalSettings();
    for (const char* mode : {"icanon", "echo", "icrnl", "opost"})
        EXPECT_NE(std::find(tty.begin(), tty.end(), mode), tty.end())
            << "the editor gets the terminal in its normal mode: " << mode;

    e2e::SplitArticle composed = e2e::splitArticle(editor.composed());
    std::string date = e2e::headerOf(composed.headers, "Date");
    EXPECT_TRUE(std::regex_match(date, std::regex("[A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} 20\\d\\d "
                                                  "\\d\\d:\\d\\d:\\d\\d \\+0130")))
        << "RFC 5322 form, the zone as TZ gives it: " << date;
    EXPECT_EQ(composed.headers, "Newsgroups: " + group + "\nDate: " + date +
                                    "\nFrom: Tester <tester@velk.test>\nDistribution: velk\n"
                                    "Subject: Hello from velk\nX-Newsreader: " +
                                    newsreader + "\n");
    EXPECT_EQ(composed.body, "\n-- \nVelk Tester\nhttps://velk.test/\n");

    std::string posted = e2e::articleByNumber(inn, group, 2);
    e2e::SplitArticle a = e2e::splitArticle(posted);
    EXPECT_EQ(e2e::headerOf(a.headers, "Newsgroups"), group);
    EXPECT_EQ(e2e::headerOf(a.headers, "Date"), date) << "the server keeps velk's Date line";
    EXPECT_EQ(e2e::headerOf(a.headers, "From"), "Tester <tester@velk.test>");
    EXPECT_EQ(e2e::headerOf(a.headers, "Distribution"), "velk");
    EXPECT_EQ(e2e::headerOf(a.headers, "Subject"), "Hello from velk");
    EXPECT_EQ(e2e::headerOf(a.headers, "X-Newsreader"), newsreader);
    EXPECT_EQ(e2e::headerOf(a.headers, "Organization"), "");
    EXPECT_EQ(a.body, body + "\n-- \nVelk Tester\nhttps://velk.test/\n") << "no 0x1A, dots intact";
    EXPECT_FALSE(tmp.exists(editor.fileName().substr(tmp.path().size() + 1)));
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(PostingInn, AnsweringNoSendsNothingAndOrganizationAppearsOnlyWhenSet) {
    FakeEditor editor({"Organized text\n"});
    auto e = env(editor);
    e.push_back({"ORGANIZATION", "Velk Testing Lab"});
    e.push_back({"VELKDISTRIBUTION", "world"});
    e.push_back({"TZ", kUnset});
    e2e::Session s(etc, {inn.address(), "-n"}, e);
    auto& t = s.term();
    startPosting(s);
    ASSERT_TRUE(s.showText("Enter subject      -->")) << t.screen();
    EXPECT_EQ(t.screen().find("Enter distribution"), std::string::npos);
    t.send("Not this one\r");
    ASSERT_TRUE(s.showText("Continue with POST (y/n) ?")) << t.screen();
    t.send("n");
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 1, 1))) << t.screen();
    ASSERT_TRUE(editor.ran());
    EXPECT_FALSE(tmp.exists(editor.fileName().substr(tmp.path().size() + 1)))
        << "the composed file is removed";
    EXPECT_EQ(e2e::highWater(inn, group), 1) << "nothing was posted";

    s.press(Key::F6);
    ASSERT_TRUE(s.showText("Enter subject      -->")) << t.screen();
    t.send("Organized\r");
    ASSERT_TRUE(s.showText("Continue with POST (y/n) ?")) << t.screen();
    t.send("Y");
    ASSERT_TRUE(s.showText("posted ok. Press a key.")) << t.screen();
    t.send(" ");
    EXPECT_NE(editor.composed().find("Subject: Organized\nOrganization: Velk Testing Lab\n"
                                     "X-Newsreader: "),
              std::string::npos)
        << editor.composed();
    e2e::SplitArticle a = e2e::splitArticle(e2e::articleByNumber(inn, group, 2));
    EXPECT_EQ(e2e::headerOf(a.headers, "Organization"), "Velk Testing Lab");
    EXPECT_EQ(e2e::headerOf(a.headers, "Distribution"), "world");
    std::string date = e2e::headerOf(e2e::splitArticle(editor.composed()).headers, "Date");
    EXPECT_TRUE(std::regex_match(date, std::regex(".* 20\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}")))
        << "a numeric zone without TZ too: " << date;
    EXPECT_EQ(e2e::headerOf(a.headers, "Date"), date) << "the server keeps it";
    EXPECT_EQ(a.body, "Organized text\n\n-- \nVelk Tester\nhttps://velk.test/\n");
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(PostingInn, AnEmptySubjectEndsAtOnceWithoutAFile) {
    FakeEditor editor({"never\n"});
    e2e::Session s(etc, {inn.address(), "-n"}, env(editor));
    startPosting(s);
    ASSERT_TRUE(s.showText("Enter distribution -->")) << s.term().screen();
    s.term().send("world\r");
    ASSERT_TRUE(s.showText("Enter subject      -->")) << s.term().screen();
    s.term().send("\r");
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 1, 1))) << s.term().screen();
    EXPECT_FALSE(editor.ran());
    EXPECT_TRUE(e2e::filesIn(tmp).empty());
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(PostingInn, AFailingEditorKeepsTheTextAndNamesIt) {
    auto e = env(FakeEditor({""}));
    e.push_back({"VELKEDITOR", tmp.file("no-such-editor") + " %s"});
    e.push_back({"VELKSIGNATURE", etc.file("missing-signature")});
    e2e::Session s(etc, {inn.address(), "-n"}, e);
    auto& t = s.term();
    startPosting(s);
    ASSERT_TRUE(s.showText("Enter distribution -->")) << t.screen();
    t.send("world\r");
    ASSERT_TRUE(s.showText("Enter subject      -->")) << t.screen();
    t.send("Lost?\r");
    ASSERT_TRUE(s.showText("Nothing was sent. Press any key.")) << t.screen();
    std::string screen = t.screen();
    EXPECT_NE(
        screen.find("Warning: couldn't find signature " + etc.file("missing-signature") + "..."),
        std::string::npos)
        << screen;
    EXPECT_NE(screen.find("The editor ended with exit status 127."), std::string::npos) << screen;
    std::vector<std::string> left = e2e::filesIn(tmp);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(screen.find("Your text is kept in " + tmp.file(left[0])), std::string::npos)
        << screen;
    EXPECT_NE(tmp.read(left[0]).find("Subject: Lost?\n"), std::string::npos);
    t.send(" ");
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 1, 1))) << t.screen();
    EXPECT_EQ(e2e::highWater(inn, group), 1);
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(PostingInn, AnArticleTheServerRejectsStaysInItsFile) {
    FakeEditor editor(
        {"text\n", false, "sed -i 's/^Newsgroups: .*/Newsgroups: no.such.group/' \"$f\""});
    e2e::Session s(etc, {inn.address(), "-n"}, env(editor));
    auto& t = s.term();
    startPosting(s);
    ASSERT_TRUE(s.showText("Enter distribution -->")) << t.screen();
    t.send("world\r");
    ASSERT_TRUE(s.showText("Enter subject      -->")) << t.screen();
    t.send("Typo in the group\r");
    ASSERT_TRUE(s.showText("Continue with POST (y/n) ?")) << t.screen();
    t.send("y");
    ASSERT_TRUE(s.showText("posting failed.  Press a key.")) << t.screen();
    std::string screen = t.screen();
    EXPECT_NE(screen.find("441 "), std::string::npos) << "the server's reason";
    EXPECT_NE(screen.find("Your text is kept in " + editor.fileName()), std::string::npos)
        << screen;
    EXPECT_NE(tmp.read(editor.fileName().substr(tmp.path().size() + 1)).find("text\n"),
              std::string::npos);
    t.send(" ");
    EXPECT_EQ(s.quit(), 0);
}

TEST(PostingFake, ARefusedPostSendsNothingAndKeepsTheText) {
    testsupport::FakeNntp server;
    server.on({.prefix = "GROUP g.refusing", .reply = "211 1 1 1 g.refusing\r\n"});
    server.on({.prefix = "XHDR subject 1-1",
               .reply = testsupport::FakeNntp::block("221 subjects", {"1 Only"})});
    server.on({.prefix = "POST", .reply = "440 Posting not permitted\r\n"});
    e2e::TempDir etc, tmp;
    etc.write("news.grp", "g.refusing\n");
    FakeEditor editor({"Kept text\n"});
    e2e::Session s(etc, {server.address(), "-n"},
                   {{"VELKEDITOR", editor.command()},
                    {"VELKUSER", "me@velk.test"},
                    {"VELKDISTRIBUTION", "world"},
                    {"VELKSIGNATURE", kUnset},
                    {"TMPDIR", tmp.path()}});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.refusing", 1, 1))) << t.screen();
    s.press(Key::F6);
    ASSERT_TRUE(s.showText("Enter subject      -->")) << t.screen();
    t.send("Refused\r");
    ASSERT_TRUE(s.showText("Continue with POST (y/n) ?")) << t.screen();
    t.send("y");
    ASSERT_TRUE(s.showText("posting not allowed for this group.  Press any key.")) << t.screen();
    EXPECT_NE(t.screen().find("440 Posting not permitted"), std::string::npos);
    EXPECT_NE(t.screen().find("Your text is kept in " + editor.fileName()), std::string::npos);
    EXPECT_EQ(t.screen().find("Posting...Please be patient"), std::string::npos);
    EXPECT_TRUE(server.articles(0).empty());
    t.send(" ");
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.refusing", 1, 1))) << t.screen();
    EXPECT_EQ(s.quit(), 0);
    std::vector<std::string> after = server.commands(0);
    EXPECT_EQ(std::count(after.begin(), after.end(), "POST"), 1);
    EXPECT_EQ(std::find(after.begin(), after.end(), "Newsgroups: g.refusing"), after.end());
    EXPECT_NE(tmp.read(editor.fileName().substr(tmp.path().size() + 1)).find("Kept text\n"),
              std::string::npos);
}

} // namespace
