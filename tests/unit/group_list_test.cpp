// The cursor and paging arithmetic shared by the subscriptions screen and the
// group marking list, and how the list follows entries taken out of it.
#include <gtest/gtest.h>

#include "console/console.h"
#include "files/catalogue.h"
#include "screens/group_list.h"

namespace {

struct MoveCase {
    const char* what;
    int count;
    GroupListPosition from;
    ListMove move;
    GroupListPosition to;
    ListChange change;
};

constexpr int rows = 22;

const MoveCase moveCases[] = {
    // Exactly one screenful: everything fits, nothing ever scrolls.
    {"up on the first entry", 22, {0, 0}, ListMove::up, {0, 0}, ListChange::refused},
    {"down on the last entry", 22, {21, 0}, ListMove::down, {21, 0}, ListChange::refused},
    {"quiet down on the last entry", 22, {21, 0}, ListMove::quietDown, {21, 0}, ListChange::none},
    {"down within the page", 22, {0, 0}, ListMove::down, {1, 0}, ListChange::cursorLines},
    {"down onto the last row", 22, {20, 0}, ListMove::down, {21, 0}, ListChange::cursorLines},
    {"page down from the first entry", 22, {0, 0}, ListMove::pageDown, {21, 0}, ListChange::page},
    {"page down on the last entry", 22, {21, 0}, ListMove::pageDown, {21, 0}, ListChange::refused},
    {"page up from the last entry", 22, {21, 0}, ListMove::pageUp, {0, 0}, ListChange::page},
    {"page up on the first entry", 22, {0, 0}, ListMove::pageUp, {0, 0}, ListChange::refused},
    {"end", 22, {0, 0}, ListMove::end, {21, 0}, ListChange::page},
    {"home", 22, {21, 0}, ListMove::home, {0, 0}, ListChange::page},
    // Longer lists scroll.
    {"down off the bottom row", 100, {21, 0}, ListMove::down, {22, 1}, ListChange::page},
    {"up off the top row", 100, {22, 22}, ListMove::up, {21, 21}, ListChange::page},
    {"up within the page", 100, {5, 3}, ListMove::up, {4, 3}, ListChange::cursorLines},
    {"page down", 100, {0, 0}, ListMove::pageDown, {22, 22}, ListChange::page},
    {"page down near the end", 100, {90, 78}, ListMove::pageDown, {99, 78}, ListChange::page},
    {"page down after a search put the top low",
     100,
     {95, 95},
     ListMove::pageDown,
     {99, 78},
     ListChange::page},
    {"page up", 100, {30, 25}, ListMove::pageUp, {8, 3}, ListChange::page},
    {"page up from the top row", 100, {40, 40}, ListMove::pageUp, {18, 18}, ListChange::page},
    {"page up near the start", 100, {10, 5}, ListMove::pageUp, {0, 0}, ListChange::page},
    {"end of a long list", 100, {0, 0}, ListMove::end, {99, 78}, ListChange::page},
    {"home of a long list", 100, {60, 50}, ListMove::home, {0, 0}, ListChange::page},
    // One entry and none: the cursor never leaves the list.
    {"down on the only entry", 1, {0, 0}, ListMove::down, {0, 0}, ListChange::refused},
    {"page down on the only entry", 1, {0, 0}, ListMove::pageDown, {0, 0}, ListChange::refused},
    {"end on the only entry", 1, {0, 0}, ListMove::end, {0, 0}, ListChange::page},
    {"up on an empty list", 0, {0, 0}, ListMove::up, {0, 0}, ListChange::refused},
    {"down on an empty list", 0, {0, 0}, ListMove::down, {0, 0}, ListChange::none},
    {"page down on an empty list", 0, {0, 0}, ListMove::pageDown, {0, 0}, ListChange::refused},
    {"end on an empty list", 0, {0, 0}, ListMove::end, {0, 0}, ListChange::page},
};

TEST(ListMovement, FollowsTheTable) {
    for (const MoveCase& c : moveCases) {
        GroupListPosition p = c.from;
        ListChange change = moveInList(p, c.move, c.count, rows);
        EXPECT_EQ(p, c.to) << c.what << ": cursor " << p.cursor << ", top " << p.top;
        EXPECT_EQ(change, c.change) << c.what;
    }
}

// Entries taken out of a list of six with the last two marked.
class ListEntries : public ::testing::Test {
  protected:
    void SetUp() override {
        catalogue.rows = {" a", " b", " c", " d", " e", " f"};
        catalogue.marks.fill(0);
        catalogue.marks[4] = catalogue.marks[5] = 1;
    }
    void TearDown() override {
        catalogue.rows.release();
        catalogue.marks.fill(0);
    }
    GroupListPosition position;
    GroupList list{position, "title", "keys"};
};

TEST_F(ListEntries, RemovingMovesLaterRowsAndMarksDownAndLeavesNoMarkBehind) {
    list.removeEntry(1);
    EXPECT_TRUE(catalogue.rows == (CatalogueRows{" a", " c", " d", " e", " f"}));
    EXPECT_EQ(catalogue.marks[3], 1);
    EXPECT_EQ(catalogue.marks[4], 1);
    EXPECT_EQ(catalogue.marks[5], 0) << "the vacated entry carries no mark";
}

TEST_F(ListEntries, ACursorOnTheLastEntryFollowsItsRemovalOthersStay) {
    position = {5, 0};
    list.removeEntry(5);
    EXPECT_EQ(position.cursor, 4);
    position = {2, 0};
    list.removeEntry(0);
    EXPECT_EQ(position.cursor, 2);
    catalogue.rows = {" only"};
    position = {0, 0};
    list.removeEntry(0);
    EXPECT_EQ(position.cursor, 0) << "never before the first entry";
}

TEST_F(ListEntries, KeepingTheCursorInViewAfterTheListShrank) {
    position = {5, 5};
    list.removeEntry(5);
    list.removeEntry(4);
    EXPECT_EQ(position.cursor, 3);
    list.keepCursorInView();
    EXPECT_EQ(position, (GroupListPosition{3, 0})) << "the page shows the whole short list";
    position = {2, 1};
    list.keepCursorInView();
    EXPECT_EQ(position, (GroupListPosition{2, 1})) << "a cursor in view stays where it is";
    catalogue.rows.release();
    position = {3, 3};
    list.keepCursorInView();
    EXPECT_EQ(position, (GroupListPosition{0, 0}));
}

} // namespace
