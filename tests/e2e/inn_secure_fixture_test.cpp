// Checks the private INN server's extra ports the way the real-server tests
// rely on them: the idle port drops idle readers, the auth port answers
// AUTHINFO as INN does, both kinds of TLS verify against the test CA, the
// wrong-name certificate fails on the host name alone, and the extra
// daemons come only when asked for and go with the instance.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/inn_server.h"
#include "support/subprocess.h"
#include "support/tls_probe.h"

using testing::HasSubstr;
using testing::StartsWith;
using testsupport::InnServer;
using testsupport::TlsStart;
using testsupport::uniqueGroupName;

namespace {

InnServer& inn() {
    return InnServer::shared();
}

// A user of its own per call, so tests never depend on each other's
// passwords.
std::string readerWith(const std::string& password) {
    static int count = 0;
    std::string user = "reader" + std::to_string(getpid()) + "n" + std::to_string(++count);
    inn().addReader(user, password);
    return user;
}

int connectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    close(fd);
    return -1;
}

bool accepts(int port) {
    int fd = connectLoopback(port);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

// A reader connection after its greeting and MODE READER; -1 on failure.
int openReader(int port) {
    int fd = connectLoopback(port);
    char buf[512];
    const char mode[] = "MODE READER\r\n";
    if (fd >= 0 && (recv(fd, buf, sizeof buf, 0) <= 0 || send(fd, mode, sizeof mode - 1, 0) <= 0 ||
                    recv(fd, buf, sizeof buf, 0) <= 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

// What a command on the connection gets: the reply's first bytes, or ""
// when the server has closed it.
std::string replyTo(int fd, const std::string& command) {
    std::string line = command + "\r\n";
    send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    pollfd p{fd, POLLIN, 0};
    char buf[512];
    ssize_t n = poll(&p, 1, 5000) > 0 ? recv(fd, buf, sizeof buf, 0) : -1;
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// ---- the idle port

TEST(InnSecureFixture, IdlePortDropsAnIdleReaderWhereTheMainPortKeepsIt) {
    std::string group = uniqueGroupName("idle");
    inn().createGroup(group);
    int idle = openReader(inn().idlePort());
    int main = openReader(inn().port());
    ASSERT_GE(idle, 0);
    ASSERT_GE(main, 0);
    EXPECT_THAT(replyTo(idle, "GROUP " + group), StartsWith("211 ")) << "a busy reader stays";
    sleep(static_cast<unsigned>(inn().idleSeconds() + 1));
    EXPECT_EQ(replyTo(idle, "GROUP " + group), "");
    EXPECT_THAT(replyTo(main, "GROUP " + group), StartsWith("211 "));
    close(idle);
    close(main);
}

// ---- the auth port

TEST(InnSecureFixture, AuthPortRefusesEverythingBeforeTheLogin) {
    std::string group = uniqueGroupName("auth");
    inn().createGroup(group);
    EXPECT_EQ(inn().askAt(inn().authPort(), {"GROUP " + group, "ARTICLE 1", "LIST"}),
              "480 Authentication required for command\n"
              "480 Authentication required for command\n"
              "480 Authentication required for command\n");
    EXPECT_THAT(inn().ask({"GROUP " + group}), StartsWith("211 "))
        << "the main port needs no login";
}

struct Login {
    const char* name;
    bool knownUser;
    const char* password;
    const char* replies; // to USER, PASS and GROUP; an @ stands for the group
};

void PrintTo(const Login& c, std::ostream* os) {
    *os << c.name;
}

class AuthPortLogin : public ::testing::TestWithParam<Login> {};

TEST_P(AuthPortLogin, AnswersAsTheTestsExpect) {
    const Login& c = GetParam();
    std::string group = uniqueGroupName("login");
    inn().createGroup(group);
    inn().post(group, {{{"Subject", "behind the login"}}, "body"});
    std::string user =
        c.knownUser ? readerWith("right horse") : "nobody" + std::to_string(getpid());
    std::string expected = c.replies;
    if (size_t at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, group);
    EXPECT_EQ(inn().askAt(inn().authPort(),
                          {"AUTHINFO USER " + user, std::string("AUTHINFO PASS ") + c.password,
                           "GROUP " + group}),
              expected);
}

INSTANTIATE_TEST_SUITE_P(
    InnSecureFixture, AuthPortLogin,
    ::testing::Values(Login{"RightPassword", true, "right horse",
                            "381 Enter password\n281 Authentication succeeded\n211 1 1 1 @\n"},
                      Login{"WrongPassword", true, "wrong horse",
                            "381 Enter password\n481 Authentication failed\n"
                            "480 Authentication required for command\n"},
                      Login{"UnknownUser", false, "right horse",
                            "381 Enter password\n481 Authentication failed\n"
                            "480 Authentication required for command\n"}),
    [](const auto& info) { return info.param.name; });

TEST(InnSecureFixture, AuthPortKeepsTheConnectionForAnotherTry) {
    std::string user = readerWith("second time lucky");
    EXPECT_EQ(
        inn().askAt(inn().authPort(), {"AUTHINFO USER " + user, "AUTHINFO PASS first time unlucky",
                                       "AUTHINFO USER " + user, "AUTHINFO PASS second time lucky"}),
        "381 Enter password\n481 Authentication failed\n"
        "381 Enter password\n281 Authentication succeeded\n");
}

TEST(InnSecureFixture, AuthPortTakesPostsAfterTheLogin) {
    std::string group = uniqueGroupName("authpost");
    inn().createGroup(group);
    std::string user = readerWith("poster's secret");
    std::string replies = inn().askAt(
        inn().authPort(), {"AUTHINFO USER " + user, "AUTHINFO PASS poster's secret", "POST",
                           "From: Poster <poster@velk.test>", "Newsgroups: " + group,
                           "Subject: after a login", "", "body", "."});
    EXPECT_THAT(replies, HasSubstr("\n340 "));
    EXPECT_THAT(replies, HasSubstr("\n240 "));
    EXPECT_THAT(inn().ask({"GROUP " + group}), StartsWith("211 1 "));
}

// ---- TLS

TEST(InnSecureFixture, MainPortOffersStartTls) {
    std::string caps = inn().ask({"CAPABILITIES"});
    EXPECT_THAT(caps, StartsWith("101 "));
    EXPECT_THAT(caps, HasSubstr("\nSTARTTLS\n"));
}

struct TlsCase {
    const char* name;
    TlsStart how;
    int (*port)();
    const char* firstLine; // the first status line after the handshake
};

void PrintTo(const TlsCase& c, std::ostream* os) {
    *os << c.name;
}

class TlsPorts : public ::testing::TestWithParam<TlsCase> {};

TEST_P(TlsPorts, VerifyAgainstTheTestCaAndServeTheGroups) {
    const TlsCase& c = GetParam();
    std::string group = uniqueGroupName("tls");
    inn().createGroup(group);
    inn().post(group, {{{"Subject", "over TLS"}}, "body"});
    testsupport::TlsAnswer a =
        testsupport::askOverTls(c.port(), inn().caFile(), c.how, {"GROUP " + group});
    EXPECT_TRUE(a.verified) << a.report;
    EXPECT_THAT(a.statusLines, StartsWith(c.firstLine)) << a.report;
    EXPECT_THAT(a.statusLines, HasSubstr("\n211 1 1 1 " + group + "\n")) << a.report;
}

INSTANTIATE_TEST_SUITE_P(InnSecureFixture, TlsPorts,
                         ::testing::Values(TlsCase{"StartTlsOnTheMainPort", TlsStart::startTls,
                                                   [] { return inn().port(); },
                                                   "382 Begin TLS negotiation now\n"},
                                           TlsCase{"ImplicitTls", TlsStart::implicit,
                                                   [] { return inn().tlsPort(); }, "200 "}),
                         [](const auto& info) { return info.param.name; });

TEST(InnSecureFixture, WrongNameCertificateFailsOnlyOnTheHostName) {
    testsupport::TlsAnswer a =
        testsupport::askOverTls(inn().wrongNamePort(), inn().caFile(), TlsStart::implicit, {});
    EXPECT_FALSE(a.verified) << a.report;
    EXPECT_THAT(a.report, HasSubstr("IP address mismatch"));
    EXPECT_EQ(a.statusLines, "") << "no NNTP before a verified handshake";
    testsupport::ProcessResult chain = testsupport::runProgram(
        {"openssl", "verify", "-CAfile", inn().caFile(), inn().dir() + "/tls/wrongname.pem"});
    EXPECT_EQ(chain.status, 0) << chain.output;
}

// ---- made on demand, gone with the instance

TEST(InnSecureFixture, ExtraDaemonsStartOnDemandAndStopWithTheInstance) {
    std::vector<int> ports;
    std::string dir;
    {
        InnServer own;
        dir = own.dir();
        struct stat st;
        EXPECT_NE(stat((dir + "/tls").c_str(), &st), 0) << "certificates before anyone asked";
        ports = {own.authPort(), own.tlsPort(), own.wrongNamePort(), own.idlePort()};
        EXPECT_EQ(own.authPort(), ports[0]) << "a second call starts no second daemon";
        for (int port : ports)
            EXPECT_TRUE(accepts(port)) << port;
    }
    for (int port : ports)
        EXPECT_FALSE(accepts(port)) << "port " << port << " outlived the instance in " << dir;
}

} // namespace
