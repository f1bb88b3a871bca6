// Shift-F10: the current group's list by subject.
#include <algorithm>
#include <strings.h>

#include "screens/headers_state.h"

namespace {

// Case-insensitive; a key that is the beginning of the other sorts first.
bool keyBefore(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    int r = strncasecmp(a.data(), b.data(), n);
    return r != 0 ? r < 0 : a.size() < b.size();
}

} // namespace

std::string_view subjectKey(std::string_view subject) {
    size_t i = 0;
    if (subject.size() >= 3 && strncasecmp(subject.data(), "re:", 3) == 0) i = 3;
    while (i < subject.size() && subject[i] == ' ')
        ++i;
    return subject.substr(i);
}

void sortBySubject(ArticleList& list) {
    list.sortBy([&list](const HeaderEntry& a, const HeaderEntry& b) {
        return keyBefore(subjectKey(list.decodedSubject(a)), subjectKey(list.decodedSubject(b)));
    });
}

void sortShownBySubject() {
    sortBySubject(hv.group());
    hv.cursor = hv.top = 0;
    drawHeaders();
}
