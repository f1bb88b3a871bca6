// The headers screen: one group's subject lines, movement, group switching.
#include <cstdio>
#include <iterator>
#include <utility>

#include "compose/compose.h"
#include "console/console.h"
#include "files/catalogue.h"
#include "files/files.h"
#include "nntp/nntp.h"
#include "reader/reader.h"
#include "screens/article_view.h"
#include "screens/headers_state.h"
#include "screens/screens.h"

HeadersView hv;

namespace {

const char* const keyLine1 =
    " F1=HLP F2=VIEW F3=SUBS F4=LST F5=ALL F6=POST F7=PREV F8=NEXT F9=SAME Q=QUIT    ";
const char* const keyLine2 =
    " SORT           PAGE UP          PAGE DOWN          SEARCH       REPEAT SEARCH  ";

const std::initializer_list<Alternate> alternates = {
    {'1', keys::f1},      {'2', keys::f2},      {'3', keys::f3},      {'4', keys::f4},
    {'5', keys::f5},      {'6', keys::f6},      {'7', keys::f7},      {'8', keys::f8},
    {'9', keys::f9},      {'0', keys::f10},     {'d', keys::shiftF1}, {'w', keys::shiftF2},
    {'f', keys::shiftF7}, {'g', keys::shiftF8}, {'m', keys::shiftF9}, {'s', keys::shiftF10},
    {'/', keys::altS},    {'n', keys::altR},
};

void refuse() {
    beep(100, 100);
}

void writeCurrField() {
    writeAt(std::string_view(hv.statusLine).substr(hv.currField), 0,
            displayWidth(std::string_view(hv.statusLine).substr(0, hv.currField)), statusColor);
}

// More lines than the terminal has rows go on a page of their own.
void showHeadersHelp() {
    std::span<const HelpLine> lines = helpLines(HelpScreen::headers);
    auto perPage = static_cast<size_t>(screenRows - 1);
    for (size_t first = 0; first < lines.size(); first += perPage) {
        clearScreen(plainColor);
        std::span<const HelpLine> page =
            lines.subspan(first, std::min(perPage, lines.size() - first));
        int row = 0;
        for (const HelpLine& line : page) {
            if (*line.alternate) writeAt(std::string("or ") + line.alternate, row, 62, statusColor);
            writeAt(line.text, row++, 0, statusColor);
        }
        bool more = first + perPage < lines.size();
        writeAt(more ? "Press any Key for more." : "Press any Key to return.",
                std::min(helpReturnRow(page.size()), screenRows - 1), 0, cursorColor);
        waitForKey();
    }
    drawHeaders();
}

void stepCursor(int direction) {
    hv.cursor += direction;
    if (hv.cursor >= hv.top + listRows) ++hv.top;
    if (hv.cursor < hv.top) --hv.top;
}

// The first unread entry of the list shown from `from` on; -1 when none.
int nextUnread(int from) {
    if (hv.threadMode && !hv.sameSubjectMode) return openNextUnreadInThreads(from);
    for (int i = std::max(from, 0); i < hv.entryCount(); ++i)
        if (!hv.entry(i).read) return i;
    return -1;
}

// The article F8, Space and Tab most likely open next: the first unread
// one after the cursor's; 0 when none.
ArticleNumber nextUnreadNumber() {
    if (hv.threadMode && !hv.sameSubjectMode) return nextUnreadNumberInThreads(hv.cursor + 1);
    int next = nextUnread(hv.cursor + 1);
    return next < 0 ? 0 : hv.entry(next).number;
}

void putCursorOn(int index) {
    hv.cursor = index;
    headersList().keepCursorInView();
}

} // namespace

