#include "screens/list_view.h"

#include <algorithm>

namespace {

struct KeyMove {
    unsigned char scan;
    ListMove move;
};
const KeyMove movementKeys[] = {{keys::up, ListMove::up},       {keys::down, ListMove::down},
                                {keys::pgUp, ListMove::pageUp}, {keys::pgDn, ListMove::pageDown},
                                {keys::home, ListMove::home},   {keys::end, ListMove::end}};

ListChange stepUp(ListPosition& p) {
    if (p.cursor <= 0) return ListChange::refused;
    --p.cursor;
    if (p.cursor >= p.top) return ListChange::cursorLines;
    p.top = p.cursor;
    return ListChange::page;
}

ListChange stepDown(ListPosition& p, bool beepAtEnd, int n, int rows) {
    if (p.cursor >= n - 1) return beepAtEnd && n > 0 ? ListChange::refused : ListChange::none;
    ++p.cursor;
    if (p.cursor < p.top + rows) return ListChange::cursorLines;
    p.top = p.cursor - (rows - 1);
    return ListChange::page;
}

// An empty list has no last entry to go to: the cursor stays on 0.
ListChange toEnd(ListPosition& p, int n, int rows, const ListRules& rules) {
    p.cursor = std::max(0, n - 1);
    if (!rules.headersPaging || p.top + rows < n) p.top = std::max(0, n - rows);
    return ListChange::page;
}

ListChange pageUp(ListPosition& p, int rows, const ListRules& rules) {
    if (p.cursor <= 0) return ListChange::refused;
    if (rules.headersPaging) {
        if (p.top - rows <= 0)
            p = {};
        else
            p.top -= rows, p.cursor -= rows;
        return ListChange::page;
    }
    p.top = std::max(0, p.top - rows);
    p.cursor = std::max(p.top, p.cursor - rows);
    return ListChange::page;
}

ListChange pageDown(ListPosition& p, int n, int rows, const ListRules& rules) {
    if (p.cursor >= n - 1) return ListChange::refused;
    if (rules.headersPaging) {
        if (p.top + rows >= n) return toEnd(p, n, rows, rules);
        p.top += rows;
    } else {
        p.top = std::max(0, std::min(p.top + rows, n - rows));
    }
    p.cursor = std::min(p.cursor + rows, n - 1);
    return ListChange::page;
}

} // namespace

ListChange moveInList(ListPosition& p, ListMove move, int n, int rows, const ListRules& rules) {
    switch (move) {
    case ListMove::up:
        return stepUp(p);
    case ListMove::down:
    case ListMove::quietDown:
        return stepDown(p, move == ListMove::down, n, rows);
    case ListMove::pageUp:
        return pageUp(p, rows, rules);
    case ListMove::pageDown:
        return pageDown(p, n, rows, rules);
    case ListMove::home:
        p = {};
        return ListChange::page;
    case ListMove::end:
        return toEnd(p, n, rows, rules);
    }
    return ListChange::none;
}

void ListView::drawEntry(int index) const {
    if (index < position_.top || index >= position_.top + listRows || index >= count()) return;
    drawing_.entry(index, index - position_.top + 1, index == position_.cursor);
}

void ListView::redraw() const {
    clearScreen(drawing_.background);
    for (int i = position_.top; i < position_.top + listRows && i < count(); ++i)
        drawEntry(i);
    drawing_.frame();
}

void ListView::apply(ListMove move) {
    int previous = position_.cursor;
    ListChange change = moveInList(position_, move, count(), listRows, rules_);
    if (change == ListChange::refused) {
        bool up = move == ListMove::up;
        bool down = move == ListMove::down;
        return beep(up ? rules_.upRefusal : down ? rules_.downRefusal : 100, 100);
    }
    if (change == ListChange::cursorLines) {
        drawEntry(position_.cursor);
        drawEntry(previous);
        if (drawing_.cursorMoved) drawing_.cursorMoved();
    } else if (change == ListChange::page) {
        if (drawing_.cursorMoved) drawing_.cursorMoved();
        redraw();
    }
}

// A click on a list row puts the cursor there; elsewhere it does nothing.
void ListView::click(const Key& k) {
    if (rules_.clicksPage)
        return apply(k.isScan(keys::rightClick) ? ListMove::pageDown : ListMove::pageUp);
    if (!k.isScan(keys::leftClick)) return;
    int index = position_.top + k.row - 1;
    if (k.row < 1 || k.row > listRows || index >= count()) return;
    int previous = position_.cursor;
    position_.cursor = index;
    drawEntry(previous);
    drawEntry(index);
    if (drawing_.cursorMoved) drawing_.cursorMoved();
}

bool ListView::move(const Key& k) {
    if (k.isScan(keys::leftClick) || k.isScan(keys::rightClick)) {
        click(k);
        return true;
    }
    if (k.isScan(keys::resize)) {
        keepCursorInView();
        redraw();
        return true;
    }
    for (const KeyMove& m : movementKeys) {
        if (k.isScan(m.scan)) {
            apply(m.move);
            return true;
        }
    }
    return false;
}

void ListView::keepCursorInView() {
    int n = count();
    position_.cursor = std::max(0, std::min(position_.cursor, n - 1));
    // A cursor above the page brings as much of the list as fits; one below
    // it goes to the last row.
    if (position_.cursor < position_.top)
        position_.top = std::max(0, std::min(position_.cursor, n - listRows));
    if (position_.cursor >= position_.top + listRows)
        position_.top = position_.cursor - listRows + 1;
}

void ListView::showAtTop(int index) {
    position_.cursor = position_.top = index;
}
