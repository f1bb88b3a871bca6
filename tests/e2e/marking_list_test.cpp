// The group marking list on a first start against a scripted server: marks,
// colours, beeps, the search shared with the headers screen, help, and the
// keys that do nothing here.
#include <gtest/gtest.h>

#include <cstdio>

#include "e2e/session.h"
#include "support/fake_nntp.h"

using testsupport::FakeNntp;
using testsupport::Key;

namespace {

// The title in row 0 identifies the marking list: start() waits for it, and other tests look for
// it again to prove they are back on this screen.
const std::string allGroupsTitle = " These are all known groups. Please mark those you want to be "
                                   "subscribed to.";
const std::string keyLine =
    " F1=HLP  F2=  F3=SAVE/RETURN  F4=SRCH  F5= REPEAT SRCH  F6=POST  F7=  F8=  F9=";

// Colours as the terminal shows them: PC attribute nibbles mapped to the
// curses palette (blue and red swap places; bright ones are 8 higher).
const int pcToTerminal[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
// The high nibble is the background and the low nibble the text colour. 0x17 is text 7 on
// background 1, which expectAttribute looks up as palette colours 7 and 4.
constexpr int cursorColor = 0x75, textColor = 0x17, markedColor = 0x43, markedCursorColor = 0x74,
              statusColor = 0x39;

// Only column 0 is sampled, so the cell checked is the one that holds the mark or the blank in its
// place.
void expectAttribute(testsupport::Terminal& t, int row, int attribute) {
    EXPECT_EQ(t.fg(row, 0).index, pcToTerminal[attribute & 15]) << "row " << row;
    EXPECT_EQ(t.bg(row, 0).index, pcToTerminal[attribute >> 4]) << "row " << row;
}

std::string group(int i) {
    // Five padded digits keep the names equally long, so a partial number picks a known range:
    // "group.0002" matches 20 to 29 but not 2, whose name ends in 00002.
    char name[32];
    snprintf(name, sizeof name, "m.group.%05d", i);
    return name;
}

// A first start: LIST gives the groups, each with the articles 1 and 2.
class MarkingList : public ::testing::Test {
  protected:
    void SetUp() override {
        // Thirty groups are more than the 22 list rows (1 to 22), so End has to scroll before the
        // last entry shows in row 22.
        server.on({.prefix = "LIST",
                   .reply = "215 list follows\r\n",
                   .more = FakeNntp::lines(
                       30, [](long i) { return group(static_cast<int>(i)) + " 2 1 y"; })});
        // substr(6) drops "GROUP " so the reply can repeat the name asked for: two articles, the
        // first 1 and the last 2.
        server.on({.prefix = "GROUP", .dynamic = [](const std::string& command) {
                       return "211 2 1 2 " + command.substr(6) + "\r\n";
                   }});
        server.on({.prefix = "XHDR", .reply = FakeNntp::block("221 subjects", {"1 A", "2 B"})});
    }
    // Kept out of SetUp so that a test can change the server's script, or run a session of its
    // own, before a client connects.
    void start() {
        session = std::make_unique<e2e::Session>(std::vector<std::string>{server.address()});
        ASSERT_TRUE(session->show(0, allGroupsTitle)) << session->term().screen();
    }
    void search(const std::string& pattern) {
        // The prompt must be up before the pattern is typed, or its letters would reach the list
        // as keys. Afterwards there is no one text to wait for, since a search may move the list,
        // report no match or only redraw, hence the settle.
        session->press(Key::F4);
        ASSERT_TRUE(session->term().waitForText("Enter pattern-->"));
        session->term().send(pattern + "\r");
        session->term().settle(150);
    }
    FakeNntp server;
    // Declared after the server, so it is destroyed first and the client is gone before the server
    // it talks to.
    std::unique_ptr<e2e::Session> session;
};

TEST_F(MarkingList, MarksShowInTheirColumnAndColourAndTheLastEntryBeeps) {
    start();
    auto& s = *session;
    auto& t = s.term();
    EXPECT_EQ(t.row(1), " " + group(0));
    EXPECT_EQ(t.row(22), " " + group(21));
    EXPECT_EQ(t.row(23), keyLine);
    EXPECT_EQ(t.row(24), "");
    expectAttribute(t, 0, statusColor);
    expectAttribute(t, 1, cursorColor);
    expectAttribute(t, 2, textColor);

    // Space marks the entry and moves the cursor one down, so row 1 shows the plain marked colour
    // and row 2 the cursor.
    s.press(Key::Space);
    EXPECT_EQ(t.row(1), ">" + group(0));
    expectAttribute(t, 1, markedColor);
    expectAttribute(t, 2, cursorColor);
    s.press(Key::Up);
    expectAttribute(t, 1, markedCursorColor);
    // Enter toggles and moves on just as Space does, which leaves row 1 in the text colour without
    // its mark.
    s.press(Key::Enter);
    EXPECT_EQ(t.row(1), " " + group(0)) << "marking twice leaves the entry as it was";
    expectAttribute(t, 1, textColor);
    EXPECT_TRUE(s.beeps().empty());

    s.press(Key::End);
    // There is no entry below the last one: the mark is set, the cursor stays, and the refused
    // move gives the single beep.
    s.press(Key::Space);
    EXPECT_EQ(t.row(22), ">" + group(29));
    expectAttribute(t, 22, markedCursorColor);
    std::vector<e2e::Beep> oneBeep = {{100, 100}};
    EXPECT_EQ(s.beeps(), oneBeep) << "the move after marking the last entry is refused";

    std::string before = t.screen();
    for (Key k : {Key::F2, Key::F7, Key::F8, Key::F9, Key::F10})
        s.press(k);
    t.send("qQ");
    t.settle(150);
    EXPECT_EQ(t.screen(), before);
    // beeps() still holds the earlier beep, so an equal list means that none of the ignored keys
    // made a sound.
    EXPECT_EQ(s.beeps(), oneBeep);

    // Group 0 was unmarked again, so group 29 is the only one subscribed to and the only line in
    // news.grp.
    s.press(Key::F3);
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group(29), 2, 1))) << t.screen();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(s.etc().read("news.grp"), group(29) + "\n");
}

