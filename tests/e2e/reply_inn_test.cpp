// Answering the shown article: a follow-up posted to a real server (F2) and
// a mail reply handed to a stand-in sendmail (F6).
#include <gtest/gtest.h>

#include <unistd.h>

#include "e2e/compose_support.h"

using e2e::FakeEditor;
using e2e::FakeMailer;
using testsupport::InnServer;
using testsupport::Key;
using testsupport::kUnset;

namespace {

int articles = 0;

// Gives each test two fresh groups on the shared server, with one parent article crossposted to
// both. The parent is number 1 in each, so an article that a test adds to the first group is
// number 2 there, and tests can check exact numbers to see whether something was posted.
class ReplyInn : public ::testing::Test {
  protected:
    // Creates both groups before posting, since the parent names both in its Newsgroups line, and
    // sets parentId, which quote() and the derived identifiers build on.
    void SetUp() override {
        // Long names, so that the Newsgroups line is wider than the screen.
        group = testsupport::uniqueGroupName("reply-to-an-article-in-a-group-with-a-long-name");
        second = testsupport::uniqueGroupName("second-group-for-crossposting-the-article");
        inn.createGroup(group);
        inn.createGroup(second);
        // Every test of the process shares the server: identifiers differ.
        parentId =
            "<p" + std::to_string(getpid()) + "." + std::to_string(++articles) + "@velk.test>";
        // The lower-case "re:" and the References folded with a tab are deliberate: a follow-up
        // must turn them into "Re:" and a single line.
        inn.post(group, {{{"Newsgroups", group + "," + second},
                          {"Subject", "re: Question about velk"},
                          {"From", from},
                          {"Message-ID", parentId},
                          {"References", "<root.1@velk.test>\n\t<middle.1@velk.test>"},
                          {"Distribution", "velk"}},
                         "Line one\n\nLine three\n"});
        // The second group is not listed here, so what arrives there is checked at the server and
        // not on velk's screen.
        etc.write("news.grp", group + "\n");
    }

    // Settings shared by the tests. 124 is the character code of '|', the mark that the tests pass
    // to quote(). Signature and organization are unset so that the surroundings of the test run
    // add no text to the exact comparisons. Tests append further entries, some for a name already
    // set here, and rely on the later entry winning.
    testsupport::Terminal::Env env(const FakeEditor& editor) const {
        return {{"VELKEDITOR", editor.command()},
                {"VELKUSER", "Tester <tester@velk.test>"},
                {"VELKSIGNATURE", kUnset},
                {"ORGANIZATION", kUnset},
                {"VELKQUOTE", "124"},
                {"TMPDIR", tmp.path()},
                {"VELKSENDMAIL", kUnset}};
    }

    // Opens the article in the viewer.
    void openArticle(e2e::Session& s) {
        // Expects the parent to be the group's single article; tests that post a second one move
        // down to it themselves. A failed ASSERT leaves this helper but not the calling test.
        ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 1, 1))) << s.term().screen();
        s.press(Key::F2);
        ASSERT_TRUE(s.showText("Line three")) << s.term().screen();
    }

    // The quote of the parent as velk writes it.
    std::string quote(char q) const {
        // The empty second line of the parent still gets the mark and a space, "| ". The
        // attribution uses the current value of from, so the result fits the parent only while a
        // test has not changed that member.
        return "In  " + parentId + "  " + from + " writes:\n" + q + " Line one\n" + q + " \n" + q +
               " Line three\n";
    }

    InnServer& inn = InnServer::shared();
    // from has its value before SetUp runs; assigning it in a test affects later posts, not the
    // parent already on the server.
    std::string group, second, parentId, from = "Ann Author <ann@author.test>";
    // etc holds velk's own files and tmp is its TMPDIR, so an empty tmp after a reply shows that
    // the draft was removed.
    e2e::TempDir etc, tmp;
};

