// The thread view of the headers screen: the group's entries as threads,
// threads collapsed to their first line, and the commands on threads.
#include <algorithm>
#include <optional>

#include "console/console.h"
#include "files/files.h"
#include "screens/headers_state.h"

namespace {

bool isCollapsed(ArticleNumber root) {
    return std::binary_search(hv.collapsedRoots.begin(), hv.collapsedRoots.end(), root);
}

ArticleNumber rowNumber(size_t row) {
    return hv.group()[hv.threadRows[row].article].number;
}

void showRows() {
    hv.shownRows.clear();
    const std::vector<ThreadRow>& rows = hv.threadRows;
    for (size_t r = 0; r < rows.size();) {
        hv.shownRows.push_back(static_cast<std::uint32_t>(r));
        r = isCollapsed(rowNumber(r)) ? threadEnd(rows, r) : r + 1;
    }
}

// The row under the cursor, when the thread view shows one.
size_t cursorRow() {
    return hv.shownRows[static_cast<size_t>(hv.cursor)];
}

// The shown position of a row: its own, or its collapsed thread's.
int positionOf(size_t row) {
    auto it = std::upper_bound(hv.shownRows.begin(), hv.shownRows.end(), row);
    return static_cast<int>(it - hv.shownRows.begin()) - 1;
}

void putCursorOnRow(size_t row) {
    hv.cursor = std::max(0, positionOf(row));
    headersList().keepCursorInView();
}

int unreadIn(size_t from, size_t to) {
    int n = 0;
    for (size_t r = from; r < to; ++r)
        if (!hv.group()[hv.threadRows[r].article].read) ++n;
    return n;
}

// The first unread row at shown position `from` or after, hidden or not.
std::optional<size_t> unreadRowFrom(int from) {
    const std::vector<ThreadRow>& rows = hv.threadRows;
    size_t at = static_cast<size_t>(std::max(from, 0));
    for (size_t r = at < hv.shownRows.size() ? hv.shownRows[at] : rows.size(); r < rows.size(); ++r)
        if (!hv.group()[rows[r].article].read) return r;
    return std::nullopt;
}

} // namespace

std::vector<ThreadArticle> threadArticles(const ArticleList& list) {
    std::vector<ThreadArticle> in;
    in.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        in.push_back({list[i].number, list.messageId(list[i]), list.references(list[i]),
                      list.decodedSubject(list[i])});
    return in;
}

void buildThreadView(std::optional<ArticleNumber> keep) {
    hv.threadRows = buildThreads(threadArticles(hv.group()));
    if (hv.threadsSorted) hv.threadRows = threadsBySubject(hv.group(), hv.threadRows, false);
    showRows();
    if (!keep) return;
    for (size_t r = 0; r < hv.threadRows.size(); ++r)
        if (rowNumber(r) == *keep) return putCursorOnRow(r);
}

void toggleThreadView() {
    if (hv.sameSubjectMode) return beep(100, 100);
    ArticleNumber atCursor = hv.cursorEntry().number;
    hv.threadMode = !hv.threadMode;
    if (!setViewOption("threads", hv.threadMode)) showNotice("velk could not write news.opt");
    if (hv.threadMode) {
        buildThreadView(atCursor);
    } else {
        hv.threadRows.clear();
        hv.shownRows.clear();
        for (size_t i = 0; i < hv.group().size(); ++i)
            if (hv.group()[i].number == atCursor) hv.cursor = static_cast<int>(i);
        headersList().keepCursorInView();
    }
    drawHeaders();
}

void toggleCollapsed() {
    if (!hv.threadMode || hv.sameSubjectMode) return beep(100, 100);
    size_t root = threadStart(hv.threadRows, cursorRow());
    ArticleNumber n = rowNumber(root);
    auto it = std::lower_bound(hv.collapsedRoots.begin(), hv.collapsedRoots.end(), n);
    if (it != hv.collapsedRoots.end() && *it == n)
        hv.collapsedRoots.erase(it);
    else
        hv.collapsedRoots.insert(it, n);
    showRows();
    putCursorOnRow(root);
    drawHeaders();
}

bool nextUnreadThread() {
    if (!hv.threadMode || hv.sameSubjectMode) return false;
    const std::vector<ThreadRow>& rows = hv.threadRows;
    for (size_t r = threadEnd(rows, cursorRow()); r < rows.size(); ++r) {
        if (hv.group()[rows[r].article].read) continue;
        putCursorOnRow(r);
        return true;
    }
    return false;
}

int openNextUnreadInThreads(int from) {
    std::optional<size_t> row = unreadRowFrom(from);
    if (!row) return -1;
    ArticleNumber root = rowNumber(threadStart(hv.threadRows, *row));
    auto it = std::lower_bound(hv.collapsedRoots.begin(), hv.collapsedRoots.end(), root);
    if (it != hv.collapsedRoots.end() && *it == root && rowNumber(*row) != root) {
        hv.collapsedRoots.erase(it);
        showRows();
    }
    return positionOf(*row);
}

ArticleNumber nextUnreadNumberInThreads(int from) {
    std::optional<size_t> row = unreadRowFrom(from);
    return row ? rowNumber(*row) : 0;
}

void markThreadRead() {
    if (!hv.threadMode || hv.sameSubjectMode) return beep(100, 100);
    size_t root = threadStart(hv.threadRows, cursorRow());
    std::vector<size_t> marked;
    for (size_t r = root; r < threadEnd(hv.threadRows, root); ++r) {
        HeaderEntry& e = hv.group()[hv.threadRows[r].article];
        markRead(hv.currentGroup, e.number);
        e.read = true;
        marked.push_back(hv.threadRows[r].article);
    }
    passOnReadMarks(marked);
    if (!nextUnreadThread()) putCursorOnRow(root);
    drawHeaders();
}

std::string threadMarks(int index) {
    if (!hv.threadMode || hv.sameSubjectMode) return {};
    size_t row = hv.shownRows[static_cast<size_t>(index)];
    const std::vector<ThreadRow>& rows = hv.threadRows;
    if (startsThread(rows[row]) && isCollapsed(rowNumber(row))) {
        size_t end = threadEnd(rows, row);
        std::string marks(1, '[');
        marks.append(std::to_string(unreadIn(row, end))).append("/");
        return marks.append(std::to_string(end - row)).append("] ");
    }
    return treePrefix(rows, row, utf8Locale(), 16);
}