// Follows the viewer from article to article until it goes back to the list.
int openCursorArticle() {
    for (;;) {
        ArticleNumber n = hv.cursorEntry().number;
        keyWaitCounter = 0;
        int result = viewArticle(subscriptions[hv.currentGroup].name, n, nextUnreadNumber());
        if (result != viewerUnavailable) {
            markRead(hv.currentGroup, n);
            // The list may have been replaced while the article was shown.
            if (hv.cursorEntry().number == n) hv.cursorEntry().read = true;
            markCrosspostsRead(articleView.xref, subscriptions[hv.currentGroup].name, n);
        }
        if (result == viewerBack || result == viewerUnavailable) {
            drawHeaders();
            return keepLooping;
        }
        if (result == viewerNext || result == viewerPrevious) {
            bool atEnd = result == viewerNext ? hv.cursor + 1 >= hv.entryCount() : hv.cursor == 0;
            if (atEnd) {
                drawHeaders();
                return keepLooping;
            }
            stepCursor(result);
            continue;
        }
        if (result == viewerNextUnread) {
            int next = nextUnread(hv.cursor + 1);
            if (next >= 0) {
                putCursorOn(next);
                continue;
            }
            if (!hv.sameSubjectMode) return readNextGroup;
            leaveSameSubject();
            return keepLooping;
        }
        if (result != viewerDelete) return keepLooping;
        bool hadNext = hv.cursor + 1 < hv.entryCount();
        bool remain = removeCursorEntry();
        if (remain && hadNext) continue;
        if (remain) drawHeaders();
        if (!hv.sameSubjectMode) return chooseNext;
        leaveSameSubject();
        return keepLooping;
    }
}

