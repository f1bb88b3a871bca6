// The subscriptions screen against a real news server: load states while
// the loader works, adding a group by name, deleting every subscription and
// quitting from the screen.
#include <gtest/gtest.h>

#include <cstdio>

#include "e2e/session.h"
#include "support/inn_server.h"

using testsupport::Article;
using testsupport::InnServer;
using testsupport::Key;

namespace {

// Load states change only when a key is pressed: the tests press F9, which
// does nothing else on the subscriptions screen.

const std::string title = " These are your subscriptions:";

// The name is padded or cut to exactly 50 columns, so the state starts at column 50 whatever the
// name's length. A group "g" with 3 messages gives "g", 49 spaces and "Loaded         3 messages".
// Tests compare the result with a whole screen row, so the spacing must match to the character.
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

// Each call makes a new group under a unique name, because all tests share one server and would
// otherwise see each other's articles. Subjects count from 1, and a count of 0 leaves the group
// empty without posting.
std::string groupWith(int count, const std::string& stem) {
    InnServer& inn = InnServer::shared();
    std::string name = testsupport::uniqueGroupName(stem);
    inn.createGroup(name);
    std::vector<Article> batch;
    for (int i = 1; i <= count; ++i)
        batch.push_back({{{"Subject", "Subject number " + std::to_string(i)}}, "body\n"});
    if (count > 0) inn.postMany(name, batch);
    return name;
}

TEST(SubscriptionsInn, LoadStatesTurnFromBeingLoadedToLoadedWithCounts) {
    // The big group comes first in news.grp, so its 20000 articles keep the loader busy while row
    // 2 is checked. With a small group here the second one could be loaded before the first screen
    // is read.
    std::string big = groupWith(20000, "big");
    std::string small = groupWith(3, "small");
    e2e::TempDir etc;
    etc.write("news.grp", big + "\n" + small + "\n");
    e2e::Session s(etc, {InnServer::shared().address(), "-n", "-s"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, title)) << t.screen();
    EXPECT_EQ(t.row(2), loadingLine(small)) << "the loader is still on the big group";
    ASSERT_TRUE(s.pressUntil(Key::F9, 2, loadedLine(small, 3))) << t.screen();
    // No wait is needed here: the loader takes the groups in file order, so once the small one is
    // loaded the big one is too.
    EXPECT_EQ(t.row(1), loadedLine(big, 20000));
    EXPECT_EQ(s.quit(), 0);
}

TEST(SubscriptionsInn, AddingByNameChecksTheGroupAndOpensItAtOnce) {
    std::string base = groupWith(2, "base");
    std::string added = groupWith(4, "added");
    std::string unknown = testsupport::uniqueGroupName("unknown");
    e2e::TempDir etc;
    etc.write("news.grp", base + "\n");
    e2e::Session s(etc, {InnServer::shared().address(), "-n", "-s"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, title)) << t.screen();
    ASSERT_TRUE(s.pressUntil(Key::F9, 1, loadedLine(base, 2))) << t.screen();

    s.press(Key::F2);
    s.answer("Enter group name -->", unknown + "\r");
    ASSERT_TRUE(t.waitForText("Press any key to continue")) << t.screen();
    // The newline at the end of the searched text requires that nothing follows the message on its
    // screen row.
    EXPECT_NE(t.screen().find("411 No such group " + unknown + "\n"), std::string::npos)
        << "the server's line ends its own line: " << t.screen();
    t.send(" ");
    ASSERT_TRUE(s.show(0, title));
    EXPECT_EQ(t.row(2), "") << "nothing added";

    s.press(Key::F2);
    s.answer("Enter group name -->", added + "\r");
    // F9 is not pressed here, unlike for the group read from the file: an added group must show
    // its count without another key.
    ASSERT_TRUE(s.show(2, loadedLine(added, 4))) << t.screen();
    s.press(Key::Down);
    s.press(Key::F10);
    ASSERT_TRUE(s.show(0, e2e::headersStatus(added, 4, 1))) << t.screen();
    EXPECT_EQ(t.row(1), "1 Subject number 1");

    s.press(Key::F3);
    ASSERT_TRUE(s.show(0, title));
    s.press(Key::F2);
    s.answer("Enter group name -->", "\r");
    ASSERT_TRUE(s.show(0, title)) << "adding stays available";
    EXPECT_EQ(s.quit(), 0);
    // The refused name and the empty answer leave no trace in the file, and the added group has no
    // read range because none of its articles was opened.
    EXPECT_EQ(etc.read("news.grp"), base + "\n" + added + "\n");
}

TEST(SubscriptionsInn, DeletingEverySubscriptionRemovesNewsTimAndEndsTheReader) {
    std::string one = groupWith(2, "gone");
    std::string two = groupWith(2, "gone");
    e2e::TempDir etc;
    // The range 1 1 marks one of the second group's two articles as read, which is why its row
    // later shows 1 message.
    etc.write("news.grp", one + "\n" + two + " 1 1\n");
    etc.write("news.tim", "990101 000000");
    e2e::Session s(etc, {InnServer::shared().address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus(one, 2, 1))) << t.screen();
    s.press(Key::F3);
    ASSERT_TRUE(s.pressUntil(Key::F9, 2, loadedLine(two, 1))) << t.screen();
    // Two presses mark both subscriptions, so the deletion leaves none.
    s.press(Key::Space, 2);
    s.press(Key::F7);
    s.answer("Are you sure you want to delete all marked subscriptions (y/n)?", "y");
    // The reader ends by itself with status 1, so the test waits for the exit instead of calling
    // quit().
    EXPECT_EQ(t.waitExit(), 1) << t.screen();
    EXPECT_FALSE(etc.exists("news.tim")) << "the next start is a first start";
    EXPECT_EQ(etc.read("news.grp"), "");
}

TEST(SubscriptionsInn, QuitFromTheScreenWritesTheReadMarks) {
    std::string group = groupWith(5, "quit");
    e2e::TempDir etc;
    etc.write("news.grp", group + " 1 2\n");
    e2e::Session s(etc, {InnServer::shared().address(), "-n", "-s"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, title)) << t.screen();
    ASSERT_TRUE(s.pressUntil(Key::F9, 1, loadedLine(group, 3))) << t.screen();
    s.press(Key::Enter);
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 3, 1))) << t.screen();
    // Articles 1 and 2 are already read, so this opens article 3, and the saved range grows from 1
    // 2 to 1 3.
    s.press(Key::F2);
    ASSERT_TRUE(t.waitForText("body")) << t.screen();
    s.press(Key::Esc);
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 3, 1))) << t.screen();
    s.press(Key::F3);
    ASSERT_TRUE(s.show(0, title));
    t.send("n");
    // The pause gives a wrong reaction to the key time to show; an immediate check could pass
    // before the screen changed.
    t.settle(150);
    EXPECT_EQ(t.row(0), title) << "only y or Y quits";
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), group + " 1 3\n");
}

} // namespace
