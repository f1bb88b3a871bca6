// The lines of the help screens. Each screen's classic lines come first;
// the keys they leave out follow, so that every key a screen takes is named.
#include <algorithm>

#include "screens/screens.h"

namespace {

const HelpLine headersHelp[] = {
    {"F1 - HELP (this screen).", "1"},
    {"F2 - View message pointed to by the fat cursor.             ", "2"},
    {"F3 - Go into subscriptions screen.                          ", "3"},
    {"F4 - Get a list of all groups available.                    ", "4"},
    {"F5 - Get a list of all msgs for this group (even ones seen).", "5"},
    {"F7 - Go to the previous group.                              ", "7"},
    {"F8 - Go to the next group.                                  ", "8"},
    {"F9 - Get a list of msgs with subject same as current msg.   ", "9"},
    {"F10 - List of current subscriptions.                       ", "0"},
    {"S-F2 - Update news.grp file.                               ", "w"},
    {"S-F7 - Search articles for a pattern starting from current.", "f"},
    {"S-F8 - Repeat search in articles.                          ", "g"},
    {"S-F9 - Mark articles above the current one as seen.        ", "m"},
    {"S-F10 - Sort by subject line.                              ", "s"},
    {"Del - Delete message pointed to by the fat cursor.         ", "d"},
    {"ALT-S - Search for a pattern.                              ", "/"},
    {"ALT-R - Repeat search starting from the next line.         ", "n"},
    {"F6 - Post a new article to this group.                     ", "6"},
    {"Q - Quit (asks first).                                     ", ""},
    {"Tab - Read the next unread article, in this group or the next.", ""},
    {"c - Catch up: mark the whole group read (asks first).       ", ""},
    {"a - Author, lines and date columns beside the subject, or not.", ""},
    {"t - Thread view on or off.                                  ", ""},
    {"z - Collapse the thread under the cursor, or open it.       ", ""},
    {"T - Mark the thread read and go to the next unread thread.  ", ""},
    {"N - Go to the next thread with unread articles.             ", ""},
    {"K - Add a score rule for the author or the subject.         ", ""},
};

const HelpLine viewerHelp[] = {
    {"F1 - HELP (this screen).", "1"},
    {"F2 - Reply to this news.", "2"},
    {"F3 - Exit to the message headers screen.", "3"},
    {"F4 - Append this news to useful.new file in ETC directory.", "4"},
    {"F5 - Append this news to a file.", "5"},
    {"F6 - Sendmail this news to someone.", "6"},
    {"F7 - View msg preceding this one in the same group.", "7"},
    {"F8 - View msg following this one in the same group.", "8"},
    {"F10- Cancel news. Will only work if it is YOUR news.", "0"},
    {"Del- Delete and go to the next article.", ""},
    {"Shift-F1 - Unrot13.", "r"},
    {"Shift-F10 - Supersede news. Only if it is YOUR news.", "s"},
    {"Mouse right click - page down.", ""},
    {"Mouse left  click - page up.", ""},
    {"l - Wrap long lines at the screen's edge, or cut them.", ""},
    {"Left, Right - Move the cut lines sideways.", ""},
    {"h - Show all headers, or the short set again.", ""},
    {"Space - Page down; at the end the next unread article.", ""},
    {"Tab - The next unread article, in this group or the next.", ""},
    {"p - Save a part of a MIME article (an attachment) to a file.", ""},
};

const HelpLine subscriptionsHelp[] = {
    {"F1 - HELP (this screen).", "1"},
    {"F2 - Add a group to the list of subscriptions.", "2"},
    {"F3 - Exit to the msg headers screen.", "3"},
    {"F4 - Search for a pattern (no wild cards allowed).", "4"},
    {"F5 - Repeat search using the same pattern starting from the next line.", "5"},
    {"F6 - Post a new article to the group under the cursor.", "6"},
    {"F7 - Unsubscribe from the marked groups.", "7"},
    {"F8 - Get a list of all groups available.", "8"},
    {"F10 - Read the group under the cursor (or Enter).", "0"},
    {"Space - Mark or unmark the group under the cursor.", ""},
    {"Q - Quit (asks first).", ""},
};

const HelpLine markingHelp[] = {
    {"F1 - HELP (this screen).", "1"},
    {"F3 - Subscribe to all marked groups and Exit to the msg headers screen.", "3"},
    {"F4 - Search for a pattern (no wild cards allowed).", "4"},
    {"F5 - Repeat search using the same pattern starting from the next line.", "5"},
};

} // namespace

std::span<const HelpLine> helpLines(HelpScreen screen) {
    switch (screen) {
    case HelpScreen::headers:
        return headersHelp;
    case HelpScreen::viewer:
        return viewerHelp;
    case HelpScreen::subscriptions:
        return subscriptionsHelp;
    case HelpScreen::groupMarking:
        return markingHelp;
    }
    return {};
}

int helpReturnRow(size_t lineCount) {
    return std::max(20, static_cast<int>(lineCount) + 1);
}
