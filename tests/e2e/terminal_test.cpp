// Terminals of today: size changes while velk runs, and character keys for
// terminals that keep the function keys for themselves.
#include <gtest/gtest.h>

#include "e2e/session.h"
#include "support/fake_nntp.h"

using testsupport::FakeNntp;
using testsupport::Key;

namespace {

// Compared with whole rows, so the leading space and the order of the keys matter.
const std::string keyLine =
    " F1=HLP F2=VIEW F3=SUBS F4=LST F5=ALL F6=POST F7=PREV F8=NEXT F9=SAME Q=QUIT";

// Group g.one has 60 articles with alternating subjects, so each subject repeats; g.two has one.
// Rules match by prefix, so "GROUP g.one" also answers for g.one.0 and the other numbered groups
// of the subscriptions test. Any article number gets the same text, whose 100 lines are more than
// a screen holds.
void serve(FakeNntp& server) {
    std::vector<std::string> subjects;
    for (int i = 1; i <= 60; ++i)
        subjects.push_back(std::to_string(i) + (i % 2 ? " Odd one" : " Even one"));
    server.on({.prefix = "GROUP g.one", .reply = "211 60 1 60 g.one\r\n"});
    server.on({.prefix = "GROUP g.two", .reply = "211 1 1 1 g.two\r\n"});
    server.on({.prefix = "XHDR subject 1-60", .reply = FakeNntp::block("221 subjects", subjects)});
    server.on(
        {.prefix = "XHDR subject 1-1", .reply = FakeNntp::block("221 subjects", {"1 Lonely"})});
    std::vector<std::string> article = {"Subject: Odd one", ""};
    for (int i = 1; i <= 100; ++i)
        article.push_back("Line " + std::to_string(i) + " of the body");
    server.on({.prefix = "ARTICLE", .reply = FakeNntp::block("220 1 <1@fake>", article)});
}

// The rows that hold the key line; exactly one is expected.
std::vector<int> keyLineRows(testsupport::Terminal& t) {
    std::vector<int> rows;
    for (int r = 0; r < t.rows(); ++r)
        if (t.row(r) == keyLine) rows.push_back(r);
    return rows;
}

TEST(Terminal, ResizeMovesTheKeyLinesAndKeepsTheCursorEntryVisible) {
    FakeNntp server;
    serve(server);
    e2e::TempDir etc;
    etc.write("news.grp", "g.one\ng.two\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 Odd one")) << t.screen();
    // Thirty steps down from the first entry put the bar on entry 31, which the checks after each
    // resize look for.
    s.press(Key::Down, 30);
    // The key line is on the last row but one: row 23 of 25, then 38 of 40 and 22 of 24. Finding
    // exactly one row also shows that no old copy was left behind.
    ASSERT_EQ(keyLineRows(t), std::vector<int>{23});

    t.resize(40, 100);
    t.settle(300);
    EXPECT_EQ(keyLineRows(t), std::vector<int>{38}) << t.screen();
    // Column 79 lies past the end of the key line's text, so this checks the fill of the row and
    // not only its letters.
    EXPECT_EQ(t.bg(38, 79).index, 6) << "the key line is drawn in its colours";
    EXPECT_NE(t.screen().find("31 Odd one"), std::string::npos);

