// The headers screen's view, shared by its commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reader/reader.h"
#include "screens/list_view.h"

constexpr char readMark = '\xFE';

struct HeadersView : ListPosition {
    int currentGroup = 0;
    std::string statusLine;
    size_t currField = 0;
    bool sameSubjectMode = false;
    // Positions in the group's list of the entries with the same subject.
    std::vector<size_t> sameSubjectList;
    ListPosition savedView;

    ArticleList& group() { return subscriptions[currentGroup].headers; }
    int entryCount() const;
    // The entry at a position of the list shown, and its position in the
    // group's list.
    HeaderEntry& entry(int index);
    size_t groupIndex(int index) const;
    HeaderEntry& cursorEntry() { return entry(cursor); }
};

// The list shown, on the one list component.
ListView& headersList();

extern HeadersView hv;

// Results of the key loop for the group driver, and its own "go on".
// readNextGroup: the next group with unread articles, its first one
// opened; showNextUnreadGroup: the same group shown only.
enum LoopResult {
    quitReader = 0,
    showFromTop = 10,
    chooseNext = 100,
    readNextGroup = 200,
    showNextUnreadGroup = 300,
    keepLooping = 1000
};

// The line an entry shows: its number, a blank or the read mark, and the
// decoded subject, cut a column short of the screen's width; with the
// columns shown, the author and the line count after the subject, and the
// day on terminals of 120 columns or more.
std::string entryLine(const ArticleList& list, const HeaderEntry& e);
// Whether the columns show: the user's choice, else on terminals wider
// than 80 columns.
bool columnsShown();
// Turns them off where they show and on where not, and remembers the
// choice; false when it could not be written down.
bool toggleColumns();

void drawHeaders();
void drawHeaderFrame();
void updateCurrField();
// Takes the cursor's entry out of the list; false when the list became empty.
bool removeCursorEntry();
// The article under the cursor in the viewer, then wherever it leads.
int openCursorArticle();

// The commands on the list shown.
int listAllArticles();
void showSameSubject();
void leaveSameSubject();
int deleteCursorEntry();
void markAboveRead();
void searchSubjects();
void repeatSubjectSearch();
long searchArticles();
long repeatArticleSearch();
bool loadingCheck();
void sortShownBySubject();

// The first position from `from` on whose number and whole decoded
// subject, upper-cased in one reused buffer, hold the pattern; -1 when none.
int findUpperCase(int from, const std::string& pattern);

// The subject without one leading "re:" and the blanks after it.
std::string_view subjectKey(std::string_view subject);
// Ascending by subject key without regard to case; equal keys keep their
// order. The entries move, their texts do not.
void sortBySubject(ArticleList& list);
