// One list for every screen: the headers, the subscriptions, the group
// marking lists and the viewer's lines. The screen keeps its entries and
// says how to draw them; the cursor, the paging and which rows are drawn
// again are this component's, as tmux's mode-tree is for its modes.
#pragma once

#include <functional>

#include "console/console.h"

// The entry under the cursor and the entry on the first list row.
struct ListPosition {
    int cursor = 0;
    int top = 0;
    bool operator==(const ListPosition&) const = default;
};

enum class ListMove { up, down, quietDown, pageUp, pageDown, home, end };

// What a move leaves to be shown.
enum class ListChange { none, refused, cursorLines, page };

// How a screen's list answers the keys. The headers screen pages as it
// always has: a page up near the start goes home, a page down near the end
// goes to the last entry without moving the page, and the ends beep in
// their own tones.
struct ListRules {
    bool headersPaging = false;
    int upRefusal = 100, downRefusal = 100; // hertz
    // Left and right clicks page up and down instead of putting the cursor
    // on the row clicked.
    bool clicksPage = false;
};

// Moves over `count` entries shown `rows` at a time.
ListChange moveInList(ListPosition& p, ListMove move, int count, int rows,
                      const ListRules& rules = {});

struct ListDrawing {
    std::function<int()> count;
    // One entry on its screen row, in the cursor's colour or not.
    std::function<void(int index, int row, bool cursor)> entry;
    // Everything around the entries (status, title, key lines).
    std::function<void()> frame;
    // The cursor moved within the page: the frame's cursor field, if any.
    std::function<void()> cursorMoved;
    // The colour of the rows below the last entry.
    unsigned char background = 0x17;
};

class ListView {
  public:
    ListView(ListPosition& position, ListDrawing drawing, ListRules rules = {})
        : position_(position), drawing_(std::move(drawing)), rules_(rules) {}

    int count() const { return drawing_.count(); }
    int cursor() const { return position_.cursor; }
    int top() const { return position_.top; }
    void redraw() const;
    // Rewrites an entry's row when it is on screen.
    void drawEntry(int index) const;
    // Takes the movement keys and a change of the terminal's size; false
    // for any other key.
    bool move(const Key& k);
    void apply(ListMove move);
    // The cursor on an entry and on screen, after the list or the screen
    // changed.
    void keepCursorInView();
    // The cursor's entry shown at the top, as a search leaves it.
    void showAtTop(int index);

  private:
    void click(const Key& k);
    ListPosition& position_;
    ListDrawing drawing_;
    ListRules rules_;
};
