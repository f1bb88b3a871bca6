// The cancel control message built from the article as received.
#include <gtest/gtest.h>

#include "compose/private.h"

namespace {

// Gives planCancel articles in the form a server sends them and checks the control message it
// builds or the problem it reports. The helper turns newlines into CR LF and adds a blank line, a
// body and the closing dot line, so the headers passed in must end with a newline of their own.
// The expected messages use plain newlines.
std::string received(const std::string& headers) {
    std::string out;
    for (char c : headers + "\nbody\n")
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out + ".\r\n";
}

TEST(PlanCancel, CopiesTheArticlesLinesAndNamesItsIdentifier) {
    // The line comes to 102 characters and must be copied whole, neither folded nor cut.
    std::string groups = "Newsgroups: " + std::string(90, 'n');
    CancelPlan p = planCancel(received("Subject: Mine\nFrom: Me <me@x>\nPath: a!b\n" + groups +
                                       "\nMessage-ID: junk <m1@x> (c)\nDistribution: local\n"));
    EXPECT_EQ(p.problem, "");
    EXPECT_EQ(p.from, "Me <me@x>");
    // The order is planCancel's own, not the article's. Path is needed but not copied, and only
    // <m1@x> is taken from the Message-ID line.
    EXPECT_EQ(p.message, groups + "\nFrom: Me <me@x>\nDistribution: local\nSubject: Mine\n"
                                  "Control: cancel <m1@x>\n\nArticle cancelled by its author.\n");
}

TEST(PlanCancel, GivesTheArticleWithoutSubjectTheCustomaryOne) {
    CancelPlan p = planCancel(received("From: m@x\nPath: p\nNewsgroups: g\nMessage-ID: <i@x>\n"));
    EXPECT_EQ(p.message, "Newsgroups: g\nFrom: m@x\nSubject: cmsg cancel <i@x>\n"
                         "Control: cancel <i@x>\n\nArticle cancelled by its author.\n");
}

TEST(PlanCancel, StopsAtTheFirstMissingNeededLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"Path: p\nNewsgroups: g\nMessage-ID: <i@x>\n", "FROM: line not found\n"},
        {"From: m@x\nNewsgroups: g\nMessage-ID: <i@x>\n", "PATH: line not found\n"},
        {"From: m@x\nPath: p\nMessage-ID: <i@x>\n", "NEWSGROUP: line not found\n"},
        {"From: m@x\nPath: p\nNewsgroups: g\n", "Message-ID: line not found\n"},
        {"From: m@x\nPath: p\nNewsgroups: g\nMessage-ID: i@x\n",
         "Message-ID line does not have character <"},
        {"Subject: s\n", "FROM: line not found\n"},
    };
    // The last row lacks all four needed lines yet reports only FROM, since that check comes
    // first.
    for (auto [headers, problem] : cases) {
        CancelPlan p = planCancel(received(headers));
        EXPECT_EQ(p.problem, problem) << headers;
        EXPECT_EQ(p.message, "");
    }
}

} // namespace
