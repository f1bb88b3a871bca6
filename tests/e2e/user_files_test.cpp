// news.grp and news.auth as velk finds them: a group listed twice, files
// that are no regular files, and logins whose passwords hold blanks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e/session.h"
#include "support/fake_nntp.h"

using testsupport::FakeNntp;

namespace {

namespace fs = std::filesystem;

// One group "g" of five articles.
std::string subjectsFrom(const std::string& command) {
    long from = std::stol(command.substr(command.rfind(' ') + 1));
    std::vector<std::string> lines;
    for (long i = from; i <= 5; ++i)
        lines.push_back(std::to_string(i) + " Subject " + std::to_string(i));
    return FakeNntp::block("221 subjects", lines);
}

void serveGroupG(FakeNntp& server) {
    server.on({.prefix = "GROUP g", .reply = "211 5 1 5 g\r\n"});
    server.on({.prefix = "XHDR", .dynamic = subjectsFrom});
}

// A server with group g that refuses every command but a few with 480
// until the connection has logged in with `password`.
void serveLogin(FakeNntp& server, const std::string& password) {
    for (int conn = 0; conn < 3; ++conn) {
        auto in = std::make_shared<std::atomic<bool>>(false);
        server.on({.conn = conn, .prefix = "", .dynamic = [in](const std::string& command) {
                       if (!*in) return std::string("480 login first\r\n");
                       if (command.rfind("GROUP g", 0) == 0) return std::string("211 5 1 5 g\r\n");
                       if (command.rfind("xhdr", 0) == 0) return subjectsFrom(command);
                       return std::string(command == "QUIT" ? "205 bye\r\n" : "500 what?\r\n");
                   }});
        server.on({.conn = conn, .prefix = "MODE READER", .reply = "200 reader\r\n"});
        server.on({.conn = conn, .prefix = "AUTHINFO USER", .reply = "381 password please\r\n"});
        server.on({.conn = conn,
                   .prefix = "AUTHINFO PASS",
                   .dynamic = [in, password](const std::string& command) {
                       *in = command == "AUTHINFO PASS " + password;
                       return std::string(*in ? "281 welcome\r\n" : "481 wrong\r\n");
                   }});
    }
}

TEST(UserFiles, GroupListedTwiceIsOneGroupWithTheMarksOfBothLines) {
    FakeNntp server;
    serveGroupG(server);
    e2e::TempDir etc;
    etc.write("news.grp", "g 1 1\ng 3 3\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g", 3, 1))) << s.term().screen();
    EXPECT_EQ(s.term().row(1), "2 Subject 2");
    EXPECT_EQ(s.term().row(2), "4 Subject 4");
    EXPECT_EQ(s.quit(), 0) << s.term().screen();
    EXPECT_EQ(etc.read("news.grp"), "g 1 1 3 3\n");
}

// velk must not start on a news.grp it cannot read: the file it writes at
// the end would take the place of the user's marks.
class NewsGrpNotAFile : public ::testing::TestWithParam<const char*> {};

TEST_P(NewsGrpNotAFile, EndsWithStatusOneNamingItAndLeavesItAlone) {
    FakeNntp server;
    e2e::TempDir etc;
    std::string kind = GetParam(), grp = etc.file("news.grp");
    if (kind == "directory") {
        fs::create_directory(grp);
        etc.write("news.grp/kept", "x\n");
    } else {
        ASSERT_EQ(mkfifo(grp.c_str(), 0600), 0);
    }
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_EQ(s.term().waitExit(), 1) << s.term().output();
    EXPECT_NE(s.term().output().find(grp + " is a " + kind), std::string::npos)
        << s.term().output();
    EXPECT_TRUE(s.term().echoRestored());
    EXPECT_EQ(server.connections(), 0);
    struct stat st;
    ASSERT_EQ(lstat(grp.c_str(), &st), 0);
    EXPECT_EQ(kind == "directory" ? S_ISDIR(st.st_mode) : S_ISFIFO(st.st_mode), true);
    EXPECT_FALSE(etc.exists("news.tmp"));
}

INSTANTIATE_TEST_SUITE_P(UserFiles, NewsGrpNotAFile, ::testing::Values("directory", "FIFO"),
                         [](const auto& info) { return std::string(info.param); });

TEST(UserFiles, NewsAuthPasswordIsTheRestOfTheLineBlanksIncluded) {
    FakeNntp server;
    const std::string password = "correct horse  battery";
    serveLogin(server, password);
    e2e::TempDir etc;
    etc.write("news.grp", "g\n");
    etc.write("news.auth", "127.0.0.1 jo " + password + "\r\n");
    chmod(etc.file("news.auth").c_str(), 0600);
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(1, "1 Subject 1")) << s.term().output();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(s.term().output().find("Enter user name"), std::string::npos) << s.term().output();
    auto cmds = server.commands(0);
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), "AUTHINFO PASS " + password), cmds.end());
}

// A news.auth velk refuses: it says which file and why, and asks instead.
struct RefusedAuth {
    const char* name;
    const char* says;
};

void PrintTo(const RefusedAuth& c, std::ostream* os) {
    *os << c.name;
}

class NewsAuthRefused : public ::testing::TestWithParam<RefusedAuth> {};

TEST_P(NewsAuthRefused, IsNamedAndVelkAsksForTheLogin) {
    FakeNntp server;
    serveLogin(server, "secret");
    e2e::TempDir etc;
    etc.write("news.grp", "g\n");
    std::string auth = etc.file("news.auth");
    if (std::string(GetParam().name) == "Fifo") {
        // Opened for reading in the usual way, it would wait for a writer for good.
        ASSERT_EQ(mkfifo(auth.c_str(), 0600), 0);
    } else {
        etc.write("news.auth", "127.0.0.1 jo secret\n");
        chmod(auth.c_str(), 0600);
        ASSERT_EQ(chown(auth.c_str(), getuid() + 1, static_cast<gid_t>(-1)), 0);
    }
    e2e::Session s(etc, {server.address(), "-n"});
    s.answer("Enter user name -->", "jo\r");
    s.answer("Enter password -->", "secret\r");
    ASSERT_TRUE(s.show(1, "1 Subject 1")) << s.term().output();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_NE(s.term().output().find(auth + GetParam().says), std::string::npos)
        << s.term().output();
}

INSTANTIATE_TEST_SUITE_P(UserFiles, NewsAuthRefused,
                         ::testing::Values(RefusedAuth{"Fifo", " is a FIFO"},
                                           RefusedAuth{"OwnedByAnotherUser",
                                                       " belongs to another user"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