// Checks the follow-up at two points: as velk handed it to the editor, and as the server stored it
// after the answer was added.
TEST_F(ReplyInn, FollowUpTakesGroupsSubjectAndDistributionQuotesAndThreads) {
    FakeEditor editor({"My answer.\n"});
    e2e::Session s(etc, {inn.address(), "-n"}, env(editor));
    auto& t = s.term();
    openArticle(s);
    // F2 depends on the screen: in the list it opens the article, in the viewer it starts a
    // follow-up.
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Would you like to load the news that you are replying to (y/n) ?"))
        << t.screen();
    t.send("y");
    ASSERT_TRUE(s.showText("Continue with REPLY (y/n)?")) << t.screen();
    EXPECT_NE(t.screen().find("OK. Just a second, please"), std::string::npos);
    t.send("y");
    ASSERT_TRUE(s.showText("posted ok. Press a key.")) << t.screen();
    t.send(" ");
    ASSERT_TRUE(s.showText("Line three")) << "the article page again: " << t.screen();

    // composed() is the text as the editor received it, so "My answer." is not in it yet.
    e2e::SplitArticle composed = e2e::splitArticle(editor.composed());
    // The date cannot be known beforehand, so it is taken from the text itself; the comparison
    // then checks its place among the headers, not its value.
    std::string date = e2e::headerOf(composed.headers, "Date");
    // The whole block is compared, so an extra header, such as an Organization, or a changed order
    // fails too. The parent's identifier comes last in References, after its own ancestors.
    EXPECT_EQ(composed.headers,
              "Newsgroups: " + group + "," + second +
                  "\nSubject: Re: Question about velk\nFrom: Tester <tester@velk.test>\n"
                  "Distribution: velk\n"
                  "References: <root.1@velk.test> <middle.1@velk.test> " +
                  parentId + "\nDate: " + date +
                  "\nX-Newsreader: " + "VELK 3.8d (Linux); maintained by the velk developers\n");
    EXPECT_EQ(composed.body, quote('|'));

    long posted = e2e::highWater(inn, group);
    ASSERT_EQ(posted, 2) << "the follow-up arrived";
    e2e::SplitArticle a = e2e::splitArticle(e2e::articleByNumber(inn, group, posted));
    EXPECT_EQ(e2e::headerOf(a.headers, "Newsgroups"), group + "," + second);
    EXPECT_EQ(e2e::headerOf(a.headers, "Subject"), "Re: Question about velk");
    EXPECT_EQ(e2e::headerOf(a.headers, "References"),
              "<root.1@velk.test> <middle.1@velk.test> " + parentId);
    EXPECT_EQ(a.body, "My answer.\n" + quote('|'));
    EXPECT_EQ(e2e::highWater(inn, second), 2) << "crossposted like its parent";
    EXPECT_TRUE(e2e::filesIn(tmp).empty());

    // The list was loaded before the follow-up existed; F5 is what brings it in.
    s.press(Key::Esc);
    s.press(Key::F5);
    ASSERT_TRUE(s.showText("2 Re: Question about velk")) << "in the group's list: " << t.screen();
    EXPECT_EQ(s.quit(), 0);
}

