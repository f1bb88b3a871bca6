// A crosspost is read once: reading it in one subscribed group marks it
// read in the others, by the numbers the server gave it there.
#include <gtest/gtest.h>

#include <functional>

#include "e2e/session.h"
#include "support/inn_server.h"

using testsupport::Article;
using testsupport::InnServer;
using testsupport::Key;

namespace {

Article article(const std::string& subject, const std::string& body) {
    return {{{"Subject", subject}}, body + "\n"};
}

class Crossposts : public ::testing::Test {
  protected:
    void SetUp() override {
        first = testsupport::uniqueGroupName("xposta");
        second = testsupport::uniqueGroupName("xpostb");
        third = testsupport::uniqueGroupName("xpostc"); // not subscribed
        InnServer& inn = InnServer::shared();
        for (const std::string& g : {first, second, third})
            inn.createGroup(g);
        // The crosspost is second in the first group, first in the second:
        // the numbers differ.
        inn.post(first, article("Only in the first", "first's own"));
        Article both = article("In both groups", "crossposted text");
        both.headers.push_back({"Newsgroups", third + "," + first + "," + second});
        inn.post(first, both);
        inn.post(second, article("Only in the second", "second's own"));
        etc.write("news.grp", first + "\n" + second + "\n");
    }
    std::string first, second, third;
    e2e::TempDir etc;
};

TEST_F(Crossposts, ReadInOneGroupIsReadInTheOther) {
    e2e::Session s(etc, {InnServer::shared().address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(2, "2 In both groups")) << t.screen();
    s.press(Key::Down);
    s.press(Key::Enter);
    ASSERT_TRUE(s.showText("crossposted text")) << t.screen();
    s.press(Key::Esc);
    s.press(Key::F8);
    ASSERT_TRUE(s.show(0, " Group " + second)) << t.screen();
    EXPECT_EQ(t.row(1), "1■In both groups") << "entering the second group shows it read";
    EXPECT_EQ(t.row(2), "2 Only in the second");
    t.send("\t");
    ASSERT_TRUE(s.showText("second's own")) << "Tab passes the crosspost by: " << t.screen();
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), first + " 2 2\n" + second + " 1 2\n");
}

TEST_F(Crossposts, SpaceReadsOnWithoutOfferingItAgain) {
    e2e::Session s(etc, {InnServer::shared().address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(2, "2 In both groups")) << t.screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("first's own")) << t.screen();
    s.press(Key::Space);
    ASSERT_TRUE(s.showText("crossposted text")) << t.screen();
    s.press(Key::Space);
    ASSERT_TRUE(s.showText("second's own")) << "the crosspost is not offered again: " << t.screen();
    s.press(Key::Space);
    ASSERT_TRUE(s.showText("No more unread articles")) << t.screen();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), first + " 1 2\n" + second + " 1 2\n");
}

// Marking articles read without opening them passes the marks on the
// same way, by the Xref of the group's overview.
struct BulkMark {
    const char* name;
    bool threads;
    std::function<void(e2e::Session&)> mark; // with the bar on the crosspost
    const char* firstRead;                   // in news.grp
};

void PrintTo(const BulkMark& m, std::ostream* os) {
    *os << m.name;
}

class CrosspostMarks : public Crossposts, public ::testing::WithParamInterface<BulkMark> {};

TEST_P(CrosspostMarks, ReachTheOtherGroup) {
    const BulkMark& m = GetParam();
    if (m.threads) etc.write("news.opt", "threads on\n");
    e2e::Session s(etc, {InnServer::shared().address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(2, "2 In both groups")) << t.screen();
    s.press(Key::Down);
    m.mark(s);
    s.press(Key::F8);
    ASSERT_TRUE(s.show(0, " Group " + second)) << t.screen();
    EXPECT_EQ(t.row(1), "1■In both groups") << t.screen();
    EXPECT_EQ(t.row(2), "2 Only in the second");
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), first + " " + m.firstRead + "\n" + second + " 1 1\n");
}

const BulkMark bulkMarks[] = {
    {"ThreadRead", true,
     [](e2e::Session& s) {
         s.term().send("T");
         s.term().settle();
     },
     "2 2"},
    {"MarkUpToTheCursor", false, [](e2e::Session& s) { s.press(Key::ShiftF9); }, "1 2"},
    {"RemoveFromTheList", false, [](e2e::Session& s) { s.press(Key::Del); }, "2 2"},
};

INSTANTIATE_TEST_SUITE_P(Keys, CrosspostMarks, ::testing::ValuesIn(bulkMarks),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
