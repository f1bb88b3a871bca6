// The article model and the builder's text helpers: GROUP replies, subjects
// from headers and walking the lines of a block.
#include <gtest/gtest.h>

#include "loader/loader.h"

namespace {

struct ReplyCase {
    const char* line;
    bool valid;
    ArticleNumber first, last;
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.line));
}

class GroupReplyTest : public ::testing::TestWithParam<ReplyCase> {};

// A number that does not fit, or is no number, is an error: never another
// number (2999999990 once became 299999999).
TEST_P(GroupReplyTest, ParsesStrictly) {
    std::optional<GroupReply> r = parseGroupReply(GetParam().line);
    ASSERT_EQ(r.has_value(), GetParam().valid) << GetParam().line;
    if (!r) return;
    EXPECT_EQ(r->first, GetParam().first);
    EXPECT_EQ(r->last, GetParam().last);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, GroupReplyTest,
    ::testing::Values(ReplyCase{"211 507 1 507 g", true, 1, 507},
                      ReplyCase{"211 3 1000 1002 comp.lang.c", true, 1000, 1002},
                      ReplyCase{"211 2 2999999990 3000000001 g", true, 2999999990, 3000000001},
                      ReplyCase{"211 0 1 0", true, 1, 0},
                      ReplyCase{"211 1 1 99999999999999999999 g", false, 0, 0},
                      ReplyCase{"211 1 -1 5 g", false, 0, 0},
                      ReplyCase{"211 1 1x 5 g", false, 0, 0}, ReplyCase{"211 5", false, 0, 0},
                      ReplyCase{"411 No such group g", false, 0, 0}, ReplyCase{"", false, 0, 0}));

struct HeadCase {
    const char* name;
    std::string block;
    std::string subject;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const HeadCase& c, std::ostream* os) {
    *os << c.name;
}

class SubjectFromHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(SubjectFromHead, Gives) {
    EXPECT_EQ(subjectFromHead(GetParam().block), GetParam().subject);
}

INSTANTIATE_TEST_SUITE_P(
    Loader, SubjectFromHead,
    ::testing::Values(
        HeadCase{"Plain", "From: a@b\r\nSubject: Hello\r\nLines: 3\r\n.\r\n", "Hello"},
        HeadCase{"NoSubject", "From: a@b\r\n.\r\n", "No Subject line"},
        HeadCase{"LowerCaseDoesNotCount", "subject: quiet\r\n.\r\n", "No Subject line"},
        HeadCase{"EmptySubject", "Subject:\r\n.\r\n", ""},
        HeadCase{"OnlyAtTheStartOfALine", "X-Original-Subject: old\r\nSubject: new\r\n.\r\n",
                 "new"},
        HeadCase{"LongSubjectWhole", "Subject: " + std::string(120, 's') + "\r\n.\r\n",
                 std::string(120, 's')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArticleList, KeepsTheSubjectAsSentAndItsDecodedForm) {
    ArticleList list;
    list.add(7, "=?UTF-8?B?R3LDvMOfZQ==?=", false);
    list.add(9, "plain", true);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.subject(list[0]), "=?UTF-8?B?R3LDvMOfZQ==?=");
    EXPECT_EQ(list.decodedSubject(list[0]), "Grüße");
    EXPECT_EQ(list.decodedSubject(list[1]), "plain");
    EXPECT_TRUE(list[1].read);
}

// The appended entries' texts live at other offsets in the grown list.
TEST(ArticleList, AppendedEntriesKeepEveryTextOfTheirOwn) {
    ArticleList list, more;
    list.add({.number = 1, .subject = "old", .from = "Old <o@x.test>", .messageId = "<o@x>"},
             false);
    more.add({.number = 2,
              .subject = "=?UTF-8?B?R3LDvMOfZQ==?=",
              .from = "New One <n@x.test>",
              .date = "Tue, 22 Dec 2026 10:00:00 +0000",
              .messageId = "<n@x>",
              .references = "<o@x>",
              .bytes = 300,
              .lines = 4},
             true);
    list.append(more);
    ASSERT_EQ(list.size(), 2u);
    const HeaderEntry& e = list[1];
    EXPECT_EQ(e.number, 2);
    EXPECT_TRUE(e.read);
    EXPECT_EQ(list.subject(e), "=?UTF-8?B?R3LDvMOfZQ==?=");
    EXPECT_EQ(list.decodedSubject(e), "Grüße");
    EXPECT_EQ(list.from(e), "New One <n@x.test>");
    EXPECT_EQ(list.author(e), "New One");
    EXPECT_EQ(list.messageId(e), "<n@x>");
    EXPECT_EQ(list.references(e), "<o@x>");
    EXPECT_EQ(list.lines(e), 4u);
    EXPECT_NE(list.date(e), 0);
    EXPECT_EQ(list.subject(list[0]), "old");
    EXPECT_EQ(list.author(list[0]), "Old");
}

TEST(ArticleList, SortsNumbersThatCameOutOfOrderAndDropsRepeats) {
    ArticleList list;
    for (ArticleNumber n : {5, 3, 1, 4, 3})
        list.add(n, "s" + std::to_string(n), false);
    list.sortByNumber();
    std::vector<ArticleNumber> numbers;
    for (size_t i = 0; i < list.size(); ++i)
        numbers.push_back(list[i].number);
    EXPECT_EQ(numbers, (std::vector<ArticleNumber>{1, 3, 4, 5}));
    EXPECT_EQ(list.subject(list[1]), "s3");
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
