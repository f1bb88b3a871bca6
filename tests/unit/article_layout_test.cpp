// The viewer's rows for an article's lines: the short header set, wrapping
// at the screen's width with a mark, and cut lines panned.
#include <gtest/gtest.h>

#include "console/console.h"
#include "screens/article_view.h"

namespace {

std::vector<std::string> textOf(const std::string& article) {
    return splitArticle(article + ".\r\n", 0, nullptr, std::string::npos);
}

const std::string headers = "Path: a!b\r\nFrom: Jo <jo@x>\r\nNewsgroups: g.one\r\n"
                            "Subject: long\r\n  folded on\r\nXref: h g.one:1\r\n"
                            "Date: Tue, 1 Dec 2026\r\nReply-To: Jo <jo@x>\r\n\r\n";

TEST(ArticleLayout, ShortHeadersKeepWhatAReaderReadsWithTheirFoldedLines) {
    std::vector<std::string> rows = layOutArticle(textOf(headers + "body\r\n"), {}, 80);
    std::vector<std::string> expected = {"From: Jo <jo@x>",
                                         "Newsgroups: g.one",
                                         "Subject: long",
                                         "  folded on",
                                         "Date: Tue, 1 Dec 2026",
                                         " ",
                                         "body",
                                         bottomRule};
    EXPECT_EQ(rows, expected) << "Reply-To equal to From is left out";

    std::string differing = headers;
    differing.replace(differing.find("Reply-To: Jo"), 12, "Reply-To: Al");
    rows = layOutArticle(textOf(differing + "body\r\n"), {}, 80);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Reply-To: Al <jo@x>"), rows.end());

    ArticleLayout all;
    all.allHeaders = true;
    rows = layOutArticle(textOf(headers + "body\r\n"), all, 80);
    EXPECT_EQ(rows.size(), 11u) << "every header line, the blank, the body and the rule";
    EXPECT_EQ(rows[0], "Path: a!b");
}

TEST(ArticleLayout, TextWithoutAHeaderBlockIsShownWhole) {
    std::vector<std::string> rows = layOutArticle(textOf("no header\r\n"), {}, 80);
    EXPECT_EQ(rows, (std::vector<std::string>{"no header", bottomRule}));
}

struct WrapCase {
    const char* name;
    int length; // of the body line
    int width;
    size_t rows;
};

void PrintTo(const WrapCase& c, std::ostream* os) {
    *os << c.name;
}

class Wrapping : public ::testing::TestWithParam<WrapCase> {};

// Every character of the line is on a row, each row but the last ends in
// the mark, and no row is wider than the screen.
TEST_P(Wrapping, KeepsTheWholeLine) {
    const WrapCase& c = GetParam();
    std::string line;
    for (int i = 0; i < c.length; ++i)
        line += static_cast<char>('a' + i % 26);
    std::vector<std::string> rows =
        layOutArticle(textOf("S: x\r\n\r\n" + line + "\r\n"), {}, c.width);
    rows.erase(rows.begin(), rows.begin() + 1); // the blank after the headers
    rows.pop_back();                            // the rule
    ASSERT_EQ(rows.size(), c.rows);
    std::string joined;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_LE(displayWidth(rows[i]), c.width);
        if (i + 1 < rows.size()) {
            EXPECT_EQ(rows[i].back(), wrapMark);
            joined += rows[i].substr(0, rows[i].size() - 1);
        } else {
            joined += rows[i];
        }
    }
    EXPECT_EQ(joined, line);
}

INSTANTIATE_TEST_SUITE_P(Lines, Wrapping,
                         ::testing::Values(WrapCase{"FitsExactly", 80, 80, 1},
                                           WrapCase{"OneOver", 81, 80, 2},
                                           WrapCase{"HundredSixteen", 116, 80, 2},
                                           WrapCase{"WideScreen", 116, 132, 1},
                                           WrapCase{"ThreeRows", 200, 80, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArticleLayout, WideCharactersAreNeverCutInHalf) {
    std::string line;
    for (int i = 0; i < 50; ++i)
        line += "\xE6\x97\xA5"; // 日, two columns
    std::vector<std::string> rows = layOutArticle(textOf("S: x\r\n\r\n" + line + "\r\n"), {}, 80);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1], std::string(rows[1].substr(0, 39 * 3)) + " \\")
        << "39 characters, a blank, the mark";
    EXPECT_EQ(rows[2].size(), 11u * 3);
}

TEST(ArticleLayout, CutLinesPanByColumns) {
    ArticleLayout cut;
    cut.wrap = false;
    std::string line(116, 'x');
    line.replace(100, 3, "END");
    std::vector<std::string> text = textOf("S: x\r\n\r\n" + line + "\r\nshort\r\n");
    std::vector<std::string> rows = layOutArticle(text, cut, 80);
    EXPECT_EQ(rows[1], line) << "the screen cuts the row, the text stays whole";
    cut.pan = 100;
    rows = layOutArticle(text, cut, 80);
    EXPECT_EQ(rows[1].rfind("END", 0), 0u);
    EXPECT_EQ(rows[2], " ") << "a line panned out of sight is a blank row";
}

} // namespace
