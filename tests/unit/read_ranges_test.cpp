// Read ranges: a group's read articles kept as ascending, separate ranges.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>

#include "files/files.h"

namespace {

using Ranges = std::vector<ReadRange>;

struct MarkCase {
    const char* name;
    Ranges before;
    std::vector<long> marks;
    Ranges after;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const MarkCase& c, std::ostream* os) {
    *os << c.name;
}

class MarkReadTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkReadTest, GivesTheExpectedRanges) {
    Ranges r = GetParam().before;
    for (long n : GetParam().marks)
        markRead(r, n);
    EXPECT_EQ(r, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    ReadRanges, MarkReadTest,
    ::testing::Values(
        MarkCase{"FillsTheGapBetweenTwoRanges", {{1, 4}, {6, 9}}, {5}, {{1, 9}}},
        MarkCase{"StartsARangeBeforeTheHead", {{7, 9}}, {5}, {{5, 5}, {7, 9}}},
        MarkCase{"ThenJoinsItToTheNext", {{7, 9}}, {5, 6}, {{5, 9}}},
        MarkCase{"IntoAnEmptyList", {}, {3}, {{3, 3}}},
        MarkCase{"TwiceChangesNothing", {}, {3, 3}, {{3, 3}}},
        MarkCase{"InsideARangeChangesNothing", {{1, 9}}, {1, 5, 9}, {{1, 9}}},
        MarkCase{"ExtendsTheHeadDownwards", {{5, 9}}, {4}, {{4, 9}}},
        MarkCase{"ExtendsTheTailUpwards", {{1, 4}, {6, 9}}, {10}, {{1, 4}, {6, 10}}},
        MarkCase{"AfterTheTail", {{1, 4}}, {8}, {{1, 4}, {8, 8}}},
        MarkCase{"FarBeforeTheHead", {{10, 12}, {20, 22}}, {1}, {{1, 1}, {10, 12}, {20, 22}}},
        MarkCase{
            "BetweenTwoRangesNotTouching", {{1, 2}, {10, 12}}, {6}, {{1, 2}, {6, 6}, {10, 12}}},
        MarkCase{"JoinsFromBelowTheUpperRange", {{1, 4}, {7, 9}}, {6, 5}, {{1, 9}}},
        MarkCase{"JoinsFromAboveTheLowerRange", {{1, 4}, {7, 9}}, {5, 6}, {{1, 9}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadRanges, IsReadInsideRangesOnly) {
    const Ranges r = {{1, 4}, {10, 12}};
    EXPECT_TRUE(isRead(r, 1));
    EXPECT_TRUE(isRead(r, 4));
    EXPECT_TRUE(isRead(r, 10));
    EXPECT_TRUE(isRead(r, 12));
    EXPECT_FALSE(isRead(r, 0));
    EXPECT_FALSE(isRead(r, 5));
    EXPECT_FALSE(isRead(r, 9));
    EXPECT_FALSE(isRead(r, 13));
    EXPECT_FALSE(isRead(Ranges{}, 1));
}

TEST(ReadRanges, SkipLeadingReadRange) {
    long first = 1;
    skipLeadingReadRange(Ranges{{1, 40}, {50, 60}}, first);
    EXPECT_EQ(first, 41);

    first = 1;
    skipLeadingReadRange(Ranges{{5, 40}}, first);
    EXPECT_EQ(first, 1);

    // A group whose low mark moved past the start of the first range.
    first = 20;
    skipLeadingReadRange(Ranges{{1, 40}}, first);
    EXPECT_EQ(first, 41);

    first = 7;
    skipLeadingReadRange(Ranges{}, first);
    EXPECT_EQ(first, 7);
}

// Any order of marks keeps the list in its canonical form and in agreement
// with the plain set of marked numbers.
TEST(ReadRanges, RandomMarksKeepTheListCanonical) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 200; ++round) {
        Ranges r;
        std::set<long> marked;
        std::uniform_int_distribution<long> number(1, 60);
        for (int i = 0; i < 80; ++i) {
            long n = number(rng);
            markRead(r, n);
            marked.insert(n);
            for (size_t k = 0; k < r.size(); ++k) {
                ASSERT_LE(r[k].low, r[k].high);
                if (k > 0) {
                    ASSERT_GT(r[k].low, r[k - 1].high + 1) << "ranges touch or overlap";
                }
            }
        }
        for (long n = 0; n <= 61; ++n)
            ASSERT_EQ(isRead(r, n), marked.count(n) == 1) << "article " << n;
    }
}

struct RunCase {
    const char* name;
    Ranges before;
    ArticleNumber low, high;
    Ranges after;
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

class MarkRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(MarkRunTest, MarksTheRunAsOneRange) {
    Ranges r = GetParam().before;
    markRead(r, GetParam().low, GetParam().high);
    EXPECT_EQ(r, GetParam().after);
}

constexpr ArticleNumber top = std::numeric_limits<ArticleNumber>::max();

INSTANTIATE_TEST_SUITE_P(
    ReadRanges, MarkRunTest,
    ::testing::Values(
        RunCase{"IntoAnEmptyList", {}, 2, 1999999999, {{2, 1999999999}}},
        RunCase{"LowAboveHighMarksNothing", {{1, 3}}, 9, 8, {{1, 3}}},
        RunCase{"SingleNumber", {{1, 3}}, 7, 7, {{1, 3}, {7, 7}}},
        RunCase{"BeforeEverything", {{10, 12}}, 1, 5, {{1, 5}, {10, 12}}},
        RunCase{"TouchingTheNextFromBelow", {{10, 12}}, 1, 9, {{1, 12}}},
        RunCase{"TouchingThePreviousFromAbove", {{1, 4}, {20, 30}}, 5, 9, {{1, 9}, {20, 30}}},
        RunCase{"BridgingTwoRanges", {{1, 4}, {10, 12}}, 5, 9, {{1, 12}}},
        RunCase{"SwallowingSeveral",
                {{1, 2}, {5, 6}, {8, 9}, {12, 14}, {40, 41}},
                4,
                13,
                {{1, 2}, {4, 14}, {40, 41}}},
        RunCase{"InsideOneChangesNothing", {{1, 20}}, 5, 9, {{1, 20}}},
        RunCase{"CoveringOneWhole", {{5, 6}}, 1, 10, {{1, 10}}},
        RunCase{"BetweenWithoutTouching", {{1, 2}, {20, 22}}, 5, 9, {{1, 2}, {5, 9}, {20, 22}}},
        RunCase{"BeyondThirtyTwoBits",
                {{1, 5}},
                2999999990LL,
                3000000001LL,
                {{1, 5}, {2999999990LL, 3000000001LL}}},
        RunCase{"UpToTheLargestNumber", {{top - 1, top}}, top - 5, top - 2, {{top - 5, top}}},
        RunCase{"FromZero", {{2, 3}}, 0, 1, {{0, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadRanges, IsReadAtTheEndsOfTheNumberType) {
    const Ranges r = {{0, 0}, {top, top}};
    EXPECT_TRUE(isRead(r, 0));
    EXPECT_TRUE(isRead(r, top));
    EXPECT_FALSE(isRead(r, 1));
    EXPECT_FALSE(isRead(r, top - 1));
    EXPECT_FALSE(isRead(r, -1));
}

// Runs and single numbers in any order, checked against the plain set of
// numbers marked: the list stays canonical and isRead agrees everywhere.
TEST(ReadRanges, RandomRunsAgreeWithASetOfNumbers) {
    std::mt19937 rng(2718);
    for (int round = 0; round < 300; ++round) {
        Ranges r;
        std::set<ArticleNumber> marked;
        std::uniform_int_distribution<ArticleNumber> start(1, 200);
        std::uniform_int_distribution<ArticleNumber> length(-2, 12);
        for (int i = 0; i < 40; ++i) {
            ArticleNumber low = start(rng), high = low + length(rng);
            markRead(r, low, high);
            for (ArticleNumber n = low; n <= high; ++n)
                marked.insert(n);
            for (size_t k = 1; k < r.size(); ++k)
                ASSERT_GT(r[k].low, r[k - 1].high + 1) << "ranges touch or overlap";
        }
        for (ArticleNumber n = 0; n <= 215; ++n)
            ASSERT_EQ(isRead(r, n), marked.count(n) == 1) << "article " << n;
    }
}

struct NormaliseCase {
    const char* name;
    Ranges before;
    Ranges after;
};

void PrintTo(const NormaliseCase& c, std::ostream* os) {
    *os << c.name;
}

class NormaliseTest : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseTest, GivesTheCanonicalForm) {
    Ranges r = GetParam().before;
    normaliseReadRanges(r);
    EXPECT_EQ(r, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    ReadRanges, NormaliseTest,
    ::testing::Values(
        NormaliseCase{"AlreadyCanonical", {{1, 4}, {6, 9}}, {{1, 4}, {6, 9}}},
        NormaliseCase{"Empty", {}, {}},
        NormaliseCase{"Unsorted", {{20, 30}, {1, 4}, {8, 9}}, {{1, 4}, {8, 9}, {20, 30}}},
        NormaliseCase{"Overlapping", {{1, 10}, {5, 20}}, {{1, 20}}},
        NormaliseCase{"Touching", {{1, 4}, {5, 9}}, {{1, 9}}},
        NormaliseCase{"Contained", {{1, 100}, {20, 30}, {40, 50}}, {{1, 100}}},
        NormaliseCase{"Repeated", {{3, 3}, {3, 3}}, {{3, 3}}},
        NormaliseCase{"LowAboveHighDropped", {{9, 1}, {3, 4}}, {{3, 4}}},
        NormaliseCase{"AtTheLargestNumber", {{top, top}, {top - 1, top - 1}}, {{top - 1, top}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Normalised ranges from any list answer like the set of their numbers.
TEST(ReadRanges, RandomListsNormaliseToTheirSetOfNumbers) {
    std::mt19937 rng(31415);
    std::uniform_int_distribution<ArticleNumber> number(0, 120);
    for (int round = 0; round < 300; ++round) {
        Ranges r(static_cast<size_t>(number(rng) % 15));
        std::set<ArticleNumber> marked;
        for (ReadRange& range : r) {
            range = {number(rng), number(rng)};
            for (ArticleNumber n = range.low; n <= range.high; ++n)
                marked.insert(n);
        }
        normaliseReadRanges(r);
        for (size_t k = 1; k < r.size(); ++k)
            ASSERT_GT(r[k].low, r[k - 1].high + 1);
        for (ArticleNumber n = -1; n <= 121; ++n)
            ASSERT_EQ(isRead(r, n), marked.count(n) == 1) << "article " << n;
    }
}

} // namespace
