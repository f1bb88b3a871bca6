// Shift-F10: the current group's list by subject, each reply after the
// article it answers.
#include <algorithm>
#include <numeric>
#include <strings.h>

#include "screens/headers_state.h"

namespace {

// Case-insensitive; a key that is the beginning of the other sorts first.
bool keyBefore(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    int r = strncasecmp(a.data(), b.data(), n);
    return r != 0 ? r < 0 : a.size() < b.size();
}

struct Block {
    size_t start, end; // rows
    std::string_view key;
    std::uint32_t tie;
};

} // namespace

std::vector<ThreadRow> threadsBySubject(const ArticleList& list, const std::vector<ThreadRow>& rows,
                                        bool tieByListPosition) {
    std::vector<Block> blocks;
    for (size_t r = 0; r < rows.size(); r = threadEnd(rows, r)) {
        std::uint32_t tie =
            tieByListPosition ? rows[r].article : static_cast<std::uint32_t>(blocks.size());
        blocks.push_back({r, threadEnd(rows, r),
                          threadSubject(list.decodedSubject(list[rows[r].article])), tie});
    }
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
        if (keyBefore(a.key, b.key)) return true;
        if (keyBefore(b.key, a.key)) return false;
        return a.tie < b.tie;
    });
    std::vector<ThreadRow> out;
    out.reserve(rows.size());
    for (const Block& b : blocks) {
        auto shift = static_cast<std::uint32_t>(out.size() - b.start);
        for (size_t r = b.start; r < b.end; ++r) {
            ThreadRow row = rows[r];
            if (row.parentRow != noParent) row.parentRow += shift;
            out.push_back(row);
        }
    }
    return out;
}

// Threads by References alone, so that articles apart by subject stay
// apart as they always have: only the replies whose parent is in the list
// move, to come after it.
void sortBySubject(ArticleList& list) {
    std::vector<ThreadRow> rows =
        threadsBySubject(list, buildThreads(threadArticles(list), false), true);
    std::vector<std::uint32_t> order;
    order.reserve(rows.size());
    for (const ThreadRow& r : rows)
        order.push_back(r.article);
    list.reorder(order);
}

void sortShownBySubject() {
    if (hv.threadMode) {
        hv.threadsSorted = true;
        buildThreadView();
    } else {
        sortBySubject(hv.group());
    }
    hv.cursor = hv.top = 0;
    drawHeaders();
}
