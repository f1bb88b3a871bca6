// Termination signals from outside (a closed terminal window, kill, a
// system shutting down): velk ends with status 1, the terminal as it was
// and the read marks made so far in news.grp, as after a lost connection.
#include <gtest/gtest.h>

#include <csignal>

#include "e2e/session.h"
#include "support/fake_nntp.h"

using testsupport::FakeNntp;
using testsupport::Key;

namespace {

struct SignalCase {
    int signal;
    const char* name;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class TerminationSignal : public ::testing::TestWithParam<SignalCase> {};

// Sent with kill: in raw mode a typed Ctrl-C is a key, not a signal. The
// loader is in the middle of an exchange with a server that does not
// answer, so the exit must not wait for it.
TEST_P(TerminationSignal, EndsWithTheMarksSavedAndTheTerminalRestored) {
    FakeNntp server;
    server.on({.prefix = "GROUP g.signal", .reply = "211 2 1 2 g.signal\r\n"});
    server.on({.prefix = "XHDR subject 1-2",
               .reply = FakeNntp::block("221 subjects", {"1 one", "2 two"})});
    server.on({.prefix = "ARTICLE 2",
               .reply = FakeNntp::block("220 2 <2@fake>", {"Subject: two", "", "text of two"})});
    server.on({.prefix = "GROUP g.slow", .reply = "211 1 1 1 g.slow\r\n"});
    server.on({.conn = 1, .prefix = "XHDR subject 1-1", .silent = true});
    e2e::TempDir etc;
    etc.write("news.grp", "g.signal\ng.slow 7 9\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.signal", 2, 1))) << t.screen();
    s.press(Key::Down);
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("text of two")) << t.screen();
    s.press(Key::Esc);
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.signal", 2, 2))) << t.screen();
    ASSERT_TRUE(server.waitForCommand(1, "XHDR subject 1-1")) << "the loader waits on g.slow";

    ASSERT_EQ(kill(t.pid(), GetParam().signal), 0);
    EXPECT_EQ(t.waitExit(5000), 1) << t.exitReport() << "\n" << t.screen();
    EXPECT_TRUE(t.echoRestored()) << "the terminal is left in raw mode";
    EXPECT_EQ(etc.read("news.grp"), "g.signal 2 2\ng.slow 7 9\n");
    EXPECT_FALSE(etc.exists("news.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignal,
                         ::testing::Values(SignalCase{SIGTERM, "SIGTERM"},
                                           SignalCase{SIGHUP, "SIGHUP"},
                                           SignalCase{SIGINT, "SIGINT"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
