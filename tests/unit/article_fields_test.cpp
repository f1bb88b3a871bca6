// The fields an overview line gives an entry: the author's name, the date,
// the threading texts, kept compact.
#include <gtest/gtest.h>

#include "loader/loader.h"

namespace {

struct AuthorCase {
    const char* from;
    const char* name;
};

void PrintTo(const AuthorCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.from));
}

class AuthorName : public ::testing::TestWithParam<AuthorCase> {};

TEST_P(AuthorName, IsTheDisplayNameOrTheAddress) {
    EXPECT_EQ(authorName(GetParam().from), GetParam().name) << GetParam().from;
}

INSTANTIATE_TEST_SUITE_P(
    Froms, AuthorName,
    ::testing::Values(AuthorCase{"Jane Doe <jane@example.net>", "Jane Doe"},
                      AuthorCase{"\"Doe, Jane\" <jane@example.net>", "Doe, Jane"},
                      AuthorCase{"\"A \\\"quoted\\\" name\" <a@b>", "A \"quoted\" name"},
                      AuthorCase{"\"x <y>\" <real@b>", "x <y>"},
                      AuthorCase{"<jane@example.net>", "jane@example.net"},
                      AuthorCase{"\"\" <jane@example.net>", "jane@example.net"},
                      AuthorCase{"jane@example.net (Jane Doe)", "Jane Doe"},
                      AuthorCase{"jane@example.net ()", "jane@example.net"},
                      AuthorCase{"  jane@example.net  ", "jane@example.net"},
                      AuthorCase{"=?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?= <j@m.de>", "Jürgen Müller"},
                      AuthorCase{"j@m.de (=?ISO-8859-1?Q?J=FCrgen?=)", "Jürgen"},
                      AuthorCase{"J\xFCrgen <j@m.de>", "Jürgen"},
                      AuthorCase{"broken <unterminated", "broken <unterminated"},
                      AuthorCase{"<j\xFC@m.de>", "jü@m.de"}, AuthorCase{"j\xFC@m.de", "jü@m.de"},
                      AuthorCase{"", ""}));

struct DateCase {
    const char* text;
    std::int64_t seconds;
};

void PrintTo(const DateCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.text));
}

class ArticleDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(ArticleDate, ParsesToUtcSeconds) {
    EXPECT_EQ(parseNewsDate(GetParam().text), GetParam().seconds) << GetParam().text;
}

// 1797935155 is Tue, 22 Dec 2026 10:25:55 UTC.
INSTANTIATE_TEST_SUITE_P(
    Dates, ArticleDate,
    ::testing::Values(
        DateCase{"Tue, 22 Dec 2026 10:25:55 +0000", 1797935155},
        DateCase{"22 Dec 2026 10:25:55 GMT", 1797935155},
        DateCase{"Tue, 22 Dec 2026 11:25:55 +0100", 1797935155},
        DateCase{"Tue, 22 Dec 2026 05:25:55 EST", 1797935155},
        DateCase{"Tue, 22 Dec 2026 03:55:55 -0630", 1797935155},
        DateCase{"tue, 22 dec 2026 10:25:55 +0000 (UTC)", 1797935155},
        DateCase{"22 Dec 26 10:25:55 GMT", 1797935155},
        DateCase{"22 Dec 2026 10:25 GMT", 1797935100}, DateCase{"1 Jan 1970 00:00:01 +0000", 1},
        DateCase{"29 Feb 2024 00:00:00 +0000", 1709164800},
        DateCase{"1 Jan 99 00:00:00 GMT", 915148800}, DateCase{"29 Feb 2023 00:00:00 +0000", 0},
        DateCase{"32 Dec 2026 10:25:55 +0000", 0}, DateCase{"22 Foo 2026 10:25:55 +0000", 0},
        DateCase{"22 Dec 2026 24:00:00 +0000", 0}, DateCase{"22 Dec 2026 10:25:55 +00", 0},
        DateCase{"Tue 22 Dec 2026 10:25:55 +0000", 0}, DateCase{"yesterday", 0}, DateCase{"", 0}));