// Says no twice: the first leaves the body given to the editor empty, the second drops the text
// after editing. The parent stays the highest number and no draft is left behind.
TEST_F(ReplyInn, DecliningTheQuoteAndThePostSendsNothing) {
    FakeEditor editor({"Second thoughts.\n"});
    e2e::Session s(etc, {inn.address(), "-n"}, env(editor));
    auto& t = s.term();
    openArticle(s);
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Would you like to load the news")) << t.screen();
    t.send("n");
    ASSERT_TRUE(s.showText("Continue with REPLY (y/n)?")) << t.screen();
    t.send("n");
    ASSERT_TRUE(s.showText("Line three")) << t.screen();
    EXPECT_EQ(e2e::splitArticle(editor.composed()).body, "") << "no quote";
    EXPECT_TRUE(e2e::filesIn(tmp).empty());
    EXPECT_EQ(e2e::highWater(inn, group), 1);
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(ReplyInn, MailReplyGoesToTheAuthorsBareAddressWithTheMessageOnStandardInput) {
    // The older form, address first and name in parentheses. The To header must keep it whole
    // while sendmail gets the address alone.
    from = "ann@author.test (Ann Author)";
    inn.post(group,
             {{{"Subject", "Mail me"}, {"From", from}, {"Message-ID", "<m" + parentId.substr(2)}},
              "Please answer by mail\n"});
    FakeEditor editor({"Thanks!\n"});
    FakeMailer mailer;
    auto e = env(editor);
    e.push_back({"PATH", mailer.path()});
    e2e::Session s(etc, {inn.address(), "-n"}, e);
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 2, 1))) << t.screen();
    s.press(Key::Down);
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Please answer by mail")) << t.screen();
    s.press(Key::F6);
    ASSERT_TRUE(s.showText("Enter to           -->")) << t.screen();
    EXPECT_NE(t.screen().find("Leave empty for reply by mail to article's author ..."),
              std::string::npos);
    // An empty answer chooses the author of the article.
    t.send("\r");
    ASSERT_TRUE(s.showText("Would you like to load the news")) << t.screen();
    t.send("n");
    ASSERT_TRUE(s.showText("Continue with MAIL (y/n)?")) << t.screen();
    t.send("y");
    ASSERT_TRUE(s.showText("Press a key to continue")) << t.screen();
    EXPECT_NE(t.screen().find("Sending via sendmail...Please be patient"), std::string::npos);
    t.send(" ");
    ASSERT_TRUE(s.showText("Please answer by mail")) << t.screen();

    // One argument per line. With -i a line holding a single dot does not end the message, -f sets
    // the envelope sender, and -- ends the options, so what follows is read as recipients.
    EXPECT_EQ(mailer.arguments(), "-i\n-f\ntester@velk.test\n--\nann@author.test\n")
        << "bare addresses only";
    std::string date = e2e::headerOf(mailer.message(), "Date");
    EXPECT_FALSE(date.empty());
    std::string id = "<m" + parentId.substr(2);
    // This article has no References of its own, so the new header holds just its identifier, the
    // same as In-Reply-To.
    EXPECT_EQ(mailer.message(), "Date: " + date + "\nTo: " + from +
                                    "\nFrom: Tester <tester@velk.test>\nSubject: Re: Mail me\n"
                                    "In-Reply-To: " +
                                    id + "\nReferences: " + id + "\n\nThanks!\n")
        << "an ASCII mail has no MIME headers";
    EXPECT_TRUE(e2e::filesIn(tmp).empty());
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

// The quote is made of the article's own lines, whole and with their
// tabs, not of the lines the viewer cut to the screen's width.
TEST_F(ReplyInn, FollowUpAndMailReplyQuoteTabsAndLinesWiderThanTheScreen) {
    // 6 + 140 + 4 = 150 characters, to be quoted as one line.
    const std::string wide = "Wide: " + std::string(140, 'w') + " end";
    inn.post(group,
             {{{"Subject", "Table"}, {"From", from}, {"Message-ID", "<t" + parentId.substr(2)}},
              "col1\tcol2\tcol3\n" + wide + "\n"});
    for (Key reply : {Key::F2, Key::F6}) {
        SCOPED_TRACE(reply == Key::F2 ? "follow-up" : "mail reply");
        // The pass before has read an article and saved that on quitting; writing the file anew
        // gives both passes the same start.
        etc.write("news.grp", group + "\n");
        FakeEditor editor({"Answer\n"});
        FakeMailer mailer;
        auto e = env(editor);
        e.push_back({"PATH", mailer.path()});
        e2e::Session s(etc, {inn.address(), "-n"}, e);
        auto& t = s.term();
        ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 2, 1))) << t.screen();
        s.press(Key::Down);
        s.press(Key::F2);
        ASSERT_TRUE(s.showText("col1")) << t.screen();
        s.press(reply);
        // A follow-up takes its groups from the article, so the recipient is asked for in the mail
        // pass alone.
        if (reply == Key::F6) s.answer("Enter to           -->", "\r");
        ASSERT_TRUE(s.showText("Would you like to load the news")) << t.screen();
        t.send("y");
        // Fits both "Continue with REPLY (y/n)?" and "Continue with MAIL (y/n)?". The question
        // about loading the news has a space before its question mark and so cannot match by
        // mistake.
        ASSERT_TRUE(s.showText("(y/n)?")) << t.screen();
        // Declining keeps the group at two articles, the count the next pass expects.
        t.send("n");
        ASSERT_TRUE(s.showText("col1")) << t.screen();
        // The leading line break ties the match to the start of a line, so each quoted line has
        // exactly one mark before it.
        EXPECT_NE(e2e::splitArticle(editor.composed())
                      .body.find("\n| col1\tcol2\tcol3\n| " + wide + "\n"),
                  std::string::npos)
            << editor.composed();
        s.press(Key::Esc);
        EXPECT_EQ(s.quit(), 0);
    }
}

