// An article's text as the server sent it to the viewer's display lines.
#include <gtest/gtest.h>

#include "mime/mime.h"
#include "screens/article_view.h"

namespace {

const auto noPage = [](const std::vector<std::string>&) {};

std::string articleOf(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    return text + ".\r\n";
}

// The lines of a one-line article, the rule after it checked and dropped.
std::string oneLine(const std::string& raw) {
    std::vector<std::string> lines = splitArticle(raw + "\r\n.\r\n", 24, noPage);
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines.back(), bottomRule);
    return lines.front();
}

TEST(BottomRule, IsTheWordsBetweenDoubleRules) {
    EXPECT_EQ(bottomRule.size(), 77u);
    EXPECT_EQ(bottomRule,
              std::string(25, '\xCD') + "  Bottom of News   " + std::string(33, '\xCD'));
}

struct LineCase {
    const char* name;
    std::string raw;
    std::string shown;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class ArticleLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ArticleLine, IsShownAs) {
    EXPECT_EQ(oneLine(GetParam().raw), GetParam().shown);
}

std::string seventyWithThreeTabs() {
    return "\t" + std::string(30, 'a') + "\t" + std::string(36, 'b') + "\t" + "c";
}

INSTANTIATE_TEST_SUITE_P(
    Articles, ArticleLine,
    ::testing::Values(LineCase{"Plain", "hello", "hello"}, LineCase{"DotStuffingUndone", "..", "."},
                      LineCase{"DotStuffedTextUndone", "..net", ".net"},
                      LineCase{"SingleLeadingDotKept", ".x", ".x"},
                      LineCase{"TabIsFiveBlanks", "a\tb", "a     b"},
                      LineCase{"TabsWidenThenCut", seventyWithThreeTabs(),
                               ("     " + std::string(30, 'a') + "     " + std::string(36, 'b') +
                                "     c")
                                   .substr(0, 80)},
                      LineCase{"LongLineCut", std::string(100, 'x'), std::string(80, 'x')},
                      LineCase{"EightyKept", std::string(80, 'y'), std::string(80, 'y')},
                      LineCase{"EmptyIsABlank", "", " "}, LineCase{"LoneCrStays", "a\rb", "a\rb"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Articles, SeventyWithThreeTabsIsEightyTwoWide) {
    ASSERT_EQ(seventyWithThreeTabs().size(), 70u);
    EXPECT_EQ(oneLine(seventyWithThreeTabs()).size(), 80u);
}

TEST(Articles, LinesInOrderThenTheRule) {
    std::vector<std::string> lines = splitArticle("one\r\n\r\nthree\r\n.\r\n", 24, noPage);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", " ", "three", bottomRule}));
}

TEST(Articles, EmptyArticleIsTheRuleAlone) {
    EXPECT_EQ(splitArticle(".\r\n", 24, noPage), std::vector<std::string>{bottomRule});
}

TEST(Articles, FirstPageWhenAPageIsFullAndMoreFollows) {
    const int rows = 5;
    for (int count : {rows - 1, rows, rows + 3}) {
        SCOPED_TRACE(count);
        int calls = 0;
        size_t shown = 0;
        splitArticle(articleOf(count), rows, [&](const std::vector<std::string>& page) {
            ++calls;
            shown = page.size();
        });
        // With exactly a page of lines the terminating line is what follows.
        EXPECT_EQ(calls, count >= rows ? 1 : 0);
        if (calls) {
            EXPECT_EQ(shown, static_cast<size_t>(rows));
        }
    }
}

// The viewer's lines stop at the limit and say so when more followed; a
// copy takes every line.
TEST(Articles, LongArticlesStopAtTheLineLimitAndSaySo) {
    const size_t all = std::string::npos;
    struct {
        int lines;
        size_t limit;
        size_t stored;
        std::string last;
    } cases[] = {
        {maxArticleLines + 500, maxArticleLines, maxArticleLines, cutNotice},
        {maxArticleLines + 1, maxArticleLines, maxArticleLines, cutNotice},
        {maxArticleLines, maxArticleLines, maxArticleLines,
         "line " + std::to_string(maxArticleLines - 1)},
        {maxArticleLines - 1, maxArticleLines, maxArticleLines - 1,
         "line " + std::to_string(maxArticleLines - 2)},
        {maxArticleLines - 2, maxArticleLines, maxArticleLines - 1, bottomRule},
        {maxArticleLines + 500, all, maxArticleLines + 501, bottomRule},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines, limit " + std::to_string(c.limit));
        std::vector<std::string> lines =
            splitArticle(articleOf(c.lines), 24, noPage, savedLineLength, c.limit);
        EXPECT_EQ(lines.size(), c.stored);
        EXPECT_EQ(lines.back(), c.last);
        EXPECT_EQ(lines.front(), "line 0");
    }
}

TEST(Rot13, TurnsLettersOnly) {
    std::string s = "nN aA zZ mM 09 .,!? \xCD";
    rot13(s);
    EXPECT_EQ(s, "aA nN mM zZ 09 .,!? \xCD");
    std::string all = "The Quick Brown Fox Jumps Over The Lazy Dog 123";
    std::string twice = all;
    rot13(twice);
    EXPECT_NE(twice, all);
    rot13(twice);
    EXPECT_EQ(twice, all);
}

} // namespace
