// How velk starts and fails to start: usage, lookup and connect errors.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e/session.h"
#include "support/fake_nntp.h"
#include "support/subprocess.h"

using testsupport::FakeNntp;

namespace {

const std::string usage = "Usage: velk <newsserver> [-p filename] [-n] [-s]";

// A loopback port nobody listens on.
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

struct FailedStart {
    const char* name;
    std::vector<std::string> args;
    testsupport::Terminal::Env env;
    std::string message;
    bool bannerFirst;
};

class FailedStartTest : public ::testing::TestWithParam<FailedStart> {};

TEST_P(FailedStartTest, PrintsTheMessageAndEndsWithStatusOne) {
    const FailedStart& c = GetParam();
    e2e::Session s(c.args, c.env);
    ASSERT_EQ(s.term().waitExit(), 1) << s.term().screen();
    std::string out = s.term().output();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(out.find("VELK version") != std::string::npos, c.bannerFirst) << out;
    EXPECT_TRUE(s.term().echoRestored());
    EXPECT_FALSE(s.etc().exists("news.grp"))
        << "nothing to save before the subscriptions were read";
}

INSTANTIATE_TEST_SUITE_P(
    Startup, FailedStartTest,
    ::testing::Values(
        FailedStart{"NoServer", {}, {}, usage, false},
        FailedStart{"TwoServers", {"a.example", "b.example"}, {}, usage, false},
        FailedStart{"PostWithoutFile", {"a.example", "-p"}, {}, usage, false},
        FailedStart{"UnknownLongOptionIsIgnored", {"--verbose"}, {}, usage, false},
        FailedStart{
            "UnknownHost", {"no-such-host.invalid"}, {}, "Unknown host no-such-host.invalid", true},
        FailedStart{"UnknownHostFromEnvironment",
                    {},
                    {{"NNTPSERVER", "env-host.invalid"}},
                    "Unknown host env-host.invalid",
                    true},
        FailedStart{"NothingListens",
                    {"127.0.0.1:" + std::to_string(closedPort())},
                    {},
                    "Unable to connect",
                    true}),
    [](const auto& info) { return info.param.name; });

TEST(Startup, NewsServerVariableNamesTheServerAndDottedAddressPrintsNoAddressLine) {
    FakeNntp server;
    server.setGreeting("200 second greeting shown", -1);
    e2e::Session s({"-n"}, {{"NEWSSERVER", server.address()}});
    ASSERT_TRUE(s.showText("No new messages")) << s.term().screen();
    EXPECT_EQ(s.term().waitExit(), 0);
    std::string out = s.term().output();
    EXPECT_NE(out.find("Connecting to " + server.address()), std::string::npos) << out;
    EXPECT_NE(out.find("Connected... 200 second greeting shown"), std::string::npos) << out;
    EXPECT_EQ(out.find("address:"), std::string::npos) << out;
    EXPECT_EQ(server.connections(), 2);
}

// Without a terminal, as scripts and package checks run them.
TEST(Startup, HelpAndVersionPrintTheirTextAndEndWithStatusZero) {
    auto help = testsupport::runProgram({VELK_BINARY, "--help"});
    EXPECT_EQ(help.status, 0) << help.output;
    EXPECT_EQ(help.output.rfind(usage, 0), 0u) << help.output;
    EXPECT_NE(help.output.find("--version"), std::string::npos) << help.output;

    auto version = testsupport::runProgram({VELK_BINARY, "nowhere.invalid", "--version"});
    EXPECT_EQ(version.status, 0) << version.output;
    EXPECT_EQ(version.output.rfind("velk " VELK_VERSION "\n", 0), 0u) << version.output;
    EXPECT_NE(version.output.find("ncurses"), std::string::npos) << version.output;
    EXPECT_NE(version.output.find("OpenSSL"), std::string::npos) << version.output;
    EXPECT_EQ(version.output.find("VELK version"), std::string::npos)
        << "no banner, no connection: " << version.output;
}

TEST(Startup, ServerFoundByNamePrintsItsAddressOnce) {
    FakeNntp server;
    e2e::Session s({"localhost:" + std::to_string(server.port()), "-n"});
    ASSERT_EQ(s.term().waitExit(), 0) << s.term().output();
    std::string out = s.term().output();
    size_t first = out.find("address: ");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find("address: ", first + 1), std::string::npos) << out;
}

