// Overview lines and their format list, as servers send them.
#include <gtest/gtest.h>

#include "loader/loader.h"

namespace {

struct LineCase {
    const char* name;
    std::string line;
    bool valid;
    ArticleNumber number;
    std::string subject, from, date, messageId, references;
    std::uint32_t bytes, lines;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class OverviewLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(OverviewLine, SplitsIntoItsFields) {
    const LineCase& k = GetParam();
    Overview o;
    ASSERT_EQ(parseOverviewLine(k.line, OverviewFormat{}, o), k.valid);
    if (!k.valid) return;
    EXPECT_EQ(o.number, k.number);
    EXPECT_EQ(o.subject, k.subject);
    EXPECT_EQ(o.from, k.from);
    EXPECT_EQ(o.date, k.date);
    EXPECT_EQ(o.messageId, k.messageId);
    EXPECT_EQ(o.references, k.references);
    EXPECT_EQ(o.bytes, k.bytes);
    EXPECT_EQ(o.lines, k.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OverviewLine,
    ::testing::Values(
        LineCase{"Full",
                 "7\tHello\tJane <j@x>\t22 Dec 2026 10:25:55 GMT\t<7@x>\t<1@x> <3@x>\t1234\t"
                 "17\tXref: h g:7",
                 true, 7, "Hello", "Jane <j@x>", "22 Dec 2026 10:25:55 GMT", "<7@x>", "<1@x> <3@x>",
                 1234, 17},
        LineCase{"EmptyFields", "8\t\t\t\t<8@x>\t\t\t", true, 8, "", "", "", "<8@x>", "", 0, 0},
        LineCase{"MissingTrailingFields", "9\tOnly a subject", true, 9, "Only a subject", "", "",
                 "", "", 0, 0},
        LineCase{"JustTheNumber", "10", true, 10, "", "", "", "", "", 0, 0},
        LineCase{"CountsThatAreNoNumbers", "11\ts\tf\td\tm\tr\t-5\t99999999999", true, 11, "s", "f",
                 "d", "m", "r", 0, 0},
        LineCase{"LargestCount", "12\ts\tf\td\tm\tr\t4294967295\t4294967296", true, 12, "s", "f",
                 "d", "m", "r", 4294967295u, 0},
        LineCase{"NoNumber", "\tsubject\tfrom", false, 0, "", "", "", "", "", 0, 0},
        LineCase{"SignedNumber", "+3\tsubject", false, 0, "", "", "", "", "", 0, 0},
        LineCase{"NumberWithBlank", "3 \tsubject", false, 0, "", "", "", "", "", 0, 0},
        LineCase{"HugeNumber", "99999999999999999999\ts", false, 0, "", "", "", "", "", 0, 0},
        LineCase{"Empty", "", false, 0, "", "", "", "", "", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OverviewFormat, FollowsTheServersOrderInEitherSpelling) {
    OverviewFormat inn =
        parseOverviewFormat("Subject:\r\nFrom:\r\nDate:\r\nMessage-ID:\r\n"
                            "References:\r\nBytes:\r\nLines:\r\nXref:full\r\n.\r\n")
            .value();
    EXPECT_EQ(inn.subject, 1);
    EXPECT_EQ(inn.lines, 7);
    EXPECT_EQ(inn.xref, 8);
    Overview crossposted;
    ASSERT_TRUE(
        parseOverviewLine("7\ts\tf\td\tm\tr\t1\t2\tXref: h.test g.a:7 g.b:3", inn, crossposted));
    EXPECT_EQ(crossposted.xref, "h.test g.a:7 g.b:3") << "the full field without its name";
    ASSERT_TRUE(parseOverviewLine("7\ts\tf\td\tm\tr\t1\t2\txref:h.test g.a:7", inn, crossposted));
    EXPECT_EQ(crossposted.xref, "h.test g.a:7");
    OverviewFormat odd = parseOverviewFormat("subject:\r\nmessage-id:\r\n:lines\r\nFrom:\r\n"
                                             "X-Extra:full\r\n:bytes\r\n.\r\n")
                             .value();
    EXPECT_EQ(odd.subject, 1);
    EXPECT_EQ(odd.messageId, 2);
    EXPECT_EQ(odd.lines, 3);
    EXPECT_EQ(odd.from, 4);
    EXPECT_EQ(odd.bytes, 6);
    EXPECT_EQ(odd.date, 0) << "a field the server does not send stays empty";
    EXPECT_EQ(odd.references, 0);
    EXPECT_EQ(odd.xref, 0);
    Overview o;
    ASSERT_TRUE(parseOverviewLine("5\tS\t<5@x>\t12\tA <a@x>\tx\t900", odd, o));
    EXPECT_EQ(o.subject, "S");
    EXPECT_EQ(o.messageId, "<5@x>");
    EXPECT_EQ(o.lines, 12u);
    EXPECT_EQ(o.from, "A <a@x>");
    EXPECT_EQ(o.bytes, 900u);
    EXPECT_EQ(o.date, "");
}

// A LIST reply that is no overview format (a server that answers every
// LIST with its group list) is none.
TEST(OverviewFormat, WithoutASubjectIsNone) {
    EXPECT_FALSE(parseOverviewFormat("g.first 2 1 y\r\ng.new 5 1 y\r\n.\r\n"));
    EXPECT_FALSE(parseOverviewFormat(".\r\n"));
    // Fields past the ones velk keeps are never looked for.
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "X" + std::to_string(i) + ":\r\n";
    EXPECT_FALSE(parseOverviewFormat(many + "Subject:\r\n.\r\n"));
}

} // namespace
