#include "screens/group_list.h"

#include <algorithm>

#include "files/catalogue.h"
#include "screens/search.h"

namespace {

constexpr int helpWidth = 71;

} // namespace

GroupList::GroupList(GroupListPosition& position, std::string title, const char* keyLine)
    : position_(position), title_(std::move(title)), keyLine_(keyLine),
      view_(position, {[] { return catalogue.count(); },
                       [this](int index, int row, bool) {
                           writeAt(catalogue.rows[index], row, 0, colour(index));
                       },
                       [this] {
                           writeAt(padColumns(title_, screenWidth()), 0, 0, statusColor);
                           writeAt(padColumns(keyLine_, screenWidth()), listRows + 1, 0,
                                   statusColor);
                       },
                       nullptr, textColor}) {}

unsigned char GroupList::colour(int index) const {
    bool marked = catalogue.marks[static_cast<size_t>(index)] != 0;
    if (index == position_.cursor) return marked ? markedCursorColor : cursorColor;
    return marked ? markedColor : textColor;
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

void GroupList::showHelp(std::span<const HelpLine> lines) const {
    clearScreen(plainColor);
    int row = 0;
    for (const HelpLine& line : lines) {
        std::string text = line.text;
        text.resize(std::max<size_t>(text.size(), helpWidth), ' ');
        if (*line.alternate) text += std::string(" or ") + line.alternate;
        writeAt(text, row++, 0, statusColor);
    }
    writeAt("Press any Key to return.", helpReturnRow(lines.size()), 0, cursorColor);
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
