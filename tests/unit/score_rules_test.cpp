// Score rules: wildmats, the rule file's lines (good and malformed), the
// sums for articles in different groups, and rules appended by the key.
#include <gtest/gtest.h>

#include <cstdlib>

#include "files/files.h"
#include "support/scratch_dir.h"

namespace {

struct WildmatCase {
    const char* wildmat;
    const char* text;
    bool matches;
};

void PrintTo(const WildmatCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.wildmat)) << " on "
        << ::testing::PrintToString(std::string(c.text));
}

class WildmatTest : public ::testing::TestWithParam<WildmatCase> {};

TEST_P(WildmatTest, Matches) {
    EXPECT_EQ(wildmatMatches(GetParam().wildmat, GetParam().text), GetParam().matches)
        << GetParam().wildmat << " ~ " << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Wildmats, WildmatTest,
    ::testing::Values(WildmatCase{"*", "comp.lang.c", true}, WildmatCase{"*", "", true},
                      WildmatCase{"comp.lang.*", "comp.lang.c", true},
                      WildmatCase{"comp.lang.*", "comp.lang", false},
                      WildmatCase{"comp.*.c", "comp.lang.c", true},
                      WildmatCase{"comp.?ang.c", "comp.lang.c", true},
                      WildmatCase{"comp.lang.[ch]", "comp.lang.h", true},
                      WildmatCase{"comp.lang.[^ch]", "comp.lang.c", false},
                      WildmatCase{"comp.lang.[a-d]", "comp.lang.c", true},
                      WildmatCase{"comp.lang.[c", "comp.lang.c", false},
                      WildmatCase{"comp.*,!comp.lang.*", "comp.lang.c", false},
                      WildmatCase{"comp.*,!comp.lang.*", "comp.os.linux", true},
                      WildmatCase{"!comp.lang.*,comp.*", "comp.lang.c", true},
                      WildmatCase{"a\\*b", "a*b", true}, WildmatCase{"a\\*b", "axb", false},
                      WildmatCase{"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                                  false},
                      WildmatCase{"misc.test", "misc.test", true},
                      WildmatCase{"misc.test", "misc.tests", false}));

ScoredArticle article(std::string_view subject, std::string_view from = "",
                      std::string_view id = "", std::string_view refs = "") {
    return {subject, from, from, id, refs};
}

const char* const ruleFile = "# velk score rules\n"
                             "-100 From: spammer@example.net\n"
                             "50 Subject: /\\bvelk\\b/\n"
                             "\n"
                             "[comp.lang.*]\n"
                             "  10 subject: kettle\n"
                             "-5 References: <troll@example.org>\r\n"
                             "[*,!comp.*]\n"
                             "+7 Message-ID: /^<[0-9]+@news/\n";

struct SumCase {
    const char* group;
    ScoredArticle article;
    long score;
};

void PrintTo(const SumCase& c, std::ostream* os) {
    *os << c.group << " " << ::testing::PrintToString(std::string(c.article.subject)) << " from "
        << ::testing::PrintToString(std::string(c.article.from));
}

class ScoreSumTest : public ::testing::TestWithParam<SumCase> {};

TEST_P(ScoreSumTest, AddsTheMatchingRulesOfTheGroup) {
    ScoreRules rules = parseScoreRules(ruleFile);
    ASSERT_TRUE(rules.problems.empty()) << scoreProblemText(rules.problems[0]);
    EXPECT_EQ(GroupScorer(rules, GetParam().group).score(GetParam().article), GetParam().score);
}

INSTANTIATE_TEST_SUITE_P(
    Sums, ScoreSumTest,
    ::testing::Values(SumCase{"misc.test", article("Hello", "Spammer@Example.NET (Sp)"), -100},
                      SumCase{"comp.lang.c", article("Hello", "Jo <spammer@example.net>"), -100},
                      SumCase{"misc.test", article("About VELK today"), 50},
                      SumCase{"misc.test", article("About velkish things"), 0},
                      SumCase{"comp.lang.c", article("Re: velk and the KETTLE"), 60},
                      SumCase{"misc.test", article("the kettle"), 0},
                      SumCase{"comp.lang.c", article("x", "", "", "<a@b> <troll@example.org>"), -5},
                      SumCase{"misc.test", article("x", "", "<123@news.example>"), 7},
                      SumCase{"comp.os.linux", article("x", "", "<123@news.example>"), 0},
                      SumCase{"comp.lang.c", article("velk kettle", "spammer@example.net"), -40},
                      SumCase{"misc.test", article(""), 0}));

// The guard against costly expressions leaves the usual ones alone.
TEST(ScoreRules, ReasonableExpressionsCompile) {
    ScoreRules rules = parseScoreRules("1 Subject: /[*+?]{2}/\n1 Subject: /^(re: )*velk\\+?$/\n"
                                       "1 Subject: /\\*\\*/\n");
    EXPECT_TRUE(rules.problems.empty()) << scoreProblemText(rules.problems[0]);
    GroupScorer g(rules, "g");
    EXPECT_EQ(g.score(article("**")), 2);
    EXPECT_EQ(g.score(article("Re: Re: velk+")), 1);
}

TEST(ScoreRules, MatchesTheAuthorsNameToo) {
    ScoreRules rules = parseScoreRules("-1 From: Jo Doe\n");
    ScoredArticle a{"s", "=?UTF-8?Q?Jo_Doe?= <jo@example.com>", "Jo Doe", "", ""};
    EXPECT_EQ(GroupScorer(rules, "g").score(a), -1);
}

struct ProblemCase {
    const char* line;
    const char* why; // a part of the reason given
};

void PrintTo(const ProblemCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.line));
}

