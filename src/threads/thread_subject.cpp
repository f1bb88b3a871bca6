// The subject that threads share: reply prefixes taken off.
#include <strings.h>

#include "threads/threads.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of one reply prefix at the start ("Re:", "Re[3]:", "Re^2:",
// "Re(2):", "Aw:", any case); 0 when there is none.
size_t prefixLength(std::string_view s) {
    if (s.size() < 3) return 0;
    if (strncasecmp(s.data(), "re", 2) != 0 && strncasecmp(s.data(), "aw", 2) != 0) return 0;
    size_t i = 2;
    if (s[i] == '[' || s[i] == '(' || s[i] == '^') {
        char close = s[i] == '[' ? ']' : s[i] == '(' ? ')' : '\0';
        size_t digits = ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        if (i == digits) return 0;
        if (close) {
            if (i >= s.size() || s[i] != close) return 0;
            ++i;
        }
    }
    return i < s.size() && s[i] == ':' ? i + 1 : 0;
}

} // namespace

std::string_view threadSubject(std::string_view subject) {
    for (;;) {
        while (!subject.empty() && isBlank(subject.front()))
            subject.remove_prefix(1);
        size_t n = prefixLength(subject);
        if (n == 0) break;
        subject.remove_prefix(n);
    }
    while (!subject.empty() && isBlank(subject.back()))
        subject.remove_suffix(1);
    return subject;
}