TEST_F(MarkingList, SearchStartsAtTheTopRepeatsAfterTheCursorAndDoesNotWrap) {
    start();
    auto& s = *session;
    auto& t = s.term();
    // Marks entry 5 and leaves the cursor on 6, giving the later search for ">" exactly one mark
    // to find.
    s.press(Key::Down, 5);
    s.press(Key::Space);
    search("group.0002");
    EXPECT_EQ(t.row(1), " " + group(20)) << "the match becomes the first list line";
    expectAttribute(t, 1, cursorColor);
    // F5 starts below the cursor; starting on it would find entry 20 again.
    s.press(Key::F5);
    EXPECT_EQ(t.row(1), " " + group(21));
    // The marked entry 5 lies above the cursor on 21, so it is found only because a new search
    // starts at the top.
    search(">");
    EXPECT_EQ(t.row(1), ">" + group(5)) << "a pattern can find the marks";
    expectAttribute(t, 1, markedCursorColor);
    search("m.group.0000");
    EXPECT_EQ(t.row(1), " " + group(0)) << "from the first entry, though the cursor's matched";

    // The pattern still matches entries 0 to 9, but none comes after 29, so "Not found" shows that
    // the search does not go round to the top.
    s.press(Key::End);
    s.press(Key::F5);
    EXPECT_TRUE(t.waitForText("Not found. Press any key to continue.")) << t.screen();
    // The message has to be dismissed before the next step; the list behind it must not have
    // moved.
    t.send(" ");
    t.settle(150);
    EXPECT_EQ(t.row(22), " " + group(29));
    expectAttribute(t, 22, cursorColor);
    search("M.GROUP");
    EXPECT_TRUE(t.waitForText("Not found. Press any key to continue.")) << "case counts";
    t.send(" ");
    t.settle(150);

    search("");
    s.press(Key::F5);
    EXPECT_EQ(t.row(0), allGroupsTitle) << "an empty pattern only redraws";
    EXPECT_EQ(t.row(22), " " + group(29));
    // A failed search reports in words only, so no beep may have been recorded by now.
    EXPECT_TRUE(s.beeps().empty());
}

TEST_F(MarkingList, HelpShowsFourLinesAndTheReturnLineOnRowTwenty) {
    start();
    auto& s = *session;
    auto& t = s.term();
    s.press(Key::F1);
    // Each line as it stands, then the character key that also does it.
    auto withAlternate = [](std::string text, const char* key) {
        // Pads the text to 71 columns, so the alternate key starts in column 71. The first line
        // has 24 characters and gets 47 blanks. The text must not exceed 71, as the subtraction is
        // unsigned and would wrap; the F3 line is exactly 71.
        return text.append(71 - text.size(), ' ') + key;
    };
    EXPECT_EQ(t.row(0), withAlternate("F1 - HELP (this screen).", " or 1"));
    EXPECT_EQ(
        t.row(1),
        withAlternate("F3 - Subscribe to all marked groups and Exit to the msg headers screen.",
                      " or 3"));
    EXPECT_EQ(
        t.row(3),
        withAlternate("F5 - Repeat search using the same pattern starting from the next line.",
                      " or 5"));
    // The help fills rows 0 to 3, so a blank row 4 shows that no fifth line follows.
    EXPECT_EQ(t.row(4), "");
    EXPECT_EQ(t.row(20), "Press any Key to return.");
    expectAttribute(t, 20, cursorColor);
    t.send("x");
    ASSERT_TRUE(s.show(0, allGroupsTitle));
    EXPECT_EQ(t.row(1), " " + group(0));
}

TEST_F(MarkingList, RepeatsTheHeadersScreenSearchInUpperCase) {
    // Has to come before the session starts, as this LIST reply must be used instead of the one
    // from SetUp. Its groups tell "CASE" from "case".
    server.on(
        {.prefix = "LIST",
         .reply = FakeNntp::block("215 list follows",
                                  {"alpha.one 2 1 y", "misc.CASE.two 2 1 y", "x.case 2 1 y"})});
    server.on({.prefix = "XHDR", .reply = FakeNntp::block("221 subjects", {"1 A", "2 A case"})});
    e2e::TempDir etc;
    // With a news.grp present the client opens on the headers screen and not on the marking list.
    etc.write("news.grp", "alpha.one\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus("alpha.one", 2, 1))) << t.screen();
    s.press(Key::AltS);
    ASSERT_TRUE(t.waitForText("Enter pattern-->"));
    t.send("case\r");
    ASSERT_TRUE(s.show(1, "2 A case")) << t.screen();
    s.press(Key::F4);
    ASSERT_TRUE(s.show(0, allGroupsTitle)) << t.screen();
    // No pattern was entered on this screen, so F5 uses the "case" typed among the headers, as
    // "CASE". Case counts here: unchanged, it would pass over misc.CASE.two and stop at x.case.
    s.press(Key::F5);
    EXPECT_EQ(t.row(1), " misc.CASE.two") << t.screen();
    // Nothing is marked, so F3 just goes back to alpha.one.
    s.press(Key::F3);
    ASSERT_TRUE(s.show(0, e2e::headersStatus("alpha.one", 2, 2)))
        << "the bar stays on the entry found: " << t.screen();
    EXPECT_EQ(s.quit(), 0);
}

} // namespace