class ScoreProblemTest : public ::testing::TestWithParam<ProblemCase> {};

// Each malformed line is reported with its number and left out; the good
// lines around it still count.
TEST_P(ScoreProblemTest, ReportsAndIgnores) {
    std::string text =
        "10 Subject: tea\n# comment\n" + std::string(GetParam().line) + "\n20 Subject: coffee\n";
    ScoreRules rules = parseScoreRules(text);
    ASSERT_EQ(rules.problems.size(), 1u) << GetParam().line;
    EXPECT_EQ(rules.problems[0].line, 3);
    std::string said = scoreProblemText(rules.problems[0]);
    EXPECT_NE(said.find("news.score line 3: "), std::string::npos) << said;
    EXPECT_NE(said.find(GetParam().why), std::string::npos) << said;
    EXPECT_EQ(rules.count(), 2u);
    EXPECT_EQ(GroupScorer(rules, "g").score(article("tea and coffee")), 30);
}

INSTANTIATE_TEST_SUITE_P(
    Problems, ScoreProblemTest,
    ::testing::Values(ProblemCase{"Subject: tea", "no score"},
                      ProblemCase{"ten Subject: tea", "no score"},
                      ProblemCase{"-100From: x", "no score"},
                      ProblemCase{"99999999999999999999 Subject: tea", "no score"},
                      ProblemCase{"10 Organization: tea", "no header"},
                      ProblemCase{"10 Subject tea", "no header"},
                      ProblemCase{"10 Subject:   ", "no pattern"},
                      ProblemCase{"10 Subject: /(unclosed/", "bad regular expression"},
                      // Expressions whose matcher would take all memory.
                      ProblemCase{"10 Subject: /a:++++++++/", "a repeat of a repeat"},
                      ProblemCase{"10 Subject: /(a{99}){99}/", "more than one {count}"},
                      ProblemCase{"10 Subject: /a{1000}/", "a count above 100"},
                      ProblemCase{"10 Subject: /a{2,1000}/", "a count above 100"},
                      ProblemCase{"[comp.lang.*", "section"}, ProblemCase{"[]", "section"}));

// A velk-scored group in a ScratchDir as the ETC directory.
class ScoreFile : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* old = getenv("ETC")) oldEtc = old;
        setenv("ETC", dir.path().c_str(), 1);
    }
    void TearDown() override {
        if (oldEtc.empty())
            unsetenv("ETC");
        else
            setenv("ETC", oldEtc.c_str(), 1);
    }
    testsupport::ScratchDir dir;
    std::string oldEtc;
};

TEST_F(ScoreFile, MissingFileHoldsNoRules) {
    ScoreRules rules = readScoreFile();
    EXPECT_TRUE(rules.empty());
    EXPECT_TRUE(rules.problems.empty());
}

TEST_F(ScoreFile, DirectoryIsReported) {
    std::string path = dir.file("news.score");
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    ScoreRules rules = readScoreFile();
    ASSERT_EQ(rules.problems.size(), 1u);
    EXPECT_NE(scoreProblemText(rules.problems[0]).find("directory"), std::string::npos);
}

// Appending keeps what the user wrote, byte for byte, and the rule read
// back matches exactly the text it was made from, in its group only.
TEST_F(ScoreFile, AppendedRulesReadBackAsWritten) {
    const std::string mine = "# mine\n-3 Subject: dull"; // no line end at the end
    dir.write("news.score", mine);
    ASSERT_TRUE(appendScoreRule("misc.test", -50, ScoreHeader::from, "jo@example.com"));
    ASSERT_TRUE(appendScoreRule("", 20, ScoreHeader::subject, "/usr/bin (a+b)?/"));
    ASSERT_TRUE(appendScoreRule("", 5, ScoreHeader::subject, "two\nlines 10 Subject: x"));
    std::string text = dir.read("news.score");
    EXPECT_EQ(text.substr(0, mine.size() + 1), mine + "\n");
    ScoreRules rules = readScoreFile();
    ASSERT_TRUE(rules.problems.empty()) << scoreProblemText(rules.problems[0]) << "\n" << text;
    ASSERT_EQ(rules.count(), 4u) << text;
    GroupScorer misc(rules, "misc.test"), other(rules, "comp.lang.c");
    EXPECT_EQ(misc.score(article("x", "Jo <jo@example.com>")), -50);
    EXPECT_EQ(other.score(article("x", "Jo <jo@example.com>")), 0);
    EXPECT_EQ(other.score(article("see /usr/bin (a+b)?/ now")), 20);
    EXPECT_EQ(other.score(article("/usr/bin ab/")), 0);
    // The line end cut the text: nothing after it became a rule of its own.
    EXPECT_EQ(other.score(article("two")), 5);
    EXPECT_EQ(other.score(article("x")), 0);
}

TEST_F(ScoreFile, NothingToAppendForAnEmptyText) {
    EXPECT_FALSE(appendScoreRule("", -5, ScoreHeader::subject, " \n"));
    EXPECT_EQ(dir.read("news.score"), "");
}

} // namespace
