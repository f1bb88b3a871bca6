#include <algorithm>

#include "files/files.h"

void markRead(std::vector<ReadRange>& ranges, ArticleNumber n) {
    for (size_t i = 0; i < ranges.size(); ++i) {
        ReadRange& r = ranges[i];
        if (r.low <= n && n <= r.high) return;
        if (n == r.low - 1) {
            r.low = n;
            if (i > 0 && r.low - ranges[i - 1].high <= 1) {
                ranges[i - 1].high = r.high;
                ranges.erase(ranges.begin() + static_cast<long>(i));
            }
            return;
        }
        if (n == r.high + 1) {
            r.high = n;
            if (i + 1 < ranges.size() && ranges[i + 1].low - r.high <= 1) {
                r.high = ranges[i + 1].high;
                ranges.erase(ranges.begin() + static_cast<long>(i) + 1);
            }
            return;
        }
        if (n < r.low) {
            ranges.insert(ranges.begin() + static_cast<long>(i), ReadRange{n, n});
            return;
        }
    }
    ranges.push_back({n, n});
}

bool isRead(const std::vector<ReadRange>& ranges, ArticleNumber n) {
    for (const ReadRange& r : ranges) {
        if (r.low > n) return false;
        if (n <= r.high) return true;
    }
    return false;
}

void skipLeadingReadRange(const std::vector<ReadRange>& ranges, ArticleNumber& first) {
    if (!ranges.empty() && ranges[0].low <= first) first = ranges[0].high + 1;
}

void markRead(std::vector<ReadRange>& ranges, ArticleNumber low, ArticleNumber high) {
    if (low > high) return;
    // The ranges that touch or overlap the run become one.
    auto from =
        std::lower_bound(ranges.begin(), ranges.end(), low,
                         [](const ReadRange& r, ArticleNumber n) { return r.high < n - 1; });
    auto to = from;
    while (to != ranges.end() && to->low <= high + 1) {
        low = std::min(low, to->low);
        high = std::max(high, to->high);
        ++to;
    }
    from = ranges.erase(from, to);
    ranges.insert(from, ReadRange{low, high});
}
