// The loader over TLS never keeps the user waiting: a record that arrives
// in two halves used to block its read while it held connectionLock, and
// the user's article waited as long.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "e2e/session.h"
#include "support/inn_server.h"
#include "support/stalling_proxy.h"

using testsupport::Article;
using testsupport::InnServer;
using testsupport::Key;

namespace {

std::string groupWith(int count, const std::string& stem) {
    InnServer& inn = InnServer::shared();
    std::string name = testsupport::uniqueGroupName(stem);
    inn.createGroup(name);
    std::vector<Article> batch;
    for (int i = 1; i <= count; ++i)
        batch.push_back({{{"Subject", "Subject number " + std::to_string(i)}},
                         "body " + std::to_string(i) + "\n"});
    inn.postMany(name, batch);
    return name;
}

TEST(CoreTls, AStalledRecordOnTheLoadersConnectionDoesNotHoldTheUsersArticle) {
    InnServer& inn = InnServer::shared();
    std::string first = groupWith(3, "tlsfirst");
    std::string big = groupWith(3000, "tlsbig");
    // The loader's connection (the second) stops for 4 s inside its
    // stream, past the handshake and into the big group's subjects.
    testsupport::StallingProxy proxy(inn.tlsPort(), 1, 40000, 4000);
    e2e::TempDir etc;
    etc.write("news.grp", first + "\n" + big + "\n");
    e2e::Session s(etc, {"nntps://127.0.0.1:" + std::to_string(proxy.port()), "-n"},
                   {{"VELKCAFILE", inn.caFile()}});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 Subject number 1", 20000)) << t.screen();
    ASSERT_TRUE(t.waitUntil([&] { return proxy.stalled(); }, 10000));
    auto start = std::chrono::steady_clock::now();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("body 1")) << t.screen();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

// A termination signal in a burst of paging: the screen is never started
// again once the exit has restored the terminal.
TEST(CoreTls, SignalDuringABurstOfPagingLeavesTheTerminalRestored) {
    std::string group = groupWith(300, "paging");
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        e2e::TempDir etc;
        etc.write("news.grp", group + "\n");
        e2e::Session s(etc, {InnServer::shared().address(), "-n"});
        auto& t = s.term();
        ASSERT_TRUE(s.show(1, "1 Subject number 1")) << t.screen();
        std::string burst;
        for (int i = 0; i < 40; ++i)
            burst += testsupport::keySequence(i % 2 ? Key::PgUp : Key::PgDn);
        t.send(burst);
        t.pause(round * 3);
        ASSERT_EQ(kill(t.pid(), SIGTERM), 0);
        EXPECT_EQ(t.waitExit(5000), 1) << t.exitReport();
        EXPECT_TRUE(t.echoRestored()) << "the terminal is left in curses mode";
        EXPECT_FALSE(t.altScreen()) << "the screen was started again after the exit";
    }
}

} // namespace
