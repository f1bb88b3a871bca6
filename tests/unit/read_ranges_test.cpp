// Read ranges: a group's read articles kept as ascending, separate ranges.
#include <gtest/gtest.h>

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

} // namespace
