// A reading session against a real news server: groups that are missing,
// empty, partly read and large; moving, paging, reading, quitting.
#include <gtest/gtest.h>

#include "e2e/session.h"
#include "support/inn_server.h"

using testsupport::Article;
using testsupport::InnServer;
using testsupport::Key;

namespace {

// Colours as the terminal shows them: PC attribute nibbles mapped to the
// curses palette (blue and red swap places; bright ones are 8 higher).
const int pcToTerminal[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The low nibble is the foreground and the high nibble the background. For 0x39, foreground 9
// becomes palette entry 12 and background 3 becomes 6.
void expectAttribute(testsupport::Terminal& t, int row, int col, int attribute) {
    EXPECT_EQ(t.fg(row, col).index, pcToTerminal[attribute & 15]) << "row " << row;
    EXPECT_EQ(t.bg(row, col).index, pcToTerminal[attribute >> 4]) << "row " << row;
}

// Article i carries i in its subject and body. In a newly created group that is also the number
// the server gives it, so the tests can use either one to tell which article is on screen.
std::vector<Article> numbered(int count, int bodyLines) {
    std::vector<Article> out;
    for (int i = 1; i <= count; ++i) {
        Article a{
            {{"Subject", "Subject " + std::to_string(i)}, {"From", "Poster <poster@example.com>"}},
            ""};
        for (int l = 1; l <= bodyLines; ++l)
            a.body += "Body line " + std::to_string(l) + " of article " + std::to_string(i) + "\n";
        out.push_back(a);
    }
    return out;
}

class ReaderInn : public ::testing::Test {
  protected:
    // Four groups are named but three are created; the missing one stays in news.grp alone. Groups
    // must exist before articles are posted to them, and the order of the names in news.grp is the
    // order in which F7 and F8 walk through them.
    void SetUp() override {
        InnServer& inn = InnServer::shared();
        missing = testsupport::uniqueGroupName("missing");
        empty = testsupport::uniqueGroupName("empty");
        partly = testsupport::uniqueGroupName("partly");
        large = testsupport::uniqueGroupName("large");
        for (const auto& g : {empty, partly, large})
            inn.createGroup(g);
        inn.postMany(partly, numbered(30, 60));
        inn.postMany(large, numbered(300, 3));
        // "1 10" marks articles 1 to 10 of 30 as read, which leaves 20 unread, starting at 11.
        etc.write("news.grp", missing + "\n" + empty + "\n" + partly + " 1 10\n" + large + "\n");
    }
    std::string missing, empty, partly, large;
    e2e::TempDir etc;
};

TEST_F(ReaderInn, ShowsTheFirstGroupWithUnreadArticlesAndMovesWithTheRightBeeps) {
    e2e::Session s(etc, {InnServer::shared().address(), "-n"});
    auto& t = s.term();
    // The missing and the empty group come first in news.grp and are passed over, so the first
    // list shown is the third group's.
    ASSERT_TRUE(s.show(0, e2e::headersStatus(partly, 20, 1))) << t.screen();
    EXPECT_EQ(t.row(1), "11 Subject 11");
    EXPECT_EQ(t.row(20), "30 Subject 30");
    EXPECT_EQ(t.row(23),
              " F1=HLP F2=VIEW F3=SUBS F4=LST F5=ALL F6=POST F7=PREV F8=NEXT F9=SAME Q=QUIT");
    // Row 0 is the status line, row 1 the entry under the bar and row 2 an ordinary entry. After
    // two Downs the bar colour must be on row 3 and row 1 must be back to the ordinary one.
    expectAttribute(t, 0, 0, 0x39);
    expectAttribute(t, 1, 0, 0x75);
    expectAttribute(t, 2, 0, 0x17);

    s.press(Key::Up);
    s.press(Key::Down, 2);
    EXPECT_EQ(t.row(0), e2e::headersStatus(partly, 20, 3));
    expectAttribute(t, 3, 0, 0x75);
    expectAttribute(t, 1, 0, 0x17);
    s.press(Key::End);
    s.press(Key::Down);
    s.press(Key::PgDn);
    s.press(Key::Home);
    s.press(Key::PgUp);
    EXPECT_EQ(t.row(0), e2e::headersStatus(partly, 20, 1));
    // In order: Up on the first entry, Down on the last, PgDn at the end and PgUp at the top. The
    // single steps have pitches of their own, while both page keys share one. Moves that succeed
    // are silent.
    std::vector<e2e::Beep> expected = {{2000, 100}, {1000, 100}, {100, 100}, {100, 100}};
    EXPECT_EQ(s.beeps(), expected);
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(ReaderInn, GroupSwitchingSkipsGroupsWithoutEntriesAndRefusesAtTheEnds) {
    e2e::Session s(etc, {InnServer::shared().address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus(partly, 20, 1))) << t.screen();
    s.press(Key::F8);
    ASSERT_TRUE(s.show(0, e2e::headersStatus(large, 300, 1))) << t.screen();
    // Paging away from the top first makes the refused F8 visible, as the list has to return to
    // entry 1.
    s.press(Key::PgDn);
    s.press(Key::F8);
    ASSERT_TRUE(s.show(0, e2e::headersStatus(large, 300, 1))) << t.screen();
    EXPECT_EQ(t.row(1), "1 Subject 1") << "a refused switch shows the group again from its top";
    s.press(Key::F7);
    ASSERT_TRUE(s.show(0, e2e::headersStatus(partly, 20, 1))) << t.screen();
    // What lies before this group is empty or missing, so F7 has nowhere to go and beeps as F8 did
    // at the other end.
    s.press(Key::F7);
    EXPECT_EQ(t.row(0), e2e::headersStatus(partly, 20, 1));
    std::vector<e2e::Beep> expected = {{100, 100}, {100, 100}};
    EXPECT_EQ(s.beeps(), expected);
    EXPECT_EQ(s.quit(), 0);
    // Looking through lists without opening an article leaves the read ranges as they were.
    EXPECT_EQ(etc.read("news.grp"),
              missing + "\n" + empty + "\n" + partly + " 1 10\n" + large + "\n");
}

TEST_F(ReaderInn, ReadsPagesAndLeavesTheReadMarksInNewsGrp) {
    e2e::Session s(etc, {InnServer::shared().address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus(partly, 20, 1))) << t.screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Body line 1 of article 11")) << t.screen();
    std::string status = t.row(0);
    // The number of lines includes headers added by the server and is not known beforehand. The
    // first 57 columns are compared without it, then the number is taken from the screen and the
    // whole line is checked.
    EXPECT_EQ(status.substr(0, 57), e2e::viewerStatus(partly, 11, 0, 1).substr(0, 57)) << status;
    EXPECT_EQ(t.row(23),
              "F1=HLP F2=REPLY F3=QUIT F4=SAVE F5=FILE F6=MAIL F7=PREV  F8=NEXT  F10=CANCEL");
    int lines = std::stoi(status.substr(status.find("lines=") + 6));
    EXPECT_EQ(status, e2e::viewerStatus(partly, 11, lines, 1));
    expectAttribute(t, 1, 0, 0x75);

    // A page moves 22 lines, from 1 to 23. End puts the last line, the bottom rule, at the current
    // position, so Down is refused there with the one beep expected below.
    s.press(Key::PgDn);
    EXPECT_EQ(t.row(0), e2e::viewerStatus(partly, 11, lines, 23));
    s.press(Key::End);
    EXPECT_EQ(t.row(0), e2e::viewerStatus(partly, 11, lines, lines));
    EXPECT_NE(t.screen().find("═  Bottom of News   ═"), std::string::npos) << t.screen();
    s.press(Key::Down);
    s.press(Key::Home);
    // Each letter moves 13 places, S to F for instance, and digits stay, so a second press brings
    // the text back. Home comes first to have the headers on screen.
    s.press(Key::ShiftF1);
    EXPECT_NE(t.screen().find("Fhowrpg: Fhowrpg 11"), std::string::npos) << t.screen();
    s.press(Key::ShiftF1);
    EXPECT_NE(t.screen().find("Subject: Subject 11"), std::string::npos) << t.screen();

    s.press(Key::F8);
    ASSERT_TRUE(s.showText("Body line 1 of article 12")) << t.screen();
    // Del drops article 12 and goes straight on to 13, which is thereby read as well.
    s.press(Key::Del);
    ASSERT_TRUE(s.showText("Body line 1 of article 13")) << t.screen();
    s.press(Key::Esc);
    ASSERT_TRUE(s.show(1, "11■Subject 11")) << t.screen();
    EXPECT_EQ(t.row(2), "13■Subject 13") << "12 was deleted from the list";
    EXPECT_EQ(t.row(3), "14 Subject 14");
    std::vector<e2e::Beep> expected = {{100, 100}};
    EXPECT_EQ(s.beeps(), expected) << "Down on the rule line";

    EXPECT_EQ(s.quit(), 0);
    // 11 and 13 were read and 12 was opened before its deletion, so the old range 1 10 grows
    // without a gap to 1 13.
    EXPECT_EQ(etc.read("news.grp"),
              missing + "\n" + empty + "\n" + partly + " 1 13\n" + large + "\n");
    EXPECT_FALSE(t.altScreen());
    EXPECT_TRUE(t.echoRestored());
    // The alternate screen has been left by now, so this is the ordinary screen with the messages
    // about the skipped groups.
    std::string shell = t.screen();
    EXPECT_NE(shell.find("The news server does not carry " + missing), std::string::npos)
        << "a group the server lacks is said so: " << shell;
    EXPECT_NE(shell.find("No new messages in " + empty), std::string::npos) << shell;
}

} // namespace
