// What velk does between the greeting and the first command, against a
// fake server: reader mode before STARTTLS, no bytes taken from before
// the handshake, no password in clear, a login the server forbids, QUIT.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <sys/stat.h>

#include "e2e/session.h"
#include "support/fake_nntp.h"

using testing::HasSubstr;
using testing::Not;
using testsupport::FakeNntp;

namespace {

// A server that also takes feeds: it lists STARTTLS only in reader mode,
// and answers STARTTLS with `startTlsReply`.
void modeSwitching(FakeNntp& server, int conn, const std::string& startTlsReply) {
    auto reader = std::make_shared<std::atomic<bool>>(false);
    server.on({.conn = conn, .prefix = "MODE READER", .dynamic = [reader](const std::string&) {
                   *reader = true;
                   return std::string("200 reader mode\r\n");
               }});
    server.on({.conn = conn, .prefix = "CAPABILITIES", .dynamic = [reader](const std::string&) {
                   return FakeNntp::block(
                       "101 Capability list:",
                       *reader ? std::vector<std::string>{"VERSION 2", "READER", "STARTTLS"}
                               : std::vector<std::string>{"VERSION 2", "MODE-READER"});
               }});
    server.on({.conn = conn, .prefix = "STARTTLS", .reply = startTlsReply});
}

size_t count(const std::vector<std::string>& commands, const std::string& prefix) {
    return std::count_if(commands.begin(), commands.end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

TEST(SessionSecurity, StartTlsIsAskedForInReaderMode) {
    FakeNntp server;
    modeSwitching(server, 0, "580 Can not initiate TLS negotiation\r\n");
    modeSwitching(server, 1, "580 Can not initiate TLS negotiation\r\n");
    e2e::Session s({server.address(), "-n"}, {{"VELKTLS", "require"}});
    ASSERT_EQ(s.term().waitExit(), 1) << s.term().screen();
    EXPECT_THAT(s.term().output(), HasSubstr("The news server refused STARTTLS: 580"))
        << "STARTTLS was offered once in reader mode";
    std::vector<std::string> commands = server.commands(0);
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 3),
              (std::vector<std::string>{"MODE READER", "CAPABILITIES", "STARTTLS"}));
}

TEST(SessionSecurity, BytesBeforeTheHandshakeEndTheSession) {
    FakeNntp server;
    // A reply injected behind 382, as from someone on the path.
    modeSwitching(server, 0, "382 Continue with TLS negotiation\r\n211 1 1 1 injected\r\n");
    modeSwitching(server, 1, "382 Continue with TLS negotiation\r\n211 1 1 1 injected\r\n");
    e2e::Session s({server.address(), "-n"}, {{"VELKTLS", "require"}});
    ASSERT_EQ(s.term().waitExit(), 1) << s.term().screen();
    EXPECT_THAT(s.term().output(), HasSubstr("someone may be tampering with the connection"));
    EXPECT_EQ(count(server.commands(0), "GROUP"), 0u);
}

struct LoginCase {
    const char* name;
    const char* tls; // VELKTLS
    const char* userReply;
    const char* message;
    size_t userCommands;
};

void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << c.name;
}

class LoginFake : public ::testing::TestWithParam<LoginCase> {};

// The login comes from news.auth, so nothing is asked on the terminal.
TEST_P(LoginFake, EndsAtOnceWithTheReasonAndNoPasswordInClear) {
    const LoginCase& c = GetParam();
    FakeNntp server;
    server.on({.prefix = "", .reply = "480 Authentication required\r\n"});
    server.on({.prefix = "MODE READER", .reply = "200 reader\r\n"});
    server.on({.prefix = "CAPABILITIES",
               .reply = FakeNntp::block("101 Capability list:", {"VERSION 2", "AUTHINFO USER"})});
    server.on({.prefix = "AUTHINFO USER", .reply = c.userReply});
    server.on({.prefix = "AUTHINFO PASS", .reply = "281 Ok\r\n"});
    e2e::TempDir etc;
    etc.write("news.grp", "g.one\n");
    etc.write("news.auth", server.address() + " someone s3cret-word\n");
    chmod(etc.file("news.auth").c_str(), 0600);
    testsupport::Terminal::Env env = {{"VELKTLS", c.tls ? c.tls : testsupport::kUnset}};
    e2e::Session s(etc, {server.address(), "-n"}, env);
    ASSERT_EQ(s.term().waitExit(), 1) << s.term().screen();
    EXPECT_THAT(s.term().output(), HasSubstr(c.message));
    for (int conn = 0; conn < server.connections(); ++conn) {
        EXPECT_EQ(count(server.commands(conn), "AUTHINFO PASS"), 0u) << conn;
        EXPECT_EQ(count(server.commands(conn), "AUTHINFO USER"), conn == 0 ? c.userCommands : 0u);
    }
    EXPECT_EQ(etc.read("news.grp"), "g.one\n");
}

INSTANTIATE_TEST_SUITE_P(
    SessionSecurity, LoginFake,
    ::testing::Values(LoginCase{"TlsAskedButNotOffered", "starttls", "381 Password\r\n",
                                "the connection is not encrypted: VELKTLS asks for TLS, so the "
                                "password is not sent",
                                0},
                      LoginCase{"LoginNotPermitted", nullptr,
                                "502 Authentication not permitted here\r\n",
                                "The news server refused the login: 502 Authentication not "
                                "permitted here\r\n",
                                1}),
    [](const auto& info) { return info.param.name; });

TEST(SessionSecurity, QuitIsSentOnBothConnectionsAtTheEnd) {
    FakeNntp server;
    server.on({.prefix = "GROUP g.one", .reply = "211 1 1 1 g.one\r\n"});
    server.on({.prefix = "XHDR", .reply = FakeNntp::block("221 subjects", {"1 Only"})});
    server.on({.prefix = "QUIT", .reply = "205 Bye\r\n"});
    e2e::TempDir etc;
    etc.write("news.grp", "g.one\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.one", 1, 1))) << s.term().screen();
    EXPECT_EQ(s.quit(), 0);
    for (int conn = 0; conn < 2; ++conn) {
        ASSERT_TRUE(server.waitForCommand(conn, "QUIT")) << conn;
        EXPECT_EQ(server.commands(conn).back(), "QUIT") << conn;
    }
}

TEST(SessionSecurity, AnUnknownHostEndsItsLine) {
    e2e::Session s({"no-such-host.invalid:1199", "-n"});
    ASSERT_EQ(s.term().waitExit(), 1) << s.term().screen();
    EXPECT_THAT(s.term().output(), HasSubstr("Unknown host no-such-host.invalid:1199\r\n"));
}

} // namespace
