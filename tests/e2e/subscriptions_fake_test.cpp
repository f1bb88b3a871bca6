// The subscriptions screen against a scripted server, which can hold the
// background loader at a chosen group: load states line by line, deletions
// and the group shown afterwards, the empty and the full table, searching
// the display lines, and what survives from visit to visit.
#include <gtest/gtest.h>

#include <cstdio>

#include "e2e/session.h"
#include "support/fake_nntp.h"

using testsupport::FakeNntp;
using testsupport::Key;

namespace {

// Load states change only when a key is pressed: the tests press F9, which
// does nothing else on the subscriptions screen.

const std::string title = " These are your subscriptions:";
const std::string keyLine =
    " F1=HLP F2=ADD F3=HDRS F4=SRCH F5=RPT SRC F6=POST F7=DEL F8=ALL F10=GOTO Q=QUIT";

const int pcToTerminal[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
constexpr int cursorColor = 0x75, textColor = 0x17, markedColor = 0x43;

void expectAttribute(testsupport::Terminal& t, int row, int attribute) {
    EXPECT_EQ(t.fg(row, 0).index, pcToTerminal[attribute & 15]) << "row " << row;
    EXPECT_EQ(t.bg(row, 0).index, pcToTerminal[attribute >> 4]) << "row " << row;
}

std::string loadedLine(const std::string& name, int messages) {
    char line[128];
    snprintf(line, sizeof line, "%-50.50sLoaded         %d messages", name.c_str(), messages);
    return line;
}

std::string loadingLine(const std::string& name) {
    char line[128];
    snprintf(line, sizeof line, "%-50.50sBeing loaded", name.c_str());
    return line;
}

std::string numbered(const char* stem, int i) {
    char name[32];
    snprintf(name, sizeof name, "%s.%05d", stem, i);
    return name;
}

// GROUP answers with `count(name)` articles 1 ... n; XHDR lists them.
void serveGroups(FakeNntp& server, std::function<int(const std::string&)> count) {
    server.on({.prefix = "GROUP", .dynamic = [count](const std::string& command) {
                   std::string name = command.substr(6);
                   int n = count(name);
                   return "211 " + std::to_string(n) + " 1 " + std::to_string(n) + " " + name +
                          "\r\n";
               }});
    server.on({.prefix = "XHDR", .inGroup = [count](const std::string&, const std::string& group) {
                   long last = count(group);
                   std::vector<std::string> lines;
                   for (long i = 1; i <= last; ++i)
                       lines.push_back(std::to_string(i) + " Subject " + std::to_string(i));
                   return FakeNntp::block("221 subjects", lines);
               }});
}

void serveTwoEach(FakeNntp& server) {
    serveGroups(server, [](const std::string&) { return 2; });
}

void search(e2e::Session& s, const std::string& pattern) {
    s.press(Key::F4);
    s.answer("Enter pattern-->", pattern + "\r");
}

std::string lines(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += n + "\n";
    return out;
}

TEST(SubscriptionsFake, LoadStatesFollowTheLoaderAndOnlyLinesOnScreenAreRewritten) {
    FakeNntp server;
    serveGroups(server, [](const std::string& name) { return std::stoi(name.substr(2)) + 1; });
    // The loader is held at slot 7 for a while.
    server.on(
        {.conn = 1, .prefix = "GROUP s.00007", .reply = "211 8 1 8 s.00007\r\n", .delayMs = 3000});
    e2e::TempDir etc;
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i)
        names.push_back(numbered("s", i));
    etc.write("news.grp", lines(names));
    e2e::Session s(etc, {server.address(), "-n", "-s"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, title)) << t.screen();
    EXPECT_EQ(t.row(23), keyLine);
    EXPECT_EQ(t.row(24), "");
    ASSERT_TRUE(s.pressUntil(Key::F9, 7, loadedLine(names[6], 7))) << t.screen();
    EXPECT_EQ(t.row(8), loadingLine(names[7]));
    EXPECT_EQ(t.row(22), loadingLine(names[21]));

    s.press(Key::End);
    EXPECT_EQ(t.row(1), loadingLine(names[8]));
    t.pause(3500);
    s.press(Key::F9);
    EXPECT_EQ(t.row(0), title) << "slot 7 is above the list rows now: nothing is written for it";
    EXPECT_EQ(t.row(1), loadedLine(names[8], 9));
    EXPECT_EQ(t.row(22), loadedLine(names[29], 30));
    expectAttribute(t, 22, cursorColor);
    expectAttribute(t, 21, textColor);
    s.press(Key::Home);
    EXPECT_EQ(t.row(8), loadedLine(names[7], 8));
    EXPECT_TRUE(s.beeps().empty());
    EXPECT_EQ(s.quit(), 0);
}

TEST(SubscriptionsFake, DeletedSubscriptionsLeaveAndTheHeadersScreenShowsAGroupStillThere) {
    FakeNntp server;
    serveTwoEach(server);
    e2e::TempDir etc;
    etc.write("news.grp", "a.one\nb.two 1 1\nc.three\nd.four\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus("a.one", 2, 1))) << t.screen();
    s.press(Key::F3);
    ASSERT_TRUE(s.pressUntil(Key::F9, 4, loadedLine("d.four", 2))) << t.screen();
    s.press(Key::Space);
    s.press(Key::Down);
    s.press(Key::Space);
    expectAttribute(t, 1, markedColor);
    expectAttribute(t, 3, markedColor);
    s.press(Key::F7);
    s.answer("Are you sure you want to delete all marked subscriptions (y/n)?", "y");
    EXPECT_EQ(t.row(1), loadedLine("b.two", 1));
    EXPECT_EQ(t.row(2), loadedLine("d.four", 2));
    EXPECT_EQ(t.row(3), "");
    expectAttribute(t, 1, textColor);
    expectAttribute(t, 2, cursorColor); // the cursor followed the last slot up

    // The group shown was deleted: the headers screen goes on with one that
    // is still subscribed.
    s.press(Key::F3);
    ASSERT_TRUE(s.show(0, e2e::headersStatus("b.two", 1, 1))) << t.screen();
    EXPECT_EQ(t.row(1), "2 Subject 2");

    // Deleting another one leaves the group shown as it was.
    s.press(Key::F3);
    s.press(Key::Space);
    s.press(Key::F7);
    s.answer("Are you sure you want to delete all marked subscriptions (y/n)?", "Y");
    EXPECT_EQ(t.row(1), loadedLine("b.two", 1));
    EXPECT_EQ(t.row(2), "");
    s.press(Key::Esc);
    ASSERT_TRUE(s.show(0, e2e::headersStatus("b.two", 1, 1))) << t.screen();
    EXPECT_TRUE(s.beeps().empty()) << "Space on the last line moves down without a sound";
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "b.two 1 1\n") << "read ranges moved with their group";
}

TEST(SubscriptionsFake, AnEmptyTableRefusesNothingHarmfullyAndTakesANewGroup) {
    FakeNntp server;
    serveTwoEach(server);
    e2e::TempDir etc;
    etc.write("news.grp", "");
    e2e::Session s(etc, {server.address(), "-n", "-s"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, title)) << t.screen();
    for (Key k : {Key::F6, Key::F7, Key::F10, Key::Enter, Key::End, Key::PgDn, Key::Space, Key::Up,
                  Key::Down, Key::Home, Key::PgUp})
        s.press(k);
    EXPECT_EQ(t.row(0), title);
    EXPECT_EQ(t.row(1), "");
    EXPECT_EQ(t.row(23), keyLine);
    EXPECT_EQ(s.beeps().size(), 4u) << "F7, PgDn, Up and PgUp are refused";

    s.press(Key::F2);
    s.answer("Enter group name -->", "g.new\r");
    ASSERT_TRUE(s.show(1, loadedLine("g.new", 2))) << t.screen();
    expectAttribute(t, 1, cursorColor);
    s.press(Key::F10);
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.new", 2, 1))) << t.screen();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.new\n");
}

