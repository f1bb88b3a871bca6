// The line an entry shows on the headers screen: its number, the read
// mark, the thread marks and the subject; with the columns on, the author, the line count
// and, where the terminal is wide enough, the date beside it.
#include <ctime>

#include "console/console.h"
#include "files/files.h"
#include "screens/headers_state.h"

namespace {

// The user's choice from news.opt, read on first use; without one the
// columns show on terminals wider than the classic 80 columns.
std::optional<bool> chosen;
bool chosenRead = false;

constexpr int linesWidth = 5;
constexpr int dateWidth = 10;
// Below this the subject would have no room left beside the columns.
constexpr int narrowestSubject = 12;

std::string subjectPart(const ArticleList& list, const HeaderEntry& e, std::string_view marks,
                        int columns) {
    std::string line = std::to_string(e.number);
    line += e.read ? readMark : ' ';
    line += marks;
    std::string_view subject = list.decodedSubject(e);
    size_t room = static_cast<size_t>(columns);
    // No text is wider than it has bytes: a short one needs no measuring.
    if (line.size() + subject.size() <= room) return line.append(subject);
    line.append(subject.substr(0, room * 4));
    return std::string(fitColumns(line, columns));
}

// Right-aligned in five columns; counts too big for them in thousands
// or millions. 0 is a count the server did not give.
std::string lineCount(std::uint32_t lines) {
    std::string digits;
    if (lines == 0) return std::string(linesWidth, ' ');
    if (lines < 100000)
        digits = std::to_string(lines);
    else if (lines < 10000000)
        digits = std::to_string(lines / 1000) + "k";
    else
        digits = std::to_string(lines / 1000000) + "M";
    return std::string(linesWidth - digits.size(), ' ') + digits;
}

// The day in the user's time zone; blank when the date is unknown.
std::string dayOf(std::time_t date) {
    std::tm local;
    char text[dateWidth + 1];
    if (date == 0 || !localtime_r(&date, &local) ||
        strftime(text, sizeof text, "%Y-%m-%d", &local) != dateWidth)
        return std::string(dateWidth, ' ');
    return text;
}

int authorWidth(int columns) {
    return columns >= 119 ? 24 : columns >= 99 ? 20 : 16;
}

} // namespace

bool columnsShown() {
    if (!chosenRead) {
        chosen = viewOption("columns");
        chosenRead = true;
    }
    return chosen.value_or(screenWidth() > screenColumns);
}

bool toggleColumns() {
    chosen = !columnsShown();
    return setViewOption("columns", *chosen);
}

std::string entryLine(const ArticleList& list, const HeaderEntry& e, std::string_view marks) {
    int columns = screenWidth() - 1;
    bool dated = columns >= 119;
    int author = authorWidth(columns);
    int right = 2 + author + 1 + linesWidth + (dated ? 2 + dateWidth : 0);
    // An entry of XHDR or HEAD has nothing to fill the columns with: its
    // subject keeps the whole line.
    bool described = e.from.length > 0 || e.lines > 0 || e.date != 0;
    if (!described || !columnsShown() || columns - right < narrowestSubject)
        return subjectPart(list, e, marks, columns);
    std::string line = padColumns(subjectPart(list, e, marks, columns - right), columns - right);
    line += "  " + padColumns(list.author(e), author) + " " + lineCount(list.lines(e));
    if (dated) line += "  " + dayOf(list.date(e));
    return line;
}
