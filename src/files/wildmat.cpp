// Wildmats, as NNTP names groups with them.
#include "files/files.h"

namespace {

// A `[...]` class at p[0] == '['; `end` is set past it. An unclosed class
// matches nothing.
bool classMatches(std::string_view p, size_t& end, char c) {
    size_t i = 1;
    bool negated = i < p.size() && p[i] == '^';
    if (negated) ++i;
    bool found = false;
    size_t first = i;
    for (; i < p.size() && (p[i] != ']' || i == first); ++i) {
        char low = p[i];
        if (i + 2 < p.size() && p[i + 1] == '-' && p[i + 2] != ']') {
            if (c >= low && c <= p[i + 2]) found = true;
            i += 2;
        } else if (c == low) {
            found = true;
        }
    }
    if (i >= p.size()) {
        end = std::string_view::npos;
        return false;
    }
    end = i + 1;
    return found != negated;
}

// One pattern against the whole text; the star backtracks to its last
// position only, which keeps the match linear in practice.
bool patternMatches(std::string_view p, std::string_view t) {
    size_t pi = 0, ti = 0, starP = std::string_view::npos, starT = 0;
    while (ti < t.size()) {
        bool stepped = false;
        if (pi < p.size()) {
            char c = p[pi];
            if (c == '*') {
                starP = ++pi;
                starT = ti;
                continue;
            }
            if (c == '?') {
                ++pi, ++ti;
                stepped = true;
            } else if (c == '[') {
                size_t end;
                if (classMatches(p.substr(pi), end, t[ti])) {
                    pi += end, ++ti;
                    stepped = true;
                }
            } else {
                if (c == '\\' && pi + 1 < p.size()) c = p[++pi];
                if (c == t[ti]) {
                    ++pi, ++ti;
                    stepped = true;
                }
            }
        }
        if (stepped) continue;
        if (starP == std::string_view::npos) return false;
        pi = starP;
        ti = ++starT;
    }
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

} // namespace

bool wildmatMatches(std::string_view wildmat, std::string_view text) {
    bool matched = false;
    for (;;) {
        size_t comma = wildmat.find(',');
        std::string_view p = wildmat.substr(0, comma);
        bool negated = !p.empty() && p.front() == '!';
        if (negated) p.remove_prefix(1);
        if (!p.empty() && patternMatches(p, text)) matched = !negated;
        if (comma == std::string_view::npos) return matched;
        wildmat.remove_prefix(comma + 1);
    }
}
