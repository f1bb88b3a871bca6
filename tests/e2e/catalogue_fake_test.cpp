// The group catalogue against a scripted server: replies a real server will
// not give on request (refusals, lists beyond every cap) and damaged
// news.all files.
#include <gtest/gtest.h>

#include <cstdio>

#include "e2e/session.h"
#include "support/fake_nntp.h"

using testsupport::FakeNntp;
using testsupport::Key;

namespace {

const std::string allGroupsTitle = " These are all known groups. Please mark those you want to be "
                                   "subscribed to.";
const std::string newGroupsTitle =
    "These are new groups. Please mark those you want to be subscribed to";
const std::string subscriptionsTitle = " These are your subscriptions:";

std::string numbered(const char* stem, long i) {
    char name[64];
    snprintf(name, sizeof name, "%s.%05ld", stem, i);
    return name;
}

// A subscriptions screen line of a loaded group.
std::string loadedLine(const std::string& name, int messages) {
    char line[128];
    snprintf(line, sizeof line, "%-50.50sLoaded         %d messages", name.c_str(), messages);
    return line;
}

// Every group has the two articles 1 and 2.
void serveGroups(FakeNntp& server) {
    server.on({.prefix = "GROUP", .dynamic = [](const std::string& command) {
                   return "211 2 1 2 " + command.substr(6) + "\r\n";
               }});
    server.on(
        {.prefix = "XHDR", .reply = FakeNntp::block("221 subjects", {"1 First", "2 Second"})});
}

void serveList(FakeNntp& server, long count, const char* stem) {
    server.on({.prefix = "LIST",
               .reply = "215 list of newsgroups follows\r\n",
               .more = FakeNntp::lines(count, [stem](long i) {
                   return numbered(stem, i) + " 0000000002 0000000001 y";
               })});
}

// news.all as velk writes it.
std::string newsAll(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += static_cast<char>(n.size() + 2) + (" " + n) + '\0';
    return out + '\xFF';
}

// The records of a news.all, or "damaged".
std::vector<std::string> records(const std::string& bytes) {
    std::vector<std::string> rows;
    size_t at = 0;
    while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) != 0xFF) {
        size_t length = static_cast<unsigned char>(bytes[at]);
        if (at + 1 + length > bytes.size()) return {"damaged"};
        rows.push_back(bytes.substr(at + 1, length - 1));
        at += 1 + length;
    }
    if (at + 1 != bytes.size()) return {"damaged"};
    return rows;
}

bool sent(const FakeNntp& server, int conn, const std::string& prefix) {
    for (const std::string& c : server.commands(conn))
        if (c.rfind(prefix, 0) == 0) return true;
    return false;
}

TEST(CatalogueFake, AListOfTwentyThousandGroupsGivesFifteenThousandNineHundredNinetyNineRows) {
    FakeNntp server;
    serveGroups(server);
    serveList(server, 20000, "big.list");
    e2e::TempDir etc;
    etc.write("news.tim", "990101 000000");
    etc.write("news.grp", "");
    e2e::Session s(etc, {server.address(), "-n", "-s"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, subscriptionsTitle)) << t.screen();
    s.press(Key::F8);
    ASSERT_TRUE(s.show(0, allGroupsTitle, 30000)) << t.screen();
    s.press(Key::End);
    EXPECT_EQ(t.row(22), " " + numbered("big.list", 15998));
    EXPECT_EQ(t.row(1), " " + numbered("big.list", 15977));
    s.press(Key::Space);
    s.press(Key::F3);
    // The new group's list comes over the connection that carried the LIST:
    // the rest of that reply was read off first.
    ASSERT_TRUE(s.show(0, subscriptionsTitle, 30000)) << t.screen();
    EXPECT_EQ(t.row(1), loadedLine(numbered("big.list", 15998), 2));
    std::vector<std::string> rows = records(etc.read("news.all"));
    ASSERT_EQ(rows.size(), 15999u);
    EXPECT_EQ(rows.back(), " " + numbered("big.list", 15998));
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), numbered("big.list", 15998) + "\n");
}