TEST(SubscriptionsFake, TheTableTakesAtMostFourThousandSubscriptions) {
    FakeNntp server;
    serveGroups(server, [](const std::string&) { return 0; });
    server.on(
        {.prefix = "LIST", .reply = FakeNntp::block("215 list", {"x.one 2 1 y", "x.two 2 1 y"})});
    e2e::TempDir etc;
    std::vector<std::string> names;
    for (int i = 0; i < 3999; ++i)
        names.push_back(numbered("t", i));
    etc.write("news.grp", lines(names));
    e2e::Session s(etc, {server.address(), "-n", "-s"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, title)) << t.screen();
    s.press(Key::End);
    ASSERT_TRUE(s.pressUntil(Key::F9, 22, loadedLine(names.back(), 0))) << t.screen();

    s.press(Key::F2);
    s.answer("Enter group name -->", "g.last\r");
    ASSERT_TRUE(s.show(22, loadedLine(names.back(), 0))) << "the cursor stays" << t.screen();
    s.press(Key::End);
    EXPECT_EQ(t.row(22), loadedLine("g.last", 0));
    s.press(Key::F2);
    ASSERT_TRUE(t.waitForText("You cannot subscribe to more than 4000 groups.")) << t.screen();
    t.send(" ");
    ASSERT_TRUE(s.show(0, title));

    s.press(Key::F8);
    ASSERT_TRUE(s.show(0, " These are all known groups.")) << t.screen();
    s.press(Key::Space, 2);
    s.press(Key::F3);
    ASSERT_TRUE(t.waitForText("2 marked groups were not added")) << t.screen();
    t.send(" ");
    ASSERT_TRUE(s.show(0, title)) << t.screen();
    EXPECT_EQ(s.quit(), 0);
    names.push_back("g.last");
    EXPECT_EQ(etc.read("news.grp"), lines(names));
}