TEST(ArticleList, KeepsAnOverviewLinesFields) {
    ArticleList list;
    list.add(Overview{.number = 12,
                      .subject = "Re: =?UTF-8?B?R3LDvMOfZQ==?=",
                      .from = "\"Doe, Jane\" <jane@example.net>",
                      .date = "Tue, 22 Dec 2026 10:25:55 +0000",
                      .messageId = "<b@x>",
                      .references = "<root@x> <a@x>",
                      .bytes = 2345,
                      .lines = 42},
             true);
    list.add(12 + 1, "from XHDR", false);
    const HeaderEntry& e = list[0];
    EXPECT_EQ(e.number, 12);
    EXPECT_TRUE(e.read);
    EXPECT_EQ(list.decodedSubject(e), "Re: Grüße");
    EXPECT_EQ(list.from(e), "\"Doe, Jane\" <jane@example.net>");
    EXPECT_EQ(list.author(e), "Doe, Jane");
    EXPECT_EQ(list.date(e), 1797935155);
    EXPECT_EQ(list.messageId(e), "<b@x>");
    EXPECT_EQ(list.references(e), "<root@x> <a@x>");
    EXPECT_EQ(list.lines(e), 42u);
    EXPECT_EQ(list.bytes(e), 2345u);
    const HeaderEntry& plain = list[1];
    EXPECT_EQ(list.subject(plain), "from XHDR");
    EXPECT_EQ(list.author(plain), "");
    EXPECT_EQ(list.date(plain), 0);
    EXPECT_EQ(list.references(plain), "");
    EXPECT_LE(sizeof(HeaderEntry), 96u) << "the entry stays compact";
}

// The Xref is kept for crossposts alone (an article in one group has no
// other group to be read in), and stays the entry's when lists are joined
// and reordered.
TEST(ArticleList, KeepsTheXrefOfCrosspostsThroughJoinsAndMoves) {
    auto overview = [](ArticleNumber n, const char* refs, const char* xref) {
        return Overview{.number = n, .subject = "s", .references = refs, .xref = xref};
    };
    ArticleList list;
    list.add(overview(1, "<a@x>", "h.test g.a:1"), false);
    list.add(overview(2, "", "h.test g.a:2 g.b:7"), false);
    ArticleList more;
    more.add(3, "from XHDR", false);
    more.add(overview(4, "<a@x> <b@x>", "h.test g.a:4 g.c:9 g.b:8"), false);
    list.append(more);
    list.reorder({3, 2, 1, 0});
    std::vector<std::string> xrefs;
    for (size_t i = 0; i < list.size(); ++i)
        xrefs.push_back(std::to_string(list[i].number) + " " + std::string(list.xref(list[i])));
    EXPECT_EQ(xrefs, (std::vector<std::string>{"4 h.test g.a:4 g.c:9 g.b:8", "3 ",
                                               "2 h.test g.a:2 g.b:7", "1 "}));
    EXPECT_EQ(list.references(list[0]), "<a@x> <b@x>") << "the References stay whole";
}

// A chain longer than an entry holds keeps its newest Message-IDs whole:
// the last one is the parent.
TEST(ArticleList, ALongReferencesChainKeepsItsNewestIds) {
    std::string chain;
    for (int i = 0; chain.size() < 70000; ++i)
        chain += "<" + std::to_string(i) + "@long.chain> ";
    chain += "<parent@x>";
    ArticleList list;
    list.add(Overview{.number = 1, .subject = "s", .references = chain}, false);
    std::string_view kept = list.references(list[0]);
    EXPECT_LE(kept.size(), 65535u);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front(), '<');
    EXPECT_TRUE(kept.ends_with("<parent@x>"));
    EXPECT_TRUE(chain.ends_with(kept));
}

} // namespace

// A list handed over in portions is put in order at its end only when a
// portion came out of order; the reader then knows its positions moved.
TEST(ArticleList, PuttingInOrderSaysWhetherAnythingMoved) {
    auto listOf = [](std::initializer_list<ArticleNumber> numbers) {
        ArticleList list;
        for (ArticleNumber n : numbers)
            list.add(n, "subject " + std::to_string(n), false);
        return list;
    };
    ArticleList whole = listOf({1, 2});
    whole.append(listOf({3, 5}));
    EXPECT_FALSE(whole.sortByNumber()) << "in order already";
    whole.append(listOf({4, 5}));
    EXPECT_TRUE(whole.sortByNumber());
    ASSERT_EQ(whole.size(), 5u) << "each number once";
    for (size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(whole[i].number, static_cast<ArticleNumber>(i + 1));
        EXPECT_EQ(whole.subject(whole[i]), "subject " + std::to_string(i + 1));
    }
}
