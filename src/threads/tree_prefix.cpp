// The tree lines drawn in front of a threaded subject.
#include <algorithm>

#include "threads/threads.h"

std::string treePrefix(const std::vector<ThreadRow>& rows, size_t row, bool utf8,
                       size_t maxLevels) {
    const ThreadRow* r = &rows[row];
    size_t levels = std::min<size_t>(r->depth, maxLevels);
    if (levels == 0) return {};
    // Built from the deepest level outwards, then turned around.
    std::vector<const char*> parts;
    parts.reserve(levels);
    parts.push_back(r->lastChild ? (utf8 ? "└─" : "\\-") : (utf8 ? "├─" : "+-"));
    for (size_t level = 1; level < levels; ++level) {
        r = &rows[r->parentRow];
        parts.push_back(r->lastChild ? "  " : (utf8 ? "│ " : "| "));
    }
    std::string prefix;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        prefix += *it;
    return prefix;
}

size_t threadEnd(const std::vector<ThreadRow>& rows, size_t row) {
    size_t end = row + 1;
    while (end < rows.size() && !startsThread(rows[end]))
        ++end;
    return end;
}

size_t threadStart(const std::vector<ThreadRow>& rows, size_t row) {
    while (row > 0 && !startsThread(rows[row]))
        --row;
    return row;
}