    t.resize(24, 80);
    t.settle(300);
    EXPECT_EQ(keyLineRows(t), std::vector<int>{22}) << t.screen();
    int cursorRow = -1;
    // With 24 rows the list takes rows 1 to 21, between the status line and the key line.
    for (int r = 1; r <= 21; ++r)
        if (t.row(r) == "31 Odd one") cursorRow = r;
    ASSERT_NE(cursorRow, -1) << t.screen();
    EXPECT_EQ(t.bg(cursorRow, 0).index, 7) << "the cursor bar is on its entry";
    s.press(Key::PgDn);
    // A page is the 21 list rows of the smaller screen, so the bar goes from entry 31 to 52.
    EXPECT_EQ(t.row(0), e2e::headersStatus("g.one", 60, 52)) << "paging uses the new height";

    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Line 1 of the body")) << t.screen();
    s.press(Key::Down, 25);
    t.resize(30, 80);
    t.settle(300);
    EXPECT_NE(t.screen().find("Line 24 of the body"), std::string::npos) << t.screen();
    // Searching backwards from position 0 can match only at the start, so this tests how the row
    // begins.
    EXPECT_EQ(t.row(28).rfind("F1=HLP F2=REPLY", 0), 0u) << t.screen();
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

TEST(Terminal, MouseClicksPutTheBarOnARowAndPageTheViewer) {
    FakeNntp server;
    serve(server);
    e2e::TempDir etc;
    etc.write("news.grp", "g.one\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 Odd one")) << t.screen();
    auto click = [&](int button, int row) {
        // This is the terminal's mouse report: button, column and row, ending in M for the press
        // and m for the release. Rows in it count from 1, while the tests count from 0, hence the
        // + 1.
        t.send("\x1b[<" + std::to_string(button) + ";5;" + std::to_string(row + 1) + "M");
        t.send("\x1b[<" + std::to_string(button) + ";5;" + std::to_string(row + 1) + "m");
        t.settle(200);
    };
    // The list starts at row 1 under the status line, so row 4 holds entry 4.
    click(0, 4);
    EXPECT_EQ(t.row(0), e2e::headersStatus("g.one", 60, 4)) << "the click on row 4";
    EXPECT_EQ(t.bg(4, 0).index, 7) << t.screen();
    click(0, 23);
    EXPECT_EQ(t.row(0), e2e::headersStatus("g.one", 60, 4)) << "the key line is no list row";
    // Button 65 is the wheel turned down. It moves the bar one entry, from 4 to 5, and does not
    // put it on row 10 under the pointer.
    click(65, 10);
    EXPECT_EQ(t.row(0), e2e::headersStatus("g.one", 60, 5)) << "the wheel moves the bar";
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Line 1 of the body")) << t.screen();
    click(2, 10);
    EXPECT_TRUE(s.showText("Line 30 of the body")) << "a right click pages down: " << t.screen();
    EXPECT_EQ(t.screen().find("Line 1 of the body"), std::string::npos) << t.screen();
    click(0, 10);
    EXPECT_TRUE(s.showText("Line 1 of the body")) << "a left click pages up: " << t.screen();
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

TEST(Terminal, SubscriptionsScreenFollowsAResizeAndTakesItsAlternates) {
    FakeNntp server;
    serve(server);
    e2e::TempDir etc;
    std::string groups;
    // With g.two this makes 31 subscriptions, more than the 22 list rows of the first screen, so
    // End has to scroll.
    for (int i = 0; i < 30; ++i)
        groups += "g.one." + std::to_string(i) + "\n";
    etc.write("news.grp", groups + "g.two\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 Odd one")) << t.screen();
    t.send("3");
    ASSERT_TRUE(s.show(0, " These are your subscriptions:")) << t.screen();
    const std::string subsKeys =
        " F1=HLP F2=ADD F3=HDRS F4=SRCH F5=RPT SRC F6=POST F7=DEL F8=ALL F10=GOTO Q=QUIT";
    EXPECT_EQ(t.row(23), subsKeys);
    s.press(Key::End);
    t.resize(40, 80);
    t.settle(300);
    EXPECT_EQ(t.row(38), subsKeys) << t.screen();
    EXPECT_NE(t.row(23), subsKeys) << "nothing stale stays where the key line was";
    // The list keeps its first visible entry when the screen grows. With 22 rows shown, entries 10
    // to 31 were visible, so g.two stays on row 22 instead of moving down to the new bottom.
    EXPECT_EQ(t.row(22).rfind("g.two", 0), 0u) << t.screen();
    t.resize(24, 80);
    t.settle(300);
    EXPECT_EQ(t.row(22), subsKeys) << t.screen();
    // The smaller screen has only 21 list rows, so the list must scroll by one to keep g.two above
    // the key line.
    EXPECT_EQ(t.row(21).rfind("g.two", 0), 0u)
        << "the cursor entry stays on the screen: " << t.screen();
    t.send("1");
    ASSERT_TRUE(s.showText("F2 - Add a group to the list of subscriptions.")) << t.screen();
    EXPECT_NE(t.screen().find(" or 2"), std::string::npos) << t.screen();
    t.send("x");
    ASSERT_TRUE(s.show(0, " These are your subscriptions:")) << t.screen();
    t.send("0");
    ASSERT_TRUE(s.show(1, "1 Lonely")) << "F10's alternate opens the group: " << t.screen();
    EXPECT_EQ(s.quit(), 0);
}

