// Read ranges: a sorted vector of separate ranges, so that a lookup is a
// binary search and a run of numbers is marked as one range.
#include <algorithm>
#include <limits>

#include "files/files.h"

namespace {

constexpr ArticleNumber lowest = std::numeric_limits<ArticleNumber>::min();
constexpr ArticleNumber highest = std::numeric_limits<ArticleNumber>::max();

// True when a range ending at `high` overlaps or touches one starting at
// `low`, without stepping past the ends of the number type.
bool reaches(ArticleNumber high, ArticleNumber low) {
    return high >= low || (low != lowest && high == low - 1);
}

} // namespace

void markRead(std::vector<ReadRange>& ranges, ArticleNumber low, ArticleNumber high) {
    if (low > high) return;
    // The ranges that overlap or touch [low, high] sit together: [first, last).
    auto first = std::partition_point(ranges.begin(), ranges.end(),
                                      [&](const ReadRange& r) { return !reaches(r.high, low); });
    auto last = std::partition_point(first, ranges.end(),
                                     [&](const ReadRange& r) { return reaches(high, r.low); });
    if (first == last) {
        ranges.insert(first, ReadRange{low, high});
        return;
    }
    first->low = std::min(first->low, low);
    first->high = std::max(high, (last - 1)->high);
    ranges.erase(first + 1, last);
}

void markRead(std::vector<ReadRange>& ranges, ArticleNumber n) {
    markRead(ranges, n, n);
}

bool isRead(const std::vector<ReadRange>& ranges, ArticleNumber n) {
    auto after = std::upper_bound(ranges.begin(), ranges.end(), n,
                                  [](ArticleNumber v, const ReadRange& r) { return v < r.low; });
    return after != ranges.begin() && n <= (after - 1)->high;
}

void normaliseReadRanges(std::vector<ReadRange>& ranges) {
    std::erase_if(ranges, [](const ReadRange& r) { return r.low > r.high; });
    std::sort(ranges.begin(), ranges.end(),
              [](const ReadRange& a, const ReadRange& b) { return a.low < b.low; });
    size_t kept = 0;
    for (const ReadRange& r : ranges) {
        if (kept > 0 && reaches(ranges[kept - 1].high, r.low))
            ranges[kept - 1].high = std::max(ranges[kept - 1].high, r.high);
        else
            ranges[kept++] = r;
    }
    ranges.resize(kept);
}

void skipLeadingReadRange(const std::vector<ReadRange>& ranges, ArticleNumber& first) {
    if (!ranges.empty() && ranges[0].low <= first && ranges[0].high != highest)
        first = ranges[0].high + 1;
}