namespace {

int quitQuestion() {
    clearScreen(plainColor);
    showCursorAt(2, 0);
    print("Do you really want to quit (y/n) ?\n");
    if (isYes(readChar())) return quitReader;
    hideCursor();
    drawHeaders();
    return keepLooping;
}

// While the same-subject list is shown these keys end it and do no more.
bool leavesSameSubject(const Key& k) {
    return k.isScan(keys::f3) || k.is(keys::esc) || k.isScan(keys::f5) || k.isScan(keys::f7) ||
           k.isScan(keys::f8) || k.is('Q') || k.is('q');
}

// The subject searches run in line mode and redraw the list afterwards.
void inLineMode(void (*search)()) {
    clearScreen(plainColor);
    showCursorAt(0, 0);
    search();
    hideCursor();
    drawHeaders();
}

const std::string subscriptionsTitle = " These are your subscriptions:";

int subscriptionsScreenResult() {
    int r;
    do
        r = runSubscriptionsScreen(subscriptionsTitle);
    while (r == -100);
    return r;
}

// The subscriptions screen may have deleted groups: the one shown is then
// looked up again by name, or the next group with entries is chosen.
int subscriptionsScreen() {
    std::string shown = subscriptions[hv.currentGroup].name;
    int r = subscriptionsScreenResult();
    if (r != -1) {
        hv.currentGroup = r;
        return showFromTop;
    }
    int n = subscriptions.count();
    if (hv.currentGroup < n && subscriptions[hv.currentGroup].name == shown) {
        drawHeaders();
        return keepLooping;
    }
    int slot = findSubscription(shown);
    if (slot >= 0) {
        hv.currentGroup = slot;
        return showFromTop;
    }
    hv.currentGroup = std::max(0, std::min(hv.currentGroup, n - 1));
    return chooseNext;
}

void allGroups() {
    if (loadingCheck()) return;
    clearScreen(plainColor);
    showCursorAt(0, 0);
    loadAllGroups(true);
    hideCursor();
    drawHeaders();
}

void postToGroup() {
    clearScreen(plainColor);
    showCursorAt(2, 0);
    {
        std::lock_guard<std::mutex> lock(connectionLock);
        postNewArticle(subscriptions[hv.currentGroup].name);
    }
    hideCursor();
    drawHeaders();
}

int afterArticleSearch(long found) {
    if (found >= 0) return openCursorArticle();
    print("not found...Press any key\n");
    waitForKey();
    drawHeaders();
    return keepLooping;
}

// The choice is shown at once; one that cannot be remembered is said so.
void switchColumns() {
    bool remembered = toggleColumns();
    drawHeaders();
    if (remembered) return;
    showNotice("Could not write " + etcPath("news.opt") +
               ": the columns go back at the next start.");
    beep(100, 100);
}

void saveNow() {
    if (saveSubscriptions()) return;
    showNotice(saveProblem());
    beep(100, 100);
}

// Tab: the unread article under the bar or after it, else the next group's.
int readNextUnread() {
    int next = nextUnread(hv.cursor);
    if (next < 0) return hv.sameSubjectMode ? keepLooping : readNextGroup;
    putCursorOn(next);
    return openCursorArticle();
}

// Every article of the group's list is marked read, then the next group
// with unread articles is shown.
int catchUpQuestion() {
    clearScreen(plainColor);
    showCursorAt(2, 0);
    print("Mark every article of " + subscriptions[hv.currentGroup].name + " as read (y/n) ?\n");
    bool yes = isYes(readChar());
    hideCursor();
    if (!yes) {
        drawHeaders();
        return keepLooping;
    }
    if (hv.sameSubjectMode) leaveSameSubject();
    for (size_t i = 0; i < hv.group().size(); ++i) {
        markRead(hv.currentGroup, hv.group()[i].number);
        hv.group()[i].read = true;
    }
    return showNextUnreadGroup;
}

// The commands that look at the whole list, or rebuild it, wait for the
// rest of a list still coming in.
bool needsWholeList(const Key& k) {
    return k.isScan(keys::f5) || (k.isScan(keys::f9) && !hv.sameSubjectMode) ||
           k.isScan(keys::shiftF7) || k.isScan(keys::shiftF8) || k.isScan(keys::shiftF10) ||
           k.isScan(keys::altS) || k.isScan(keys::altR) || k.is('c');
}

int dispatch(const Key& k) {
    if (headersList().move(k)) return keepLooping;
    if (needsWholeList(k)) waitLoaded(hv.currentGroup);
    if (hv.sameSubjectMode && leavesSameSubject(k)) {
        leaveSameSubject();
        return keepLooping;
    }
    if (k.isScan(keys::f1))
        showHeadersHelp();
    else if (k.isScan(keys::f2) || k.is(keys::enter) || k.isScan(keys::grey))
        return openCursorArticle();
    else if (k.isScan(keys::f3) || k.is(keys::esc) || k.isScan(keys::f10))
        return subscriptionsScreen();
    else if (k.isScan(keys::f4))
        allGroups();
    else if (k.isScan(keys::f5))
        return listAllArticles();
    else if (k.isScan(keys::f6))
        postToGroup();
    else if (k.isScan(keys::f7))
        return -1;
    else if (k.isScan(keys::f8))
        return +1;
    else if (k.isScan(keys::f9) && !hv.sameSubjectMode)
        showSameSubject();
    else if (k.isScan(keys::del) || k.isScan(keys::shiftF1))
        return deleteCursorEntry();
    else if (k.isScan(keys::shiftF2))
        saveNow();
    else if (k.isScan(keys::shiftF7))
        return afterArticleSearch(searchArticles());
    else if (k.isScan(keys::shiftF8))
        return afterArticleSearch(repeatArticleSearch());
    else if (k.isScan(keys::shiftF9))
        markAboveRead();
    else if (k.isScan(keys::shiftF10) && !hv.sameSubjectMode)
        sortShownBySubject();
    else if (k.isScan(keys::altS))
        inLineMode(searchSubjects);
    else if (k.isScan(keys::altR))
        inLineMode(repeatSubjectSearch);
    else if (k.is('\t'))
        return readNextUnread();
    else if (k.is('c'))
        return catchUpQuestion();
    else if (k.is('a'))
        switchColumns();
    else if (k.is('t'))
        toggleThreadView();
    else if (k.is('z'))
        toggleCollapsed();
    else if (k.is('T'))
        markThreadRead();
    else if (k.is('N'))
        nextUnreadThread() ? drawHeaders() : refuse();
    else if (k.is('K'))
        return addScoreRuleDialogue();
    else if (k.is('Q') || k.is('q'))
        return quitQuestion();
    return keepLooping;
}

// Whether the list is on the screen waiting for a key: only then does a
// growing list draw itself.
bool listShown = false;

int headersKeyLoop() {
    for (;;) {
        touchServer(subscriptions.count() > 0 ? subscriptions[0].name : "");
        listShown = true;
        Key k = readKey();
        listShown = false;
        int r = dispatch(withAlternates(k, alternates));
        if (r != keepLooping) return r;
    }
}

// The group shown grows while its subjects come in: the bar stays on its
// entry, and the rows and the status line's numbers follow the list.
void followList(int slot, bool replaced) {
    if (slot != hv.currentGroup) return;
    if (replaced) {
        hv.sameSubjectMode = false;
        hv.sameSubjectList.clear();
        hv.cursor = hv.top = 0;
    }
    if (!listShown) return;
    drawHeaders();
    flushScreen();
}

bool hasEntries(int slot) {
    waitListed(slot);
    return !subscriptions[slot].headers.empty();
}

// For a group to be entered: an empty list may have grown on the server.
bool hasEntriesNow(int slot) {
    if (hasEntries(slot)) return true;
    refreshGroup(slot);
    return !subscriptions[slot].headers.empty();
}

void showGroup(bool ask) {
    // No group is left when the subscriptions screen deleted them all.
    if (hv.currentGroup >= subscriptions.count()) endProcess(1, "", true);
    // What was fetched ahead belongs to the group left.
    dropArticleAhead(foregroundConnection);
    waitListed(hv.currentGroup);
    enterGroup(hv.currentGroup, ask);
    if (hv.group().empty()) endProcess(1, "", true);
    hv.sameSubjectMode = false;
    hv.sameSubjectList.clear();
    hv.collapsedRoots.clear();
    hv.threadsSorted = false;
    hv.cursor = hv.top = 0;
    if (hv.threadMode) buildThreadView();
    hv.cursor = hv.top = 0;
    drawHeaders();
}

// The first group with entries from `from` on, wrapping around; -1 if none.
int nextGroupWithEntries(int from) {
    int n = subscriptions.count();
    for (int i = 0; i < n; ++i) {
        int slot = (from + i) % n;
        if (hasEntriesNow(slot)) return slot;
    }
    return -1;
}

bool listHasUnread(const ArticleList& list) {
    for (size_t i = 0; i < list.size(); ++i)
        if (!list[i].read) return true;
    return false;
}

// A group read to its end may have new articles on the server.
bool hasUnread(int slot) {
    waitLoaded(slot);
    if (listHasUnread(subscriptions[slot].headers)) return true;
    refreshGroup(slot);
    return listHasUnread(subscriptions[slot].headers);
}

// The next group after the one shown with unread articles, wrapping
// around; -1 if none.
int nextGroupWithUnread() {
    int n = subscriptions.count();
    for (int i = 1; i < n; ++i) {
        int slot = (hv.currentGroup + i) % n;
        if (hasUnread(slot)) return slot;
    }
    return -1;
}

int readFirstUnread() {
    int first = nextUnread(0);
    if (first < 0) return keepLooping;
    putCursorOn(first);
    return openCursorArticle();
}

void switchGroup(int direction) {
    int n = subscriptions.count();
    for (int slot = hv.currentGroup + direction; slot >= 0 && slot < n; slot += direction) {
        if (hasEntriesNow(slot)) {
            hv.currentGroup = slot;
            return;
        }
    }
    refuse();
}

void endScreen(const char* message) {
    if (consoleActive()) {
        clearScreen(plainColor);
        showCursorAt(0, 0);
    }
    if (message) printFarewell(message);
}

} // namespace

