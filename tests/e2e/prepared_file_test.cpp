// -p: posting a file prepared beforehand, without screens, and the exit
// status that tells a script whether it went out.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "e2e/compose_support.h"
#include "support/fake_nntp.h"

using testsupport::InnServer;

namespace {

// Text and mtime are kept together because a rewrite with the same bytes leaves the text equal and
// shows up in the time alone.
struct FileTimes {
    std::string text;
    long mtime;
};

// Seconds and nanoseconds are folded into one number, so 2 s and 5 ns become 2000000005. A second
// write within the same second therefore still gives a different value.
FileTimes snapshot(const e2e::TempDir& etc, const std::string& name) {
    struct stat st {};
    stat(etc.file(name).c_str(), &st);
    return {etc.read(name),
            static_cast<long>(st.st_mtim.tv_nsec + st.st_mtim.tv_sec * 1000000000L)};
}

class PreparedFileInn : public ::testing::Test {
  protected:
    // The snapshots have to come after both writes and before a session starts, since they are the
    // "before" state that expectFilesUntouched compares with. The group is new for each test,
    // which is why a posted article can be fetched as number 1.
    void SetUp() override {
        group = testsupport::uniqueGroupName("prepared");
        inn.createGroup(group);
        etc.write("news.grp", group + " 1 5\nother.group\n");
        etc.write("news.tim", "200101 000000\n");
        grp = snapshot(etc, "news.grp");
        tim = snapshot(etc, "news.tim");
    }

    // Runs velk -p on the file; the exit status, and what it printed.
    int post(const std::string& path, std::string& printed, const std::string& server = "") {
        // An empty server argument selects the shared real server; a test with its own server
        // passes that address. The screen is read after waitExit, so it holds what was printed
        // right up to the end.
        e2e::Session s(etc, {server.empty() ? inn.address() : server, "-p", path});
        int status = s.term().waitExit();
        printed = s.term().screen();
        return status;
    }

    void expectFilesUntouched() {
        EXPECT_EQ(snapshot(etc, "news.grp").text, grp.text);
        EXPECT_EQ(snapshot(etc, "news.grp").mtime, grp.mtime);
        EXPECT_EQ(snapshot(etc, "news.tim").text, tim.text);
        EXPECT_EQ(snapshot(etc, "news.tim").mtime, tim.mtime);
        EXPECT_FALSE(etc.exists("news.tmp"));
    }

    InnServer& inn = InnServer::shared();
    std::string group;
    e2e::TempDir etc, files;
    FileTimes grp, tim;
};

TEST_F(PreparedFileInn, IsPostedAsItStandsAndEndsWithZero) {
    // The text collects what a transfer could change: mixed CRLF and LF, a lone dot, which ends an
    // article in NNTP unless it is doubled, lines starting with one and two dots, and a last line
    // that ends in 0x1A with no newline.
    std::string text = "Newsgroups: " + group + "\r\nFrom: Prepared <prep@velk.test>\n" +
                       "Subject: Prepared in advance\r\nX-Custom: kept as written\n\n" +
                       ".\r\n.leading dot\n..two\nmixed\r\nno line end at the end\x1A";
    files.write("article", text);
    std::string printed;
    EXPECT_EQ(post(files.file("article"), printed), 0) << printed;
    EXPECT_NE(printed.find("Posting...Please be patient"), std::string::npos) << printed;
    EXPECT_NE(printed.find("posted ok."), std::string::npos) << printed;

    e2e::SplitArticle a = e2e::splitArticle(e2e::articleByNumber(inn, group, 1));
    EXPECT_EQ(e2e::headerOf(a.headers, "Subject"), "Prepared in advance");
    EXPECT_EQ(e2e::headerOf(a.headers, "X-Custom"), "kept as written");
    EXPECT_EQ(e2e::headerOf(a.headers, "X-Newsreader"), "") << "nothing is added";
    // Line ends arrive as LF, the 0x1A is gone and the last line has gained its newline. The dots
    // come back in their original number: "..two" still has two.
    EXPECT_EQ(a.body, ".\n.leading dot\n..two\nmixed\nno line end at the end\n");
    expectFilesUntouched();
    EXPECT_EQ(files.read("article"), text) << "the file stays as it was";
}

TEST_F(PreparedFileInn, ThatCannotBeOpenedEndsWithOne) {
    std::string printed;
    EXPECT_EQ(post(files.file("missing"), printed), 1);
    EXPECT_NE(printed.find("Could not open file " + files.file("missing")), std::string::npos)
        << printed;
    expectFilesUntouched();
}

TEST_F(PreparedFileInn, ThatTheServerRejectsEndsWithOne) {
    // The server has no such group, so the refusal is a 441, which comes after the article has
    // been sent. The 440 in the next test comes before it.
    files.write("article", "Newsgroups: no.such.group.here\nFrom: p@velk.test\nSubject: s\n\nb\n");
    std::string printed;
    EXPECT_EQ(post(files.file("article"), printed), 1);
    EXPECT_NE(printed.find("441 "), std::string::npos) << printed;
    EXPECT_NE(printed.find("posting failed."), std::string::npos) << printed;
    expectFilesUntouched();
}

TEST_F(PreparedFileInn, RefusedByTheServerEndsWithOneAndSendsNothing) {
    testsupport::FakeNntp server;
    server.on({.prefix = "POST", .reply = "440 Posting not permitted\r\n"});
    files.write("article", "Newsgroups: g\nSubject: s\n\nSecret body\n");
    std::string printed;
    EXPECT_EQ(post(files.file("article"), printed, server.address()), 1);
    EXPECT_NE(printed.find("posting not allowed for this group."), std::string::npos) << printed;
    // The body is searched for among the commands too, because lines sent after a refused POST
    // would reach a server as commands and not as an article.
    std::vector<std::string> sent = server.commands(0);
    EXPECT_EQ(std::find(sent.begin(), sent.end(), "Secret body"), sent.end());
    EXPECT_TRUE(server.articles(0).empty());
    expectFilesUntouched();
}

} // namespace