struct AlternateCase {
    const char* name;
    std::string keys;  // typed after the list is shown
    std::string shown; // what must then be on the screen
    std::string sent;  // and what the reader must have asked the server, if anything
};

// Leaving out the last argument gives an empty string, which turns off the check of the server's
// commands.
AlternateCase alt(const char* name, std::string keys, std::string shown, std::string sent = "") {
    return {name, std::move(keys), std::move(shown), std::move(sent)};
}

// The test library finds this by the argument's type and prints the case's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const AlternateCase& c, std::ostream* os) {
    *os << c.name;
}

class Alternates : public ::testing::TestWithParam<AlternateCase> {};

TEST_P(Alternates, CharacterKeyDoesTheFunctionKeysCommand) {
    FakeNntp server;
    serve(server);
    e2e::TempDir etc;
    etc.write("news.grp", "g.one\ng.two\n");
    e2e::Session s(etc, {server.address(), "-n"});
    ASSERT_TRUE(s.show(1, "1 Odd one")) << s.term().screen();
    for (char c : GetParam().keys) {
        s.term().send(std::string(1, c));
        // Each key waits for the screen to settle because the next one may belong to another
        // screen: in "2r" the r must reach the viewer that 2 opens, and in "87" the 7 goes back
        // from the group that 8 opened.
        s.term().settle(150);
    }
    EXPECT_TRUE(s.showText(GetParam().shown)) << s.term().screen();
    if (!GetParam().sent.empty()) {
        // Case does not matter in this comparison, so the lower-case text in the table matches the
        // command however the reader writes it.
        EXPECT_TRUE(server.waitForCommand(0, GetParam().sent));
    }
}

INSTANTIATE_TEST_SUITE_P(
    HeadersAndViewer, Alternates,
    ::testing::Values(alt("HeadersHelp", "1", "S-F10 - Sort by subject line."),
                      alt("HeadersHelpShowsTheAlternates", "1", "or s"),
                      alt("View", "2", "Line 1 of the body"),
                      alt("ListAll", "5", "1 Odd one", "xhdr subject 1-60"),
                      alt("NextGroup", "8", "1 Lonely"), alt("PreviousGroup", "87", " Group g.one"),
                      alt("SameSubject", "j9", " Group g.one"), alt("Delete", "d", "2 Even one"),
                      alt("SearchArticles", "f", "Enter pattern --->"),
                      alt("RepeatArticleSearch", "g", "not found...Press any key"),
                      alt("MarkAbove", "m", "1■Odd one"), alt("Sort", "s", "2 Even one"),
                      alt("SearchSubjects", "/", "Enter pattern-->"),
                      alt("Subscriptions", "0", " These are your subscriptions:"),
                      alt("ViewerHelp", "21", "or r"), alt("ViewerBack", "23", "1■Odd one"),
                      alt("ViewerNext", "28", "Line 1 of the body"),
                      alt("ViewerRot13", "2r", "Yvar 1 bs gur obql"),
                      alt("ViewerSave", "24", "News added to file"),
                      alt("ViewerSaveToFile", "25", "Enter file name to append to --->")),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