TEST(CatalogueFake, ARefusedNewGroupCheckAsksAndKeepsThePreviousTime) {
    for (char answer : {'n', 'y'}) {
        SCOPED_TRACE(answer);
        FakeNntp server;
        serveGroups(server);
        serveList(server, 3, "all");
        server.on({.prefix = "NEWGROUPS", .reply = "502 permission denied\r\n"});
        e2e::TempDir etc;
        etc.write("news.tim", "990101 000000");
        etc.write("news.grp", "g.first\n");
        e2e::Session s(etc, {server.address()});
        auto& t = s.term();
        ASSERT_TRUE(t.waitForText("News server failed on NEWGROUPS command")) << t.screen();
        ASSERT_TRUE(t.waitForText("Would you like to load all the existing groups (y/n) ?"));
        t.send(std::string(1, answer));
        if (answer == 'y') {
            ASSERT_TRUE(s.show(0, allGroupsTitle)) << t.screen();
            EXPECT_EQ(t.row(3), " " + numbered("all", 2));
            s.press(Key::F3);
        }
        ASSERT_TRUE(s.show(0, e2e::headersStatus("g.first", 2, 1))) << t.screen();
        EXPECT_EQ(s.quit(), 0);
        EXPECT_TRUE(sent(server, 0, "NEWGROUPS 990101 000000 GMT"));
        EXPECT_EQ(etc.read("news.tim"), "990101 000000") << "asked again from there next time";
    }
}

TEST(CatalogueFake, ARefusedListIsShownAndNothingIsWaitedFor) {
    FakeNntp server;
    server.on({.prefix = "LIST", .reply = "503 program fault - command not performed\r\n"});
    e2e::Session s({server.address()});
    auto& t = s.term();
    ASSERT_TRUE(t.waitForText("News server failed on LIST command")) << t.screen();
    ASSERT_TRUE(t.waitForText("503 program fault - command not performed"));
    ASSERT_TRUE(t.waitForText("Press any key to continue"));
    t.send(" ");
    EXPECT_EQ(t.waitExit(), 0) << t.screen();
    EXPECT_NE(t.output().find("No new messages"), std::string::npos);
    EXPECT_FALSE(s.etc().exists("news.all"));
    EXPECT_TRUE(s.etc().exists("news.tim"));
}

TEST(CatalogueFake, ADamagedNewsAllIsReadNoFurtherThanItsDataAndListRewritesIt) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string good = newsAll({"old.one", "old.two"});
    good.pop_back(); // no end mark
    const Case cases[] = {
        {"cut in the middle of a record", good + "\x0b old.th"},
        {"a length byte running past the end", good + std::string("\x60 old.three\0\xFF", 13)},
        {"no end mark", good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeNntp server;
        serveList(server, 2, "fresh");
        e2e::TempDir etc;
        etc.write("news.all", c.bytes);
        e2e::Session s(etc, {server.address()});
        auto& t = s.term();
        ASSERT_TRUE(s.show(0, allGroupsTitle)) << t.screen();
        EXPECT_EQ(t.row(1), " " + numbered("fresh", 0));
        EXPECT_EQ(t.row(2), " " + numbered("fresh", 1));
        EXPECT_EQ(t.row(3), "");
        s.press(Key::F3);
        EXPECT_EQ(t.waitExit(), 0) << t.screen();
        EXPECT_TRUE(sent(server, 0, "LIST"));
        EXPECT_EQ(etc.read("news.all"), newsAll({numbered("fresh", 0), numbered("fresh", 1)}));
    }
}

TEST(CatalogueFake, ListedNamesWithControlBytesAreDropped) {
    FakeNntp server;
    server.on({.prefix = "LIST",
               .reply = FakeNntp::block("215 list", {"good.one 2 1 y", "bad\x1b[2J.name 2 1 y",
                                                     "new\rline 2 1 y", "good.two 2 1 y"})});
    e2e::Session s({server.address()});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, allGroupsTitle)) << t.screen();
    EXPECT_EQ(t.row(1), " good.one");
    EXPECT_EQ(t.row(2), " good.two");
    EXPECT_EQ(t.row(3), "");
    s.press(Key::F3);
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_EQ(s.etc().read("news.all"), newsAll({"good.one", "good.two"}));
}

