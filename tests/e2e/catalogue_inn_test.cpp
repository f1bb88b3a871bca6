// Finding groups against a real news server: the first start offers every
// group and caches them in news.all; later starts offer the groups created
// since the time in news.tim; -n leaves that time alone.
#include <gtest/gtest.h>

#include <ctime>
#include <thread>

#include "e2e/session.h"
#include "support/inn_server.h"

using testsupport::Article;
using testsupport::InnServer;
using testsupport::Key;

namespace {

const std::string allGroupsTitle = " These are all known groups. Please mark those you want to be "
                                   "subscribed to.";
const std::string newGroupsTitle =
    "These are new groups. Please mark those you want to be subscribed to";

std::vector<Article> articles(int count) {
    std::vector<Article> out;
    for (int i = 1; i <= count; ++i)
        out.push_back({{{"Subject", "Article " + std::to_string(i)}}, "body\n"});
    return out;
}

// Puts the marking list's cursor on the group and marks it.
void markGroup(e2e::Session& s, const std::string& group) {
    s.press(Key::F4);
    ASSERT_TRUE(s.term().waitForText("Enter pattern-->"));
    s.term().send(group + "\r");
    ASSERT_TRUE(s.show(1, " " + group)) << s.term().screen();
    s.press(Key::Space);
    ASSERT_EQ(s.term().row(1), ">" + group);
}

// NEWGROUPS counts whole seconds: a group created in the second of a check
// is new for the next check too.
void nextSecond() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
}

// news.tim as UTC seconds; -1 when it is not in the yymmdd hhmmss form.
long checkTime(const std::string& text) {
    std::tm t{};
    if (text.size() != 13 || !strptime(text.c_str(), "%y%m%d %H%M%S", &t)) return -1;
    return static_cast<long>(timegm(&t));
}

bool hasRecord(const std::string& newsAll, const std::string& group) {
    return newsAll.find(static_cast<char>(group.size() + 2) + (" " + group) + '\0') !=
           std::string::npos;
}

TEST(CatalogueInn, FirstStartOffersAllGroupsAndLaterStartsTheNewOnes) {
    InnServer& inn = InnServer::shared();
    std::string one = testsupport::uniqueGroupName("first.use");
    std::string two = testsupport::uniqueGroupName("first.use");
    inn.createGroup(one);
    inn.createGroup(two);
    inn.postMany(one, articles(3));
    inn.postMany(two, articles(2));
    // The list's order decides the subscriptions' order.
    std::string list = inn.ask({"LIST"});
    bool oneFirst = list.find(one + " ") < list.find(two + " ");
    const std::string& first = oneFirst ? one : two;
    const std::string& second = oneFirst ? two : one;
    nextSecond();

    e2e::TempDir etc;
    long started = static_cast<long>(time(nullptr));
    {
        e2e::Session s(etc, {inn.address()});
        ASSERT_TRUE(s.show(0, allGroupsTitle, 20000)) << s.term().screen();
        EXPECT_NE(s.term().output().find("Since this is the first time you are using VELK,"),
                  std::string::npos);
        markGroup(s, two);
        markGroup(s, one);
        s.press(Key::F3);
        ASSERT_TRUE(s.show(0, e2e::headersStatus(first, oneFirst ? 3 : 2, 1))) << s.term().screen();
        EXPECT_EQ(s.quit(), 0);
    }
    EXPECT_EQ(etc.read("news.grp"), first + "\n" + second + "\n");
    std::string cached = etc.read("news.all");
    EXPECT_TRUE(hasRecord(cached, one) && hasRecord(cached, two));
    EXPECT_EQ(static_cast<unsigned char>(cached.back()), 0xFF);
    long stamped = checkTime(etc.read("news.tim"));
    EXPECT_GE(stamped, started - 1) << etc.read("news.tim") << " is not the UTC time of the start";
    EXPECT_LE(stamped, static_cast<long>(time(nullptr)) + 1) << etc.read("news.tim");

    // Created after the check: offered as new at the next start.
    std::string later = testsupport::uniqueGroupName("created.later");
    inn.createGroup(later);
    nextSecond();
    {
        e2e::Session s(etc, {inn.address()});
        ASSERT_TRUE(s.show(0, newGroupsTitle)) << s.term().screen();
        EXPECT_EQ(s.term().row(1), " " + later);
        EXPECT_EQ(s.term().row(2), "") << "only the group created since the last check";
        s.press(Key::F3);
        ASSERT_TRUE(s.show(0, e2e::headersStatus(first, oneFirst ? 3 : 2, 1))) << s.term().screen();
        EXPECT_EQ(s.quit(), 0);
    }
    EXPECT_TRUE(hasRecord(etc.read("news.all"), later)) << "new groups extend news.all";

    // -n neither checks nor moves the time on: the group comes up later.
    std::string skipped = testsupport::uniqueGroupName("skipped");
    inn.createGroup(skipped);
    nextSecond();
    std::string checked = etc.read("news.tim");
    {
        e2e::Session s(etc, {inn.address(), "-n"});
        ASSERT_TRUE(s.show(0, e2e::headersStatus(first, oneFirst ? 3 : 2, 1))) << s.term().screen();
        EXPECT_EQ(s.quit(), 0);
    }
    EXPECT_EQ(etc.read("news.tim"), checked);
    e2e::Session s(etc, {inn.address()});
    ASSERT_TRUE(s.show(0, newGroupsTitle)) << s.term().screen();
    EXPECT_EQ(s.term().row(1), " " + skipped);
    EXPECT_EQ(s.term().row(2), "");
    s.press(Key::F3);
    ASSERT_TRUE(s.show(0, e2e::headersStatus(first, oneFirst ? 3 : 2, 1))) << s.term().screen();
    EXPECT_EQ(s.quit(), 0);
}

} // namespace
