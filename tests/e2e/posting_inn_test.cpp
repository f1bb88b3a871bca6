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
    ASSERT_TRUE(s.showText("Enter subject      -->")) << t.screen();
    t.send("Hello from velk\r");
    ASSERT_TRUE(s.showText("Enter distribution (empty for none) -->")) << t.screen();
    t.send("velk\r");
    ASSERT_TRUE(s.showText("Continue with POST (y/n) ?")) << t.screen();
    EXPECT_EQ(t.screen().find("Enter from"), std::string::npos) << "VELKUSER is the sender";
    t.send("y");
    ASSERT_TRUE(s.showText("posted ok. Press a key.")) << t.screen();
    EXPECT_NE(t.screen().find(" Posting...Please be patient"), std::string::npos);
    EXPECT_NE(t.screen().find("240 Article received"), std::string::npos)
        << "the server's words: " << t.screen();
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
    EXPECT_EQ(e2e::headerOf(a.headers, "MIME-Version"), "") << "ASCII needs no MIME";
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

TEST_F(PostingInn, NonAsciiGoesAsEncodedWordsAndAUtf8BodyWithMimeHeaders) {
    FakeEditor editor({"Gr\xC3\xBC\xC3\x9F"
                       "e aus K\xC3\xB6ln\n"});
    auto e = env(editor);
    e.push_back({"VELKUSER", "J\xC3\xB6rg M\xC3\xBCller <joerg@velk.test>"});
    e.push_back({"VELKDISTRIBUTION", "velk"});
    e2e::Session s(etc, {inn.address(), "-n"}, e);
    auto& t = s.term();
    startPosting(s);
    ASSERT_TRUE(s.showText("Enter subject      -->")) << t.screen();
    t.send("Gr\xC3\xBC\xC3\x9F"
           "e\r");
    ASSERT_TRUE(s.showText("Continue with POST (y/n) ?")) << t.screen();
    t.send("y");
    ASSERT_TRUE(s.showText("posted ok. Press a key.")) << t.screen();
    t.send(" ");
    EXPECT_NE(editor.composed().find("Subject: Gr\xC3\xBC\xC3\x9F"
                                     "e\n"),
              std::string::npos)
        << "the user edits text, not encoded words";

    e2e::SplitArticle a = e2e::splitArticle(e2e::articleByNumber(inn, group, 2));
    EXPECT_EQ(e2e::headerOf(a.headers, "Subject"), "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=");
    EXPECT_EQ(e2e::headerOf(a.headers, "From"),
              "=?UTF-8?Q?J=C3=B6rg_M=C3=BCller?= <joerg@velk.test>");
    EXPECT_EQ(e2e::headerOf(a.headers, "MIME-Version"), "1.0");
    EXPECT_EQ(e2e::headerOf(a.headers, "Content-Type"), "text/plain; charset=UTF-8");
    EXPECT_EQ(e2e::headerOf(a.headers, "Content-Transfer-Encoding"), "8bit");
    EXPECT_EQ(a.body, "Gr\xC3\xBC\xC3\x9F"
                      "e aus K\xC3\xB6ln\n\n-- \nVelk Tester\nhttps://velk.test/\n");
    s.press(Key::F5);
    ASSERT_TRUE(s.showText("2 Gr\xC3\xBC\xC3\x9F"
                           "e"))
        << "velk reads it back: " << t.screen();
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(PostingInn, AnEmptySubjectSaysSoAndWritesNoFile) {
    FakeEditor editor({"never\n"});
    e2e::Session s(etc, {inn.address(), "-n"}, env(editor));
    startPosting(s);
    ASSERT_TRUE(s.showText("Enter subject      -->")) << s.term().screen();
    s.term().send("\r");
    ASSERT_TRUE(s.showText("No subject: nothing was posted. Press any key.")) << s.term().screen();
    EXPECT_EQ(s.term().screen().find("Enter distribution"), std::string::npos);
    s.term().send(" ");
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 1, 1))) << s.term().screen();
    EXPECT_FALSE(editor.ran());
    EXPECT_TRUE(e2e::filesIn(tmp).empty());
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(PostingInn, AnEmptyDistributionLeavesTheHeaderOut) {
    FakeEditor editor({"Everywhere\n"});
    e2e::Session s(etc, {inn.address(), "-n"}, env(editor));
    auto& t = s.term();
    startPosting(s);
    ASSERT_TRUE(s.showText("Enter subject      -->")) << t.screen();
    t.send("No distribution\r");
    ASSERT_TRUE(s.showText("Enter distribution (empty for none) -->")) << t.screen();
    t.send("\r");
    ASSERT_TRUE(s.showText("Continue with POST (y/n) ?")) << t.screen();
    t.send("y");
    ASSERT_TRUE(s.showText("posted ok. Press a key.")) << t.screen();
    t.send(" ");
    EXPECT_EQ(editor.composed().find("Distribution:"), std::string::npos) << editor.composed();
    e2e::SplitArticle a = e2e::splitArticle(e2e::articleByNumber(inn, group, 2));
    EXPECT_EQ(e2e::headerOf(a.headers, "Subject"), "No distribution");
    EXPECT_EQ(e2e::headerOf(a.headers, "Distribution"), "");
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(PostingInn, ALineTooLongToSendIsNamedAndEditedAgain) {
    // The first run writes a line of 999 bytes, the second one cuts it.
    FakeEditor editor({"", false,
                       "if grep -q '^x' \"$f\"; then sed -i 's/^xx*$/short again/' \"$f\"; "
                       "else printf '%0999d\\n' 0 | tr 0 x >> \"$f\"; fi"});
    // With the distribution set, the prompts are only the subject's.
    auto e = env(editor);
    e.push_back({"VELKDISTRIBUTION", "velk"});
    e2e::Session s(etc, {inn.address(), "-n"}, e);
    auto& t = s.term();
    startPosting(s);
    ASSERT_TRUE(s.showText("Enter subject      -->")) << t.screen();
    t.send("Long line\r");
    ASSERT_TRUE(s.showText("Edit again (y/n)?")) << t.screen();
    EXPECT_NE(t.screen().find("is longer than 998 bytes; servers refuse or cut such lines."),
              std::string::npos)
        << t.screen();
    t.send("y");
    ASSERT_TRUE(s.showText("Continue with POST (y/n) ?")) << t.screen();
    t.send("y");
    ASSERT_TRUE(s.showText("posted ok. Press a key.")) << t.screen();
    t.send(" ");
    e2e::SplitArticle a = e2e::splitArticle(e2e::articleByNumber(inn, group, 2));
    EXPECT_NE(a.body.find("\nshort again\n"), std::string::npos) << a.body;
    EXPECT_EQ(a.body.find("xxx"), std::string::npos) << "the long line is gone";

    // Declining keeps the text unsent and named.
    s.press(Key::F6);
    ASSERT_TRUE(s.showText("Enter subject      -->")) << t.screen();
    t.send("Long again\r");
    ASSERT_TRUE(s.showText("Edit again (y/n)?")) << t.screen();
    t.send("n");
    ASSERT_TRUE(s.showText("Nothing was sent. Press any key.")) << t.screen();
    std::vector<std::string> left = e2e::filesIn(tmp);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(t.screen().find("Your text is kept in " + tmp.file(left[0])), std::string::npos);
    EXPECT_NE(tmp.read(left[0]).find(std::string(999, 'x') + "\n"), std::string::npos);
    t.send(" ");
    EXPECT_EQ(e2e::highWater(inn, group), 2);
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(PostingInn, AFailingEditorKeepsTheTextAndNamesIt) {
    auto e = env(FakeEditor({""}));
    e.push_back({"VELKEDITOR", tmp.file("no-such-editor") + " %s"});
    e.push_back({"VELKSIGNATURE", etc.file("missing-signature")});
    e2e::Session s(etc, {inn.address(), "-n"}, e);
    auto& t = s.term();
    startPosting(s);
    ASSERT_TRUE(s.showText("Enter subject      -->")) << t.screen();
    t.send("Lost?\r");
    ASSERT_TRUE(s.showText("Enter distribution (empty for none) -->")) << t.screen();
    t.send("world\r");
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
    ASSERT_TRUE(s.showText("Enter subject      -->")) << t.screen();
    t.send("Typo in the group\r");
    ASSERT_TRUE(s.showText("Enter distribution (empty for none) -->")) << t.screen();
    t.send("world\r");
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

TEST(PostingFake, TheMessageIdThatTheServerRecommendsGoesInTheArticle) {
    testsupport::FakeNntp server;
    server.on({.prefix = "GROUP g.ids", .reply = "211 1 1 1 g.ids\r\n"});
    server.on({.prefix = "XHDR subject 1-1",
               .reply = testsupport::FakeNntp::block("221 subjects", {"1 Only"})});
    server.on({.prefix = "POST",
               .reply = "340 Ok, recommended message-ID <rec.1@fake.test>\r\n",
               .dataReply = "240 Article mailed to the moderator of g.ids\r\n"});
    e2e::TempDir etc, tmp;
    etc.write("news.grp", "g.ids\n");
    FakeEditor editor({"Text\n"});
    e2e::Session s(etc, {server.address(), "-n"},
                   {{"VELKEDITOR", editor.command()},
                    {"VELKUSER", "me@velk.test"},
                    {"VELKDISTRIBUTION", "world"},
                    {"VELKSIGNATURE", kUnset},
                    {"TMPDIR", tmp.path()}});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.ids", 1, 1))) << t.screen();
    s.press(Key::F6);
    ASSERT_TRUE(s.showText("Enter subject      -->")) << t.screen();
    t.send("Identified\r");
    ASSERT_TRUE(s.showText("Continue with POST (y/n) ?")) << t.screen();
    t.send("y");
    ASSERT_TRUE(s.showText("posted ok. Press a key.")) << t.screen();
    EXPECT_NE(t.screen().find("240 Article mailed to the moderator of g.ids\n"), std::string::npos)
        << "a moderated group's answer as the server words it: " << t.screen();
    t.send(" ");
    ASSERT_EQ(server.articles(0).size(), 1u);
    std::string article = std::regex_replace(server.articles(0)[0], std::regex("\r\n"), "\n");
    e2e::SplitArticle a = e2e::splitArticle(article);
    EXPECT_EQ(e2e::headerOf(a.headers, "Message-ID"), "<rec.1@fake.test>") << a.headers;
    EXPECT_EQ(a.body, "Text\n");
    EXPECT_EQ(s.quit(), 0);
}

} // namespace
