// The list shared by the subscriptions screen and the group marking list:
// the rows and marks of the group catalogue in a frame of title and key
// line, the line colours, the cursor and paging arithmetic, and the search.
#pragma once

#include <span>
#include <string>

#include "console/console.h"
#include "screens/list_view.h"
#include "screens/screens.h"

using GroupListPosition = ListPosition;

class GroupList {
  public:
    GroupList(GroupListPosition& position, std::string title, const char* keyLine);

    int count() const { return view_.count(); }
    int cursor() const { return position_.cursor; }
    void redraw() const { view_.redraw(); }
    // Rewrites an entry's line in its colour when it is on screen.
    void drawEntry(int index) const { view_.drawEntry(index); }
    // Takes the movement keys and a change of the terminal's size; false
    // for any other key.
    bool move(const Key& k) { return view_.move(k); }
    void apply(ListMove move) { view_.apply(move); }
    // Flips the cursor entry's mark; with `markColumn` its first character
    // shows it too.
    void toggleMark(bool markColumn);
    // From the first entry with a pattern asked for, or (repeat) after the
    // cursor with the stored one.
    void search(std::string& pattern, bool repeat);
    void showHelp(std::span<const HelpLine> lines) const;
    // Line mode: the screen cleared in attribute 7, the cursor on the row.
    void enterLineMode(int row) const;
    void leaveLineMode() const;
    // Takes an entry out with its mark; a cursor on the last entry moves up.
    void removeEntry(int index);
    // The cursor on an entry and on screen.
    void keepCursorInView() { view_.keepCursorInView(); }

  private:
    unsigned char colour(int index) const;
    GroupListPosition& position_;
    std::string title_;
    const char* keyLine_;
    ListView view_;
};
