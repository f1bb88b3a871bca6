// The headers screen's view, shared by its commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/reader.h"
#include "screens/list_view.h"
#include "threads/threads.h"

constexpr char readMark = '\xFE';

struct HeadersView : ListPosition {
    int currentGroup = 0;
    std::string statusLine;
    size_t currField = 0;
    bool sameSubjectMode = false;
    // Positions in the group's list of the entries with the same subject.
    std::vector<size_t> sameSubjectList;
    ListPosition savedView;
    // The thread view: the group's entries as threads, and the rows shown
    // (a collapsed thread shows its first row only).
    bool threadMode = false;
    std::vector<ThreadRow> threadRows;
    std::vector<std::uint32_t> shownRows;
    std::vector<ArticleNumber> collapsedRoots; // sorted
    bool threadsSorted = false;                // by subject (Shift-F10)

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

// The line an entry shows: its number, a blank or the read mark, the
// thread marks and the decoded subject, cut a column short of the
// screen's width; with the
// columns shown, the author and the line count after the subject, and the
// day on terminals of 120 columns or more.
std::string entryLine(const ArticleList& list, const HeaderEntry& e, std::string_view marks = {});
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
// F9: the entries whose subject is the cursor's, reply prefixes ("Re:",
// "AW:", "Re[2]:" ...) and case aside.
void showSameSubject();
void leaveSameSubject();
int deleteCursorEntry();
void markAboveRead();
// Entries of the group shown (by their positions in its list) just marked
// read there: read too in the other subscribed groups their Xref names,
// as an article read in the viewer is.
void passOnReadMarks(const std::vector<size_t>& indexes);
void searchSubjects();
void repeatSubjectSearch();
long searchArticles();
long repeatArticleSearch();
bool loadingCheck();
void sortShownBySubject();

// K: a score rule for the author or the subject under the bar, asked for
// in line mode; the list is scored again (a loop result).
int addScoreRuleDialogue();

// The thread view (threads.h builds it from the group's entries), built
// again whenever the group's list changed: the rows of the old list name
// entries that may be gone. With `keep` the cursor goes to that article.
void buildThreadView(std::optional<ArticleNumber> keep = std::nullopt);
void toggleThreadView();
void toggleCollapsed();
// The cursor's thread marked read, then on to the next unread thread.
void markThreadRead();
// The first unread article of the next thread with one; false when none.
bool nextUnreadThread();
// In the thread view, the first unread article at shown position `from`
// or after, those inside collapsed threads included: its position, the
// collapsed thread that hides it opened (-1 when none); or only its
// number (0 when none).
int openNextUnreadInThreads(int from);
ArticleNumber nextUnreadNumberInThreads(int from);
// The tree in front of a subject in the thread view ("" outside it), and
// the unread count of a collapsed thread.
std::string threadMarks(int index);

// The first position from `from` on whose number and whole decoded
// subject, upper-cased in one reused buffer, hold the pattern; -1 when none.
int findUpperCase(int from, const std::string& pattern);

// Ascending by subject without regard to case, reply prefixes aside (as
// threads join by subject); equal subjects keep their order, and a reply
// whose parent is in the list comes right after it. The entries move,
// their texts do not.
void sortBySubject(ArticleList& list);
// Whole threads ordered by their first article's subject, prefixes aside;
// equal subjects by the first article's place in the list, or the
// thread's place.
std::vector<ThreadRow> threadsBySubject(const ArticleList& list, const std::vector<ThreadRow>& rows,
                                        bool tieByListPosition);
// What threading needs of each entry of a list.
std::vector<ThreadArticle> threadArticles(const ArticleList& list);