// What the loader's connection sends up to the first group's subjects,
// with the turn each command came in: the greeting is turn 0, MODE READER
// goes alone, then the question of what the server offers goes with the
// first group's GROUP and OVER (its first screen apart). A server without
// OVER refuses them and gets GROUP and XHDR in the next turn.
struct FirstSubjectsCase {
    const char* name;
    bool listsOver;
    std::vector<std::string> commands;
    std::vector<int> turns;
};

void PrintTo(const FirstSubjectsCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstSubjects : public ::testing::TestWithParam<FirstSubjectsCase> {};

// The user's connection asks nothing before a command needs it: no probe
// for a login costs a round trip.
TEST_P(FirstSubjects, ComeAfterTheGreetingAndOneModeReader) {
    const FirstSubjectsCase& k = GetParam();
    FakeNntp server;
    server.on({.prefix = "GROUP g.first", .reply = "211 2 1 2 g.first\r\n"});
    server.on({.prefix = "XHDR", .reply = FakeNntp::block("221 subjects", {"1 one", "2 two"})});
    if (k.listsOver) {
        server.on({.prefix = "CAPABILITIES",
                   .reply = FakeNntp::block("101 capabilities", {"VERSION 2", "READER", "OVER"})});
        server.on(
            {.prefix = "OVER 1-200",
             .reply = FakeNntp::block("224 overview", {"1\tone\ta@example\t\t<1@x>\t\t10\t1",
                                                       "2\ttwo\ta@example\t\t<2@x>\t\t10\t1"})});
        server.on({.prefix = "OVER 201-", .reply = "423 no articles\r\n"});
    }
    // The user's MODE READER is answered only once the loader's has come:
    // both wait in the same round trip, not one after the other.
    server.on({.conn = 0, .prefix = "MODE READER", .dynamic = [&server](const std::string&) {
                   bool together = server.waitForCommand(1, "MODE READER", 3000);
                   return std::string(together ? "200 reader\r\n" : "200 late\r\n");
               }});
    e2e::TempDir etc;
    etc.write("news.grp", "g.first\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(1, "1 one")) << s.term().screen();
    EXPECT_EQ(server.commands(0), std::vector<std::string>{"MODE READER"});
    size_t n = k.commands.size();
    std::vector<std::string> loader = server.commands(1);
    ASSERT_GE(loader.size(), n);
    EXPECT_EQ(std::vector<std::string>(loader.begin(), loader.begin() + n), k.commands);
    std::vector<int> turns = server.turns(1);
    EXPECT_EQ(std::vector<int>(turns.begin(), turns.begin() + n), k.turns);
    EXPECT_EQ(s.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Startup, FirstSubjects,
    ::testing::Values(FirstSubjectsCase{"Overview",
                                        true,
                                        {"MODE READER", "CAPABILITIES", "LIST OVERVIEW.FMT",
                                         "GROUP g.first", "OVER 1-200", "OVER 201-"},
                                        {1, 2, 2, 2, 2, 2}},
                      FirstSubjectsCase{"SubjectsOnly",
                                        false,
                                        {"MODE READER", "CAPABILITIES", "LIST OVERVIEW.FMT",
                                         "GROUP g.first", "OVER 1-200", "OVER 201-",
                                         "GROUP g.first", "xhdr subject 1-"},
                                        {1, 2, 2, 2, 2, 2, 3, 3}}),
    [](const ::testing::TestParamInfo<FirstSubjectsCase>& info) { return info.param.name; });

} // namespace
