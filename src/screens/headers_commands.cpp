// The commands of the headers screen that work on the list shown.

#include "console/console.h"
#include "files/files.h"
#include "nntp/nntp.h"
#include "reader/reader.h"
#include "screens/headers_state.h"
#include "screens/screens.h"
#include "screens/search.h"

namespace {

constexpr size_t articlePatternCapacity = 127;
std::string articlePattern;

const std::string& groupName() {
    return subscriptions[hv.currentGroup].name;
}

void putCursorOnTop(int position) {
    hv.cursor = hv.top = position;
}

void findSubject(int from, const std::string& pattern) {
    int found = findUpperCase(from, pattern);
    if (found >= 0) return putCursorOnTop(found);
    print("Not found. Press any key to continue.\n");
    waitForKey();
}

// Fetches the articles from `from` on, one after the other, and stops at the
// first whose text holds the pattern; only the first portion of a long
// article is searched.
long findInArticles(int position) {
    std::lock_guard<std::mutex> lock(connectionLock);
    std::string line, block;
    if (useGroup(foregroundConnection, groupName(), line) / 100 != 2) return -1;
    for (; position < hv.entryCount(); ++position) {
        ArticleNumber n = hv.entry(position).number;
        int code = requestArticle(foregroundConnection, n, line);
        if (foregroundConnection.error != NetError::none) return -1;
        if (code >= 400) continue;
        readTextResponse(foregroundConnection, block);
        bool found = block.find(articlePattern) != std::string::npos;
        drainTextResponse(foregroundConnection, block);
        if (found) {
            putCursorOnTop(position);
            return static_cast<long>(n);
        }
    }
    return -1;
}

long articleSearchFrom(int position) {
    print("\nSearching...\n");
    long found = articlePattern.empty() ? -1 : findInArticles(position);
    hideCursor();
    return found;
}

} // namespace

int findUpperCase(int from, const std::string& pattern) {
    std::string upper;
    upper.reserve(128);
    const ArticleList& list = hv.group();
    for (int i = from; i < hv.entryCount(); ++i) {
        const HeaderEntry& e = hv.entry(i);
        upper = std::to_string(e.number);
        upper += ' ';
        upper += list.decodedSubject(e);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (upper.find(pattern) != std::string::npos) return i;
    }
    return -1;
}

int listAllArticles() {
    clearScreen(plainColor);
    showCursorAt(0, 0);
    print("\n\nLoading msg headers...Please be patient\n");
    keyWaitCounter = 0;
    buildHeaderList(hv.currentGroup);
    hideCursor();
    return hv.group().empty() ? chooseNext : showFromTop;
}

void showSameSubject() {
    const ArticleList& list = hv.group();
    std::string wanted = upperCase(threadSubject(list.decodedSubject(hv.cursorEntry())));
    hv.sameSubjectList.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        std::string_view other = threadSubject(list.decodedSubject(list[i]));
        if (other.size() == wanted.size() && upperCase(other) == wanted)
            hv.sameSubjectList.push_back(i);
    }
    hv.savedView = hv;
    hv.sameSubjectMode = true;
    putCursorOnTop(0);
    drawHeaders();
}

void leaveSameSubject() {
    hv.sameSubjectList.clear();
    hv.sameSubjectMode = false;
    static_cast<ListPosition&>(hv) = hv.savedView;
    drawHeaders();
}

void passOnReadMarks(const std::vector<size_t>& indexes) {
    const ArticleList& list = hv.group();
    std::vector<ReadArticle> read;
    read.reserve(indexes.size());
    for (size_t i : indexes)
        read.push_back({list.xref(list[i]), list[i].number});
    markCrosspostsRead(groupName(), read);
}

int deleteCursorEntry() {
    markRead(hv.currentGroup, hv.cursorEntry().number);
    passOnReadMarks({hv.groupIndex(hv.cursor)});
    if (removeCursorEntry()) {
        drawHeaders();
        return keepLooping;
    }
    if (!hv.sameSubjectMode) return chooseNext;
    leaveSameSubject();
    return keepLooping;
}

void markAboveRead() {
    std::vector<size_t> marked;
    for (int i = hv.cursor; i >= 0; --i) {
        HeaderEntry& e = hv.entry(i);
        markRead(hv.currentGroup, e.number);
        e.read = true;
        marked.push_back(hv.groupIndex(i));
    }
    passOnReadMarks(marked);
    drawHeaders();
}

void searchSubjects() {
    searchPattern = readPattern("\n\nEnter pattern--> ", searchPatternCapacity);
    if (searchPattern.empty()) return;
    searchPattern = upperCase(searchPattern);
    findSubject(0, searchPattern);
}

void repeatSubjectSearch() {
    if (searchPattern.empty()) return;
    findSubject(hv.cursor + 1, searchPattern);
}

long searchArticles() {
    clearScreen(plainColor);
    showCursorAt(2, 0);
    articlePattern = readPattern("Enter pattern --->", articlePatternCapacity);
    if (articlePattern.empty()) {
        hideCursor();
        return -1;
    }
    return articleSearchFrom(hv.cursor);
}

long repeatArticleSearch() {
    clearScreen(plainColor);
    showCursorAt(2, 0);
    return articleSearchFrom(hv.cursor + 1);
}

bool loadingCheck() {
    if (!refuseWhileLoading()) return false;
    drawHeaders();
    return true;
}
