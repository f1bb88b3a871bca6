// The commands of the headers screen that work on the list shown.
#include <iterator>

#include "console/console.h"
#include "files/files.h"
#include "loader/loader.h"
#include "nntp/nntp.h"
#include "screens/headers_state.h"
#include "screens/screens.h"
#include "screens/search.h"

namespace {

constexpr size_t articlePatternCapacity = 127;
std::string articlePattern;

HeaderList& groupList() {
    return subscriptions.slots[static_cast<size_t>(hv.currentGroup)].headers;
}

const std::string& groupName() {
    return subscriptions.slots[static_cast<size_t>(hv.currentGroup)].name;
}

long articleNumber(const HeaderEntry& e) {
    return leadingNumber(e.text);
}

void putCursorOnTop(HeaderList::iterator e, int position) {
    hv.cursorEntry = hv.topEntry = e;
    hv.cursorIndex = hv.topIndex = position;
}

void findSubject(HeaderList::iterator from, int position, const std::string& pattern) {
    auto found = findUpperCase(from, hv.shown->end(), pattern, position);
    if (found != hv.shown->end()) return putCursorOnTop(found, position);
    print("Not found. Press any key to continue.\n");
    waitForKey();
}

// Fetches the articles from `from` on, one after the other, and stops at the
// first whose text holds the pattern; only the first portion of a long
// article is searched.
long findInArticles(HeaderList::iterator from, int position) {
    std::lock_guard<std::mutex> lock(connectionLock);
    std::string line, block;
    if (selectGroup(foregroundConnection, groupName(), line) >= 400) return -1;
    for (auto e = from; e != hv.shown->end(); ++e, ++position) {
        long n = articleNumber(*e);
        sendCommand(foregroundConnection, "ARTICLE " + std::to_string(n) + "\r\n");
        if (readStatusLine(foregroundConnection, line) >= 400) continue;
        readTextResponse(foregroundConnection, block);
        bool found = block.find(articlePattern) != std::string::npos;
        drainTextResponse(foregroundConnection, block);
        if (found) {
            putCursorOnTop(e, position);
            return n;
        }
    }
    return -1;
}

long articleSearchFrom(HeaderList::iterator from, int position) {
    print("\nSearching...\n");
    long found = articlePattern.empty() ? -1 : findInArticles(from, position);
    hideCursor();
    return found;
}

} // namespace

HeaderList::iterator findUpperCase(HeaderList::iterator from, HeaderList::iterator end,
                                   const std::string& pattern, int& position) {
    std::string upper;
    upper.reserve(128);
    for (auto e = from; e != end; ++e, ++position) {
        upper.assign(e->text);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (upper.find(pattern) != std::string::npos) return e;
    }
    return end;
}

int listAllArticles() {
    clearScreen(plainColor);
    showCursorAt(0, 0);
    print("\n\nLoading msg headers...Please be patient\n");
    keyWaitCounter = 0;
    buildHeaderList(hv.currentGroup);
    hideCursor();
    return groupList().empty() ? chooseNext : showFromTop;
}

void showSameSubject() {
    std::string_view key, other;
    if (!subjectKey(hv.cursorEntry->text, key)) return;
    std::string wanted = upperCase(key);
    for (HeaderEntry& e : groupList())
        if (subjectKey(e.text, other) && other.size() == wanted.size() &&
            upperCase(other) == wanted)
            hv.sameSubjectList.push_back({e.text, &e});
    hv.sameSubjectMode = true;
    hv.savedView = hv;
    hv.shown = &hv.sameSubjectList;
    hv.entryCount = static_cast<int>(hv.sameSubjectList.size());
    putCursorOnTop(hv.shown->begin(), 0);
    drawHeaders();
}

void leaveSameSubject() {
    hv.sameSubjectList.clear();
    hv.sameSubjectMode = false;
    static_cast<ListPosition&>(hv) = hv.savedView;
    hv.shown = &groupList();
    drawHeaders();
}

int deleteCursorEntry() {
    markRead(hv.currentGroup, articleNumber(*hv.cursorEntry));
    if (removeCursorEntry()) {
        drawHeaders();
        return keepLooping;
    }
    if (!hv.sameSubjectMode) return chooseNext;
    leaveSameSubject();
    return keepLooping;
}

void markAboveRead() {
    for (auto e = hv.cursorEntry;; --e) {
        markRead(hv.currentGroup, articleNumber(*e));
        markEntryRead(*e);
        if (e == hv.shown->begin()) break;
    }
    drawHeaders();
}

void searchSubjects() {
    searchPattern = readPattern("\n\nEnter pattern--> ", searchPatternCapacity);
    if (searchPattern.empty()) return;
    searchPattern = upperCase(searchPattern);
    findSubject(hv.shown->begin(), 0, searchPattern);
}

void repeatSubjectSearch() {
    if (searchPattern.empty()) return;
    findSubject(std::next(hv.cursorEntry), hv.cursorIndex + 1, searchPattern);
}

long searchArticles() {
    clearScreen(plainColor);
    showCursorAt(2, 0);
    articlePattern = readPattern("Enter pattern --->", articlePatternCapacity);
    if (articlePattern.empty()) {
        hideCursor();
        return -1;
    }
    return articleSearchFrom(hv.cursorEntry, hv.cursorIndex);
}

long repeatArticleSearch() {
    clearScreen(plainColor);
    showCursorAt(2, 0);
    return articleSearchFrom(std::next(hv.cursorEntry), hv.cursorIndex + 1);
}

bool loadingCheck() {
    if (!refuseWhileLoading()) return false;
    drawHeaders();
    return true;
}