int HeadersView::entryCount() const {
    if (sameSubjectMode) return static_cast<int>(sameSubjectList.size());
    if (threadMode) return static_cast<int>(shownRows.size());
    return static_cast<int>(subscriptions.slots[static_cast<size_t>(currentGroup)].headers.size());
}

size_t HeadersView::groupIndex(int index) const {
    auto i = static_cast<size_t>(index);
    if (sameSubjectMode) return sameSubjectList[i];
    if (threadMode) return threadRows[shownRows[i]].article;
    return i;
}

HeaderEntry& HeadersView::entry(int index) {
    return group()[groupIndex(index)];
}

namespace {

void buildStatusLine() {
    char numbers[64];
    snprintf(numbers, sizeof numbers, " msgs=%-5d curr=%-5d ", hv.entryCount(), hv.cursor + 1);
    hv.statusLine =
        " Group " + padColumns(subscriptions[hv.currentGroup].name, 50 + extraColumns()) + numbers;
    hv.currField = hv.statusLine.find("curr=") + 5;
}

} // namespace

void updateCurrField() {
    char buf[16];
    snprintf(buf, sizeof buf, "%-5d ", hv.cursor + 1);
    hv.statusLine.replace(hv.currField, std::string::npos, buf);
}

// Built at every drawing: the numbers are those of the list shown and of
// the entry under the bar, whatever moved it.
void drawHeaderFrame() {
    buildStatusLine();
    writeAt(hv.statusLine, 0, 0, statusColor);
    writeAt(padColumns(keyLine1, screenWidth()), listRows + 1, 0, statusColor);
    writeAt(padColumns(keyLine2, screenWidth()), listRows + 2, 0, statusColor);
}

