// Reading a crossposted article marks it read in the other subscribed
// groups, by the numbers its Xref gives them, and never by numbers that
// are not this server's.
#include <gtest/gtest.h>

#include "reader/reader.h"

namespace {

struct XrefCase {
    const char* name;
    const char* xref;
    std::vector<ReadRange> otherRead; // of "b" afterwards
};

const XrefCase xrefCases[] = {
    {"OtherSubscribedGroup", "news.test a:2 b:11", {{11, 11}}},
    {"BlanksAndTabsBetweenTokens", "  news.test\ta:2   b:11 ", {{11, 11}}},
    {"UnsubscribedGroupIgnored", "news.test a:2 c:4 b:10", {{10, 10}}},
    {"AnotherServersNumbers", "other.test a:7 b:11", {}},
    {"NoServerName", "a:2 b:11", {}},
    {"OwnEntryOnly", "news.test a:2", {}},
    {"MalformedTokensSkipped", "news.test a:2 b:x b:-1 b: :11 b b:11x b:99999999999999999999", {}},
    {"Empty", "", {}},
};

class Crossposts : public ::testing::TestWithParam<XrefCase> {
  protected:
    void SetUp() override {
        subscriptions.slots.clear();
        for (const char* name : {"a", "b"}) {
            Subscription s;
            s.name = name;
            s.loaded = true;
            subscriptions.slots.push_back(std::move(s));
        }
        for (ArticleNumber n : {1, 2, 3})
            subscriptions[0].headers.add(n, "in a", false);
        for (ArticleNumber n : {10, 11})
            subscriptions[1].headers.add(n, "in b", false);
        subscriptions[1].readRanges = {{1, 5}};
    }
    void TearDown() override { subscriptions.slots.clear(); }
};

TEST_P(Crossposts, MarksByTheServersNumbersOnly) {
    const XrefCase& c = GetParam();
    markCrosspostsRead(c.xref, "a", 2);
    std::vector<ReadRange> expected = {{1, 5}};
    for (const ReadRange& r : c.otherRead)
        markRead(expected, r.low, r.high);
    EXPECT_EQ(subscriptions[1].readRanges, expected);
    const ArticleList& b = subscriptions[1].headers;
    for (size_t i = 0; i < b.size(); ++i)
        EXPECT_EQ(b[i].read, isRead(expected, b[i].number)) << "entry " << b[i].number;
    EXPECT_TRUE(subscriptions[0].readRanges.empty()) << "the group read in is the caller's";
}

INSTANTIATE_TEST_SUITE_P(Xref, Crossposts, ::testing::ValuesIn(xrefCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Articles marked read together (a thread): each is passed on by its own
// Xref, those without one or with another server's numbers stay where
// they are, and several reaching the same group all arrive.
TEST_F(Crossposts, MarksOfManyArticlesEachReachTheirGroups) {
    subscriptions[1].headers.add(12, "in b", false);
    const ReadArticle thread[] = {
        {"news.test a:1 b:12", 1}, {"", 2}, {"news.test a:3 b:10", 3}, {"other.test a:9 b:11", 2}};
    markCrosspostsRead("a", thread);
    EXPECT_EQ(subscriptions[1].readRanges, (std::vector<ReadRange>{{1, 5}, {10, 10}, {12, 12}}));
    const ArticleList& b = subscriptions[1].headers;
    std::vector<bool> read;
    for (size_t i = 0; i < b.size(); ++i)
        read.push_back(b[i].read);
    EXPECT_EQ(read, (std::vector<bool>{true, false, true})) << "entries 10, 11, 12";
    EXPECT_TRUE(subscriptions[0].readRanges.empty());
}

} // namespace