TEST(CatalogueFake, LaterListingsComeFromNewsAllWithTheNewGroupsAppended) {
    e2e::TempDir etc;
    {
        FakeNntp server;
        serveList(server, 2, "first");
        e2e::Session s(etc, {server.address()});
        ASSERT_TRUE(s.show(0, allGroupsTitle)) << s.term().screen();
        EXPECT_NE(s.term().output().find("Since this is the first time you are using VELK,\r\n"
                                         "I will present you with all groups that are available."),
                  std::string::npos);
        s.press(Key::F3);
        EXPECT_EQ(s.term().waitExit(), 0);
    }
    std::string listed = etc.read("news.all");
    EXPECT_EQ(listed, newsAll({numbered("first", 0), numbered("first", 1)}));
    {
        // No new groups: no list, nothing appended.
        FakeNntp server;
        server.on({.prefix = "NEWGROUPS", .reply = FakeNntp::block("231 new groups", {})});
        e2e::Session s(etc, {server.address()});
        EXPECT_EQ(s.term().waitExit(), 0) << s.term().screen();
        EXPECT_EQ(etc.read("news.all"), listed);
    }
    std::string checked = etc.read("news.tim");
    {
        FakeNntp server;
        server.on({.prefix = "NEWGROUPS",
                   .reply = FakeNntp::block("231 new groups", {"brand.new 7 1 y"})});
        e2e::Session s(etc, {server.address()});
        ASSERT_TRUE(s.show(0, newGroupsTitle)) << s.term().screen();
        EXPECT_EQ(s.term().row(1), " brand.new");
        s.press(Key::F3);
        EXPECT_EQ(s.term().waitExit(), 0);
        EXPECT_TRUE(sent(server, 0, "NEWGROUPS " + checked + " GMT"));
    }
    {
        // With -n news.tim is neither read nor written.
        checked = etc.read("news.tim");
        FakeNntp server;
        e2e::Session s(etc, {server.address(), "-n"});
        EXPECT_EQ(s.term().waitExit(), 0);
        EXPECT_FALSE(sent(server, 0, "NEWGROUPS"));
        EXPECT_EQ(etc.read("news.tim"), checked);
    }
    std::remove(etc.file("news.tim").c_str());
    FakeNntp server;
    e2e::Session s(etc, {server.address()});
    ASSERT_TRUE(s.show(0, allGroupsTitle)) << s.term().screen();
    EXPECT_EQ(s.term().row(1), " " + numbered("first", 0));
    EXPECT_EQ(s.term().row(2), " " + numbered("first", 1));
    EXPECT_EQ(s.term().row(3), " brand.new");
    EXPECT_FALSE(sent(server, 0, "LIST"));
    s.press(Key::F3);
    EXPECT_EQ(s.term().waitExit(), 0);
}

TEST(CatalogueFake, ANewGroupsReplyBeyondTheBlockCapIsReadWhole) {
    FakeNntp server;
    serveGroups(server);
    server.on({.prefix = "NEWGROUPS",
               .reply = "231 new groups follow\r\n",
               .more = FakeNntp::lines(20000,
                                       [](long i) { return numbered("many.new", i) + " 1 1 y"; })});
    e2e::TempDir etc;
    etc.write("news.tim", "990101 000000");
    e2e::Session s(etc, {server.address(), "-s"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, newGroupsTitle, 30000)) << t.screen();
    s.press(Key::End);
    EXPECT_EQ(t.row(22), " " + numbered("many.new", 15999)) << "16000 rows from NEWGROUPS";
    s.press(Key::Space);
    s.press(Key::F3);
    ASSERT_TRUE(s.show(0, subscriptionsTitle)) << t.screen();
    // GROUP on the connection that carried the long reply.
    s.press(Key::F2);
    ASSERT_TRUE(t.waitForText("Enter group name -->"));
    t.send("g.added\r");
    ASSERT_TRUE(s.show(2, "g.added")) << t.screen();
    EXPECT_EQ(t.row(2), loadedLine("g.added", 2));
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), numbered("many.new", 15999) + "\ng.added\n");
}

} // namespace
