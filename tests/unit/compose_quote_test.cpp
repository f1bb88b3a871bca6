// Quoting the shown article's display lines into a reply.
#include <gtest/gtest.h>

#include "compose/private.h"
#include "screens/article_view.h"

namespace {

std::vector<std::string> shown(std::vector<std::string> lines) {
    lines.push_back(bottomRule);
    return lines;
}

TEST(QuoteChar, IsAPrintableCodeFromVelkQuoteOrTheAngle) {
    const std::pair<const char*, char> cases[] = {
        {nullptr, '>'}, {"124", '|'}, {"58", ':'},  {"65", 'A'}, {"32", ' '},  {"7", '>'},
        {"300", '>'},   {"-62", '>'}, {"abc", '>'}, {"", '>'},   {"200", '>'},
    };
    for (auto [setting, quote] : cases)
        EXPECT_EQ(quoteChar(setting), quote) << (setting ? setting : "unset");
}

TEST(QuoteArticle, AttributesAndQuotesTheBodyWithoutTheRule) {
    auto lines = shown({"Path: a!b", "From: Ann <ann@x>", "Message-ID: <m1@x>", "Subject: s", " ",
                        "First line", " ", "Last line"});
    EXPECT_EQ(quoteArticle(lines, '>'), "In  <m1@x>  Ann <ann@x> writes:\n"
                                        "> First line\n"
                                        ">  \n"
                                        "> Last line\n");
}

TEST(QuoteArticle, WithoutFromTheAttributionRunsIntoTheFirstQuotedLine) {
    auto lines = shown({"Message-ID: <m1@x>", " ", "Body"});
    EXPECT_EQ(quoteArticle(lines, '|'), "In  <m1@x> | Body\n");
    EXPECT_EQ(quoteArticle(shown({"Subject: s", " ", "Body"}), '>'), "> Body\n");
}

TEST(QuoteArticle, FindsTheBodyStartWithoutAnEmptyLine) {
    EXPECT_EQ(quoteArticle(shown({"Subject: s", "Lines: 2", "a", "b"}), '>'), "> a\n> b\n");
    EXPECT_EQ(quoteArticle(shown({"Date: d", "a"}), '>'), "> a\n");
    EXPECT_EQ(quoteArticle(shown({"a", "b"}), '>'), "> a\n> b\n");
}

TEST(QuoteArticle, QuotesRotatedLinesAsShownAndStillLeavesTheRuleOut) {
    auto lines = shown({"From: ann@x", " ", "Hello"});
    for (std::string& l : lines)
        rot13(l);
    EXPECT_EQ(quoteArticle(lines, '>'), "> Uryyb\n") << "no From line is found either";
}

} // namespace