TEST_F(ReplyInn, MailReplyGoesToReplyToWithEncodedNamesAndAUtf8Body) {
    // Two recipients, one with an encoded name and one whose quoted name contains a comma.
    // Splitting at each comma would cut "Doe, Jo" in two.
    const std::string replyTo = "=?UTF-8?Q?J=C3=B6rg?= <joerg@list.test>, \"Doe, Jo\" <jo@x.test>";
    // The body is sent as ISO-8859-1 bytes. The string is split before its last "e" because a hex
    // escape takes in each hex digit that follows, and \xDFe would be read as one number.
    inn.post(group, {{{"Subject", "=?ISO-8859-1?Q?Gr=FC=DFe?="},
                      {"From", from},
                      {"Reply-To", replyTo},
                      {"Message-ID", "<r" + parentId.substr(2)},
                      {"References", "<root.1@velk.test>"},
                      {"Content-Type", "text/plain; charset=ISO-8859-1"}},
                     "Sch\xF6ne\tGr\xFC\xDF"
                     "e\n"});
    FakeEditor editor({"Danke sch\xC3\xB6n!\n"});
    FakeMailer mailer;
    auto e = env(editor);
    e.push_back({"PATH", mailer.path()});
    // Comes after the VELKUSER from env() and replaces it, to bring a name that needs encoding
    // into the From header.
    e.push_back({"VELKUSER", "T\xC3\xA9ster <tester@velk.test>"});
    e2e::Session s(etc, {inn.address(), "-n"}, e);
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 2, 1))) << t.screen();
    s.press(Key::Down);
    s.press(Key::F2);
    // The viewer shows the text in UTF-8: the single byte FC has become C3 BC, and DF has become
    // C3 9F.
    ASSERT_TRUE(s.showText("Gr\xC3\xBC\xC3\x9F"
                           "e"))
        << t.screen();
    s.press(Key::F6);
    ASSERT_TRUE(s.showText("Enter to           -->")) << t.screen();
    t.send("\r");
    ASSERT_TRUE(s.showText("Would you like to load the news")) << t.screen();
    t.send("y");
    ASSERT_TRUE(s.showText("Continue with MAIL (y/n)?")) << t.screen();
    t.send("y");
    ASSERT_TRUE(s.showText("Press a key to continue")) << t.screen();
    t.send(" ");
    ASSERT_TRUE(s.showText("Sch\xC3\xB6ne")) << "the article again: " << t.screen();

    // Both Reply-To addresses are passed on bare, and the From address is not among them.
    EXPECT_EQ(mailer.arguments(), "-i\n-f\ntester@velk.test\n--\njoerg@list.test\njo@x.test\n");
    std::string id = "<r" + parentId.substr(2);
    std::string date = e2e::headerOf(mailer.message(), "Date");
    // Subject and To keep the encoded words as they came, while velk encodes its own user's name.
    // The body is no longer plain ASCII, which brings in the three MIME headers, and the quoted
    // ISO-8859-1 line is converted to UTF-8 with its tab kept.
    EXPECT_EQ(mailer.message(), "Date: " + date + "\nTo: " + replyTo +
                                    "\nFrom: =?UTF-8?Q?T=C3=A9ster?= <tester@velk.test>\n"
                                    "Subject: Re: =?ISO-8859-1?Q?Gr=FC=DFe?=\nIn-Reply-To: " +
                                    id + "\nReferences: <root.1@velk.test> " + id +
                                    "\nMIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
                                    "Content-Transfer-Encoding: 8bit\n\nDanke sch\xC3\xB6n!\nIn  " +
                                    id + "  " + from +
                                    " writes:\n| Sch\xC3\xB6ne\tGr\xC3\xBC\xC3\x9F"
                                    "e\n");
    // Compared with an empty list rather than tested with empty(), so a failure prints the names
    // of the files left behind.
    EXPECT_EQ(e2e::filesIn(tmp), std::vector<std::string>{});
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

