#include "screens/group_list.h"

#include <algorithm>

#include "files/catalogue.h"
#include "screens/search.h"

namespace {

constexpr int helpWidth = 71;
constexpr int helpReturnRow = 20;

struct KeyMove {
    unsigned char scan;
    ListMove move;
};
const KeyMove movementKeys[] = {{keys::up, ListMove::up},       {keys::down, ListMove::down},
                                {keys::pgUp, ListMove::pageUp}, {keys::pgDn, ListMove::pageDown},
                                {keys::home, ListMove::home},   {keys::end, ListMove::end}};

ListChange stepUp(GroupListPosition& p) {
    if (p.cursor <= 0) return ListChange::refused;
    --p.cursor;
    if (p.cursor >= p.top) return ListChange::cursorLines;
    p.top = p.cursor;
    return ListChange::page;
}

ListChange stepDown(GroupListPosition& p, bool beepAtEnd, int n, int rows) {
    if (p.cursor >= n - 1) return beepAtEnd && n > 0 ? ListChange::refused : ListChange::none;
    ++p.cursor;
    if (p.cursor < p.top + rows) return ListChange::cursorLines;
    p.top = p.cursor - (rows - 1);
    return ListChange::page;
}

ListChange pageUp(GroupListPosition& p, int rows) {
    if (p.cursor <= 0) return ListChange::refused;
    p.top = std::max(0, p.top - rows);
    p.cursor = std::max(p.top, p.cursor - rows);
    return ListChange::page;
}

ListChange pageDown(GroupListPosition& p, int n, int rows) {
    if (p.cursor >= n - 1) return ListChange::refused;
    p.top = std::max(0, std::min(p.top + rows, n - rows));
    p.cursor = std::min(p.cursor + rows, n - 1);
    return ListChange::page;
}

// An empty list has no last entry to go to: the cursor stays on 0.
ListChange toEnd(GroupListPosition& p, int n, int rows) {
    p.top = std::max(0, n - rows);
    p.cursor = std::max(0, n - 1);
    return ListChange::page;
}

} // namespace

ListChange moveInList(GroupListPosition& p, ListMove move, int n, int rows) {
    switch (move) {
    case ListMove::up:
        return stepUp(p);
    case ListMove::down:
    case ListMove::quietDown:
        return stepDown(p, move == ListMove::down, n, rows);
    case ListMove::pageUp:
        return pageUp(p, rows);
    case ListMove::pageDown:
        return pageDown(p, n, rows);
    case ListMove::home:
        p = {};
        return ListChange::page;
    case ListMove::end:
        return toEnd(p, n, rows);
    }
    return ListChange::none;
}

int GroupList::count() const {
    return catalogue.count();
}

unsigned char GroupList::colour(int index) const {
    bool marked = catalogue.marks[static_cast<size_t>(index)] != 0;
    if (index == position_.cursor) return marked ? markedCursorColor : cursorColor;
    return marked ? markedColor : textColor;
}

void GroupList::drawEntry(int index) const {
    if (index < position_.top || index >= position_.top + listRows || index >= count()) return;
    writeAt(catalogue.rows[index], index - position_.top + 1, 0, colour(index));
}

void GroupList::redraw() const {
    clearScreen(textColor);
    for (int i = position_.top; i < position_.top + listRows && i < count(); ++i)
        drawEntry(i);
    writeAt(title_, 0, 0, statusColor);
    writeAt(keyLine_, listRows + 1, 0, statusColor);
}

void GroupList::apply(ListMove move) {
    int previous = position_.cursor;
    switch (moveInList(position_, move, count(), listRows)) {
    case ListChange::refused:
        return beep(100, 100);
    case ListChange::cursorLines:
        drawEntry(position_.cursor);
        return drawEntry(previous);
    case ListChange::page:
        return redraw();
    case ListChange::none:
        return;
    }
}

bool GroupList::move(const Key& k) {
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

void GroupList::toggleMark(bool markColumn) {
    if (count() == 0) return;
    size_t i = static_cast<size_t>(position_.cursor);
    catalogue.marks[i] = catalogue.marks[i] ? 0 : 1;
    if (markColumn)
        catalogue.rows.setFirst(position_.cursor, catalogue.marks[i] ? markedColumn : ' ');
    drawEntry(position_.cursor);
}

void GroupList::search(std::string& pattern, bool repeat) {
    enterLineMode(0);
    if (!repeat) pattern = readPattern("\n\nEnter pattern--> ", searchPatternCapacity);
    if (!pattern.empty()) {
        int from = repeat ? position_.cursor + 1 : 0;
        int found = -1;
        for (int i = from; i < count() && found < 0; ++i)
            if (catalogue.rows[i].find(pattern) != std::string_view::npos) found = i;
        if (found >= 0) {
            position_ = {found, found};
        } else {
            print("Not found. Press any key to continue.\n");
            waitForKey();
        }
    }
    leaveLineMode();
}

void GroupList::showHelp(std::initializer_list<HelpLine> lines) const {
    clearScreen(plainColor);
    int row = 0;
    for (const HelpLine& line : lines) {
        std::string text = line.text;
        text.resize(std::max<size_t>(text.size(), helpWidth), ' ');
        if (*line.alternate) text += std::string(" or ") + line.alternate;
        writeAt(text, row++, 0, statusColor);
    }
    writeAt("Press any Key to return.", helpReturnRow, 0, cursorColor);
    waitForKey();
    redraw();
}

void GroupList::enterLineMode(int row) const {
    clearScreen(plainColor);
    showCursorAt(row, 0);
}

void GroupList::leaveLineMode() const {
    hideCursor();
    redraw();
}

void GroupList::removeEntry(int index) {
    int n = count();
    auto& marks = catalogue.marks;
    std::copy(marks.begin() + index + 1, marks.begin() + n, marks.begin() + index);
    marks[static_cast<size_t>(n) - 1] = 0;
    catalogue.rows.erase(index);
    if (position_.cursor == n - 1 && position_.cursor > 0) --position_.cursor;
}

void GroupList::keepCursorInView() {
    int n = count();
    position_.cursor = std::max(0, std::min(position_.cursor, n - 1));
    if (position_.cursor < position_.top || position_.cursor >= position_.top + listRows)
        position_.top = std::max(0, std::min(position_.cursor, n - listRows));
}