TEST(SubscriptionsFake, CursorMarksAndPatternSurviveBetweenVisitsUntilAllGroupsAreOffered) {
    FakeNntp server;
    serveTwoEach(server);
    server.on({.prefix = "LIST", .reply = FakeNntp::block("215 list", {"z.new 2 1 y"})});
    e2e::TempDir etc;
    etc.write("news.grp", "a.one\nb.two\nc.three\nd.four\ne.five\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus("a.one", 2, 1))) << t.screen();
    s.press(Key::F3);
    ASSERT_TRUE(s.pressUntil(Key::F9, 5, loadedLine("e.five", 2))) << t.screen();
    s.press(Key::Down, 2);
    s.press(Key::Space);
    search(s, "d.f");
    EXPECT_EQ(t.row(1), loadedLine("d.four", 2));
    s.press(Key::F3);
    ASSERT_TRUE(s.show(0, e2e::headersStatus("a.one", 2, 1))) << t.screen();

    s.press(Key::F3);
    ASSERT_TRUE(s.show(0, title));
    EXPECT_EQ(t.row(1), loadedLine("d.four", 2)) << "cursor and top as they were left";
    expectAttribute(t, 1, cursorColor);
    s.press(Key::Home);
    expectAttribute(t, 3, markedColor);
    s.press(Key::F5);
    EXPECT_EQ(t.row(1), loadedLine("d.four", 2)) << "the screen's own pattern is repeated";

    search(s, "Loaded         2");
    EXPECT_EQ(t.row(1), loadedLine("a.one", 2)) << "the state column is searched too";
    search(s, "loaded");
    EXPECT_TRUE(t.waitForText("Not found. Press any key to continue.")) << "case counts";
    t.send(" ");
    t.settle(150);

    s.press(Key::F8);
    ASSERT_TRUE(s.show(0, " These are all known groups.")) << t.screen();
    s.press(Key::F3);
    ASSERT_TRUE(s.show(0, title)) << t.screen();
    EXPECT_EQ(t.row(1), loadedLine("a.one", 2));
    expectAttribute(t, 3, textColor);
    s.press(Key::End);
    EXPECT_EQ(t.row(5), loadedLine("e.five", 2)) << "nothing was added";
    EXPECT_EQ(t.row(6), "");
    EXPECT_EQ(s.quit(), 0);
}

TEST(SubscriptionsFake, LongNamesAreCutOnScreenButUsedWhole) {
    const std::string longName = "long.group.name.that.runs.past.fifty.columns.tail.only.here";
    ASSERT_GT(longName.size(), 50u);
    FakeNntp server;
    serveTwoEach(server);
    e2e::TempDir etc;
    etc.write("news.grp", "a.one\n" + longName + "\n");
    e2e::Session s(etc, {server.address(), "-n", "-s"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, title)) << t.screen();
    ASSERT_TRUE(s.pressUntil(Key::F9, 2, loadedLine(longName, 2))) << t.screen();
    EXPECT_EQ(t.row(2).substr(0, 50), longName.substr(0, 50));
    search(s, "only.here");
    EXPECT_TRUE(t.waitForText("Not found. Press any key to continue."))
        << "only the display line is searched";
    t.send(" ");
    ASSERT_TRUE(s.show(0, title));
    s.press(Key::Down);
    s.press(Key::Enter);
    ASSERT_TRUE(s.show(0, e2e::headersStatus(longName, 2, 1))) << t.screen();
    bool wholeName = false;
    for (const std::string& c : server.commands(1))
        wholeName = wholeName || c == "GROUP " + longName;
    EXPECT_TRUE(wholeName);
    EXPECT_EQ(s.quit(), 0);
}

TEST(SubscriptionsFake, OpeningWaitsForTheLoaderAndRebuildsAnEmptyList) {
    FakeNntp server;
    serveGroups(server, [](const std::string& name) { return name == "e.empty" ? 0 : 2; });
    server.on(
        {.conn = 1, .prefix = "GROUP s.slow", .reply = "211 2 1 2 s.slow\r\n", .delayMs = 4000});
    e2e::TempDir etc;
    etc.write("news.grp", "e.empty\ns.slow\n");
    e2e::Session s(etc, {server.address(), "-n", "-s"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, title)) << t.screen();
    ASSERT_TRUE(s.pressUntil(Key::F9, 1, loadedLine("e.empty", 0))) << t.screen();
    s.press(Key::Down);
    EXPECT_EQ(t.row(2), loadingLine("s.slow"));
    s.press(Key::F10);
    std::vector<e2e::Beep> oneBeep = {{100, 100}};
    EXPECT_EQ(s.beeps(), oneBeep) << "a group still loading is not opened";
    EXPECT_EQ(t.row(0), title);

    s.press(Key::Up);
    s.press(Key::F10);
    ASSERT_TRUE(t.waitForText("No messages in the group. Press a key.")) << t.screen();
    EXPECT_TRUE(server.waitForCommand(0, "GROUP e.empty")) << "rebuilt over the first connection";
    t.send(" ");
    ASSERT_TRUE(s.show(0, title));
    EXPECT_EQ(t.row(1), loadedLine("e.empty", 0));

    // An extended key is no answer to the quit question.
    t.send("q");
    ASSERT_TRUE(t.waitForText("Do you really want to quit (y/n) ?"));
    s.press(Key::F1);
    ASSERT_TRUE(s.show(0, title)) << t.screen();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "e.empty\ns.slow\n");
}

} // namespace
