// The headers screen's view, shared by its commands.
#pragma once

#include <string>
#include <string_view>

#include "app/state.h"

// Where the list shown stands; kept while the same-subject list is shown.
struct ListPosition {
    HeaderList::iterator topEntry, cursorEntry;
    int topIndex = 0, cursorIndex = 0, entryCount = 0;
};

struct HeadersView : ListPosition {
    int currentGroup = 0;
    HeaderList* shown = nullptr; // the group's list, or the same-subject list
    std::string statusLine;
    size_t currField = 0;
    bool sameSubjectMode = false;
    HeaderList sameSubjectList;
    ListPosition savedView;
};

extern HeadersView hv;

// Results of the key loop for the group driver, and its own "go on".
enum LoopResult { quitReader = 0, showFromTop = 10, chooseNext = 100, keepLooping = 1000 };

void drawHeaders();
void drawHeaderFrame();
void buildStatusLine();
void updateCurrField();
// Unlinks the cursor's entry; false when the list became empty.
bool removeCursorEntry();
// The read mark after the number, in the entry and in the full list's
// entry it copies.
void markEntryRead(HeaderEntry& e);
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

// The first entry from `from` on whose line, upper-cased in one reused
// buffer, holds the pattern; `position` counts along. `end` when none.
HeaderList::iterator findUpperCase(HeaderList::iterator from, HeaderList::iterator end,
                                   const std::string& pattern, int& position);

// The part of a display line after the number and its separator, without
// one leading "re:" and the blanks after it; false when there is no
// separator.
bool subjectKey(std::string_view line, std::string_view& key);
// Ascending by subject key without regard to case; equal keys keep their
// order. The list is relinked, the entries are not copied.
void sortBySubject(HeaderList& list);
