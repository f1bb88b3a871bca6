// Connections the server dropped while idle are opened again at the start
// of the next exchange; a loss inside an exchange still ends velk.
#include <gtest/gtest.h>

#include "e2e/session.h"
#include "support/fake_nntp.h"

using testsupport::FakeNntp;
using testsupport::Key;

namespace {

// Scripts two small groups. XHDR is answered by the group the connection has selected, so a
// reopened connection that skipped GROUP would not get the right subjects. ARTICLE gets the same
// text for whichever number is asked, so tests tell articles apart by the recorded commands.
void serveGroups(FakeNntp& server) {
    server.on({.prefix = "GROUP g.first", .reply = "211 2 1 2 g.first\r\n"});
    server.on({.prefix = "GROUP g.second", .reply = "211 1 5 5 g.second\r\n"});
    server.on({.prefix = "XHDR",
               .reply = FakeNntp::block("221 subjects", {"1 one", "2 two"}),
               .group = "g.first"});
    server.on({.prefix = "XHDR",
               .reply = FakeNntp::block("221 subjects", {"5 five"}),
               .group = "g.second"});
    server.on({.prefix = "ARTICLE",
               .reply = FakeNntp::block("220 1 <1@fake>", {"Subject: one", "", "the body"})});
}

TEST(Reconnect, ForegroundDroppedWhileIdleIsOpenedAgainForTheNextArticle) {
    FakeNntp server;
    serveGroups(server);
    e2e::TempDir etc;
    etc.write("news.grp", "g.first\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(1, "1 one")) << s.term().screen();
    // Connection 0 is the foreground one and 1 the background one, both open by now; a reopened
    // connection is therefore number 2, the third.
    server.drop(0);
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("the body")) << s.term().screen();
    ASSERT_TRUE(server.waitForConnections(3));
    // The next article is asked for ahead on the new connection, too.
    ASSERT_TRUE(server.waitForCommand(2, "ARTICLE 2"));
    // The wait above keeps this comparison from running before the read-ahead has arrived.
    std::vector<std::string> again = {"MODE READER", "GROUP g.first", "ARTICLE 1", "ARTICLE 2"};
    EXPECT_EQ(server.commandsBeforeQuit(2), again);
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
    // Article 2 was fetched ahead but not shown, so the read range stays 1 to 1.
    EXPECT_EQ(etc.read("news.grp"), "g.first 1 1\n");
}

TEST(Reconnect, ReopenedConnectionSelectsItsGroupAgainBeforeTheCommand) {
    FakeNntp server;
    serveGroups(server);
    e2e::TempDir etc;
    etc.write("news.grp", "g.first\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(1, "1 one")) << s.term().screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("the body")) << s.term().screen();
    s.press(Key::Esc);
    // The next ARTICLE finds the connection closed at its start.
    server.on({.conn = 0, .prefix = "ARTICLE 2", .dropAfter = 0});
    s.press(Key::Down);
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("the body")) << s.term().screen();
    ASSERT_TRUE(server.waitForConnections(3));
    // Article 2 is the group's last, so no read-ahead follows it.
    std::vector<std::string> again = {"MODE READER", "GROUP g.first", "ARTICLE 2"};
    EXPECT_EQ(server.commandsBeforeQuit(2), again);
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

TEST(Reconnect, BackgroundConnectionDroppedAtTheStartOfAGroupLoadsItAnyway) {
    FakeNntp server;
    serveGroups(server);
    // Bound to connection 1, so the same GROUP on the reopened connection 2 gets the normal answer
    // from serveGroups.
    server.on({.conn = 1, .prefix = "GROUP g.second", .dropAfter = 0});
    e2e::TempDir etc;
    etc.write("news.grp", "g.first\ng.second\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(1, "1 one")) << s.term().screen();
    s.press(Key::F8);
    ASSERT_TRUE(s.show(1, "5 five")) << s.term().screen();
    ASSERT_TRUE(server.waitForConnections(3));
    // The range starts at 1 although the group's single article is number 5.
    std::vector<std::string> again = {"MODE READER", "GROUP g.second", "xhdr subject 1-"};
    EXPECT_EQ(server.commandsBeforeQuit(2), again);
    EXPECT_EQ(s.quit(), 0);
}

TEST(Reconnect, ServerThatCannotBeReachedAgainEndsWithTheMessage) {
    FakeNntp server;
    serveGroups(server);
    e2e::TempDir etc;
    etc.write("news.grp", "g.first\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(1, "1 one")) << s.term().screen();
    // Listening has to stop before the drop, or velk could connect again in between.
    server.stopListening();
    server.drop(0);
    s.press(Key::F2);
    ASSERT_EQ(s.term().waitExit(), 1) << s.term().screen();
    EXPECT_NE(s.term().screen().find("erver closed the connection"), std::string::npos)
        << s.term().screen();
    // No article was shown, so no read range is added.
    EXPECT_EQ(etc.read("news.grp"), "g.first\n");
}

} // namespace