ListView& headersList() {
    static ListView list(hv,
                         {[] { return hv.entryCount(); },
                          [](int index, int row, bool cursor) {
                              const HeaderEntry& e = hv.entry(index);
                              unsigned char normal = e.highlighted ? markedColor : textColor;
                              unsigned char bar = e.highlighted ? markedCursorColor : cursorColor;
                              writeAt(entryLine(hv.group(), e, threadMarks(index)), row, 0,
                                      cursor ? bar : normal);
                          },
                          drawHeaderFrame,
                          [] {
                              updateCurrField();
                              writeCurrField();
                          },
                          textColor},
                         {true, 2000, 1000});
    return list;
}

void drawHeaders() {
    headersList().redraw();
}

// In the same-subject list the entry leaves that list only.
bool removeCursorEntry() {
    if (hv.sameSubjectMode) {
        hv.sameSubjectList.erase(hv.sameSubjectList.begin() + hv.cursor);
    } else {
        hv.group().erase(hv.groupIndex(hv.cursor));
        if (hv.threadMode) buildThreadView();
    }
    int n = hv.entryCount();
    if (n == 0) return false;
    if (hv.cursor >= n) {
        hv.cursor = n - 1;
        if (hv.cursor < hv.top) --hv.top;
    }
    if (hv.cursor == 0) hv.top = 0;
    return true;
}

namespace {

// Waits for the groups in order and shows the first with entries, saying
// which had none; false (after saying so) when none has.
bool chooseFirstGroup() {
    int n = subscriptions.count();
    std::string skipped;
    for (hv.currentGroup = 0; hv.currentGroup < n; ++hv.currentGroup) {
        if (hasEntries(hv.currentGroup)) return true;
        const Subscription& g = subscriptions[hv.currentGroup];
        std::string line =
            (g.groupCode == 411 ? "The news server does not carry " : "No new messages in ") +
            g.name + "\n";
        print(line);
        skipped += line;
    }
    keepAfterExit(skipped);
    endScreen("\n\n\nNo new messages\n");
    return false;
}

// A start with -s opens the subscriptions first; leaving them without a
// choice ends the reader.
bool chooseInSubscriptions() {
    startInSubscriptions = 0;
    hideCursor();
    int r = subscriptionsScreenResult();
    if (r == -1) {
        endScreen(nullptr);
        return false;
    }
    hv.currentGroup = r;
    return true;
}

} // namespace

void runHeadersScreen() {
    watchLists(followList);
    // The first group's list has just come in, unless the user chose the
    // group on the subscriptions screen.
    bool ask = startInSubscriptions;
    if (!(startInSubscriptions ? chooseInSubscriptions() : chooseFirstGroup())) return;
    hideCursor();
    hv.threadMode = viewOption("threads").value_or(false);
    bool openFirst = false, noneLeft = false;
    std::string scoreReport = takeScoreReport();
    for (;;) {
        showGroup(std::exchange(ask, true));
        if (noneLeft) showNotice("No more unread articles");
        if (!scoreReport.empty()) {
            showNotice(scoreReport.substr(0, scoreReport.find('\n')));
            scoreReport.clear();
        }
        int r = openFirst ? readFirstUnread() : keepLooping;
        openFirst = noneLeft = false;
        if (r == keepLooping) r = headersKeyLoop();
        if (r == quitReader) return endScreen(nullptr);
        if (r == readNextGroup || r == showNextUnreadGroup) {
            int slot = nextGroupWithUnread();
            noneLeft = slot < 0;
            if (slot >= 0) hv.currentGroup = slot;
            openFirst = slot >= 0 && r == readNextGroup;
            continue;
        }
        if (r == chooseNext) {
            int slot = nextGroupWithEntries(hv.currentGroup);
            if (slot < 0) return endScreen("\n\nDeleted last msg\n");
            hv.currentGroup = slot;
        } else if (r == -1 || r == +1) {
            switchGroup(r);
        }
    }
}