// The typed address looks like a sendmail option. It must stand after "--" in the arguments,
// unchanged, and appear the same way in the To header.
TEST_F(ReplyInn, ATypedRecipientBeginningWithADashStaysARecipient) {
    FakeEditor editor({"Hi.\n"});
    FakeMailer mailer;
    auto e = env(editor);
    e.push_back({"PATH", mailer.path()});
    e2e::Session s(etc, {inn.address(), "-n"}, e);
    auto& t = s.term();
    openArticle(s);
    s.press(Key::F6);
    ASSERT_TRUE(s.showText("Enter to           -->")) << t.screen();
    t.send("-oQ/tmp/x@evil.test\r");
    ASSERT_TRUE(s.showText("Would you like to load the news")) << t.screen();
    t.send("y");
    ASSERT_TRUE(s.showText("Continue with MAIL (y/n)?")) << t.screen();
    t.send("y");
    ASSERT_TRUE(s.showText("Press a key to continue")) << t.screen();
    t.send(" ");
    EXPECT_EQ(mailer.arguments(), "-i\n-f\ntester@velk.test\n--\n-oQ/tmp/x@evil.test\n");
    EXPECT_NE(mailer.message().find("To: -oQ/tmp/x@evil.test\n"), std::string::npos);
    // Headers end at the empty line; the answer follows it and then the quote of the parent, whose
    // author this test has not changed.
    EXPECT_NE(mailer.message().find("\n\nHi.\n" + quote('|')), std::string::npos)
        << mailer.message();
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

// Runs the same mail reply against a mailer that does not exist and one that exits with status 75.
// In both cases velk must say what went wrong, name the draft and leave it in place.
TEST_F(ReplyInn, AMailerThatIsMissingOrFailsLeavesTheTextNamed) {
    FakeEditor editor({"Undelivered.\n"});
    FakeMailer failing(75);
    for (bool missing : {true, false}) {
        // Undoes the read range that the first pass saved.
        etc.write("news.grp", group + "\n");
        auto e = env(editor);
        e.push_back({"PATH", failing.path()});
        // Set over a PATH that still holds the failing mailer, so the first pass also shows that
        // VELKSENDMAIL comes before the search in PATH.
        if (missing) e.push_back({"VELKSENDMAIL", tmp.file("no-such-mailer")});
        e2e::Session s(etc, {inn.address(), "-n"}, e);
        auto& t = s.term();
        openArticle(s);
        s.press(Key::F6);
        ASSERT_TRUE(s.showText("Enter to           -->")) << t.screen();
        t.send("\r");
        ASSERT_TRUE(s.showText("Would you like to load the news")) << t.screen();
        t.send("n");
        ASSERT_TRUE(s.showText("Continue with MAIL (y/n)?")) << t.screen();
        t.send("y");
        ASSERT_TRUE(s.showText("Press a key to continue")) << t.screen();
        std::string screen = t.screen();
        EXPECT_NE(screen.find(missing ? "Could not run sendmail: No such file or directory"
                                      : "sendmail failed (exit status 75)."),
                  std::string::npos)
            << screen;
        EXPECT_NE(screen.find("Your text is kept in " + editor.fileName()), std::string::npos)
            << screen;
        // read() is given a name within the directory, so the path and its slash are cut off: with
        // "/tmp/a" (6 characters), "/tmp/a/draft" loses 7 and leaves "draft". This also needs the
        // draft to lie directly in TMPDIR.
        EXPECT_NE(tmp.read(editor.fileName().substr(tmp.path().size() + 1)).find("Undelivered."),
                  std::string::npos);
        t.send(" ");
        s.press(Key::Esc);
        EXPECT_EQ(s.quit(), 0);
    }
}

TEST_F(ReplyInn, FollowUpGoesToTheGroupThatFollowupToNames) {
    // Crossposted, so both groups now stand at 2. A follow-up to the second group alone must raise
    // that one to 3 and leave the first at 2.
    inn.post(group, {{{"Newsgroups", group + "," + second},
                      {"Subject", "Redirected"},
                      {"From", from},
                      {"Followup-To", second}},
                     "Answer elsewhere\n"});
    FakeEditor editor({"Over here.\n"});
    e2e::Session s(etc, {inn.address(), "-n"}, env(editor));
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 2, 1))) << t.screen();
    s.press(Key::Down);
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Answer elsewhere")) << t.screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Would you like to load the news")) << t.screen();
    t.send("n");
    ASSERT_TRUE(s.showText("Continue with REPLY (y/n)?")) << t.screen();
    t.send("y");
    ASSERT_TRUE(s.showText("posted ok. Press a key.")) << t.screen();
    t.send(" ");
    // Checked in the text given to the editor as well as in the stored article below, so the
    // redirection is visible to the user before posting.
    EXPECT_EQ(e2e::headerOf(editor.composed(), "Newsgroups"), second);
    EXPECT_EQ(e2e::highWater(inn, group), 2) << "nothing new in the first group";
    long posted = e2e::highWater(inn, second);
    ASSERT_EQ(posted, 3) << "the follow-up went to the named group";
    e2e::SplitArticle a = e2e::splitArticle(e2e::articleByNumber(inn, second, posted));
    EXPECT_EQ(e2e::headerOf(a.headers, "Newsgroups"), second);
    EXPECT_EQ(a.body, "Over here.\n");
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(ReplyInn, FollowupToPosterAsksToMailAndNeverPosts) {
    // "poster" is a reserved word in Followup-To that asks for mail to the author; it must not be
    // taken for the name of a group.
    inn.post(group, {{{"Subject", "Mail only"},
                      {"From", from},
                      {"Message-ID", "<fp" + parentId.substr(2)},
                      {"Followup-To", "poster"}},
                     "Answer me privately\n"});
    FakeEditor editor({"Private answer.\n"});
    FakeMailer mailer;
    auto e = env(editor);
    e.push_back({"PATH", mailer.path()});
    e2e::Session s(etc, {inn.address(), "-n"}, e);
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 2, 1))) << t.screen();
    s.press(Key::Down);
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Answer me privately")) << t.screen();
    // The refusal has to come first: it checks that the editor has not run, which no longer holds
    // once the mail pass has used it.
    for (bool mail : {false, true}) {
        s.press(Key::F2);
        ASSERT_TRUE(s.showText("Answer by mail instead (y/n)?")) << t.screen();
        EXPECT_NE(t.screen().find("The author asks for answers by mail (Followup-To: poster)."),
                  std::string::npos);
        t.send(mail ? "y" : "n");
        if (!mail) {
            ASSERT_TRUE(s.showText("Answer me privately")) << t.screen();
            EXPECT_FALSE(editor.ran());
            continue;
        }
        // From here on the course is the same as after F6, with the question for a recipient
        // included.
        ASSERT_TRUE(s.showText("Enter to           -->")) << t.screen();
        t.send("\r");
        ASSERT_TRUE(s.showText("Would you like to load the news")) << t.screen();
        t.send("n");
        ASSERT_TRUE(s.showText("Continue with MAIL (y/n)?")) << t.screen();
        t.send("y");
        ASSERT_TRUE(s.showText("Press a key to continue")) << t.screen();
        t.send(" ");
        ASSERT_TRUE(s.showText("Answer me privately")) << t.screen();
    }
    EXPECT_EQ(mailer.arguments(), "-i\n-f\ntester@velk.test\n--\nann@author.test\n");
    EXPECT_NE(mailer.message().find("\nSubject: Re: Mail only\n"), std::string::npos);
    // The parent and "Mail only" make two; a follow-up from either pass would have raised the
    // number to 3.
    EXPECT_EQ(e2e::highWater(inn, group), 2) << "nothing was posted";
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

} // namespace
