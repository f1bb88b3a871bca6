// The loader's text helpers: GROUP ranges, list entries from headers and
// walking the lines of a block.
#include <gtest/gtest.h>

#include "loader/loader.h"

namespace {

TEST(GroupRange, FromTheStatusLine) {
    long first = -1, last = -1;
    groupRange("211 507 1 507 g", first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 507);
    groupRange("211 3 1000 1002 comp.lang.c", first, last);
    EXPECT_EQ(first, 1000);
    EXPECT_EQ(last, 1002);
}

TEST(GroupRange, ErrorLineGivesNothing) {
    long first = -1, last = -1;
    groupRange("411 No such group g", first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    groupRange("", first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
}

struct HeadCase {
    const char* name;
    std::string block;
    std::string entry;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const HeadCase& c, std::ostream* os) {
    *os << c.name;
}

class EntryFromHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(EntryFromHead, Gives) {
    EXPECT_EQ(entryFromHead(42, GetParam().block), GetParam().entry);
}

INSTANTIATE_TEST_SUITE_P(
    Loader, EntryFromHead,
    ::testing::Values(HeadCase{"SubjectKeepsItsBlank",
                               "From: a@b\r\nSubject: Hello\r\nLines: 3\r\n.\r\n", "42 Hello"},
                      HeadCase{"NoSubject", "From: a@b\r\n.\r\n", "42 No Subject line"},
                      HeadCase{"LowerCaseDoesNotCount", "subject: quiet\r\n.\r\n",
                               "42 No Subject line"},
                      HeadCase{"EmptySubject", "Subject:\r\n.\r\n", "42"},
                      HeadCase{"OnlyAtTheStartOfALine",
                               "X-Original-Subject: old\r\nSubject: new\r\n.\r\n", "42 new"},
                      HeadCase{"LongSubjectCut", "Subject: " + std::string(120, 's') + "\r\n.\r\n",
                               "42 " + std::string(76, 's')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EntryFromHeadLength, IsAtMostTheEntryWidth) {
    EXPECT_EQ(entryFromHead(7, "Subject: " + std::string(120, 's') + "\r\n.\r\n").size(),
              maxEntryText);
    EXPECT_EQ(maxEntryText, 79u);
}

TEST(ForEachLine, StopsAtTheTerminatingLine) {
    std::vector<std::string> seen;
    forEachLine(std::string_view("a\r\n..\r\n\r\nb\r\n.\r\nafter\r\n"), [&](std::string_view l) {
        seen.emplace_back(l);
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "..", "", "b"}));
}

TEST(ForEachLine, StopsAtALineWithoutCrLfOrWhenTold) {
    std::vector<std::string> seen;
    forEachLine(std::string_view("a\r\nb"), [&](std::string_view l) {
        seen.emplace_back(l);
        return true;
    });
    EXPECT_EQ(seen, std::vector<std::string>{"a"});

    seen.clear();
    forEachLine(std::string_view("a\r\nstop\r\nc\r\n.\r\n"), [&](std::string_view l) {
        seen.emplace_back(l);
        return l != "stop";
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "stop"}));
}

} // namespace
