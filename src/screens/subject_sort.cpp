// Shift-F10: the current group's list by subject.
#include <algorithm>
#include <strings.h>
#include <vector>

#include "screens/headers_state.h"

namespace {

bool isSeparator(char c) {
    return c == ' ' || c == readMark;
}

// Case-insensitive; a key that is the beginning of the other sorts first.
bool keyBefore(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    int r = strncasecmp(a.data(), b.data(), n);
    return r != 0 ? r < 0 : a.size() < b.size();
}

} // namespace

bool subjectKey(std::string_view line, std::string_view& key) {
    size_t i = 0;
    while (i < line.size() && !isSeparator(line[i]))
        ++i;
    if (i >= line.size()) return false;
    ++i;
    if (line.size() - i >= 3 && strncasecmp(line.data() + i, "re:", 3) == 0) i += 3;
    while (i < line.size() && line[i] == ' ')
        ++i;
    key = line.substr(i);
    return true;
}

void sortBySubject(HeaderList& list) {
    // The keys are taken once and sorted beside the positions; the nodes are
    // then moved to the end in the new order, so nothing is copied.
    struct Item {
        std::string_view key;
        HeaderList::iterator entry;
    };
    std::vector<Item> items;
    items.reserve(list.size());
    for (auto e = list.begin(); e != list.end(); ++e) {
        std::string_view key;
        subjectKey(e->text, key);
        items.push_back({key, e});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return keyBefore(a.key, b.key); });
    for (const Item& item : items)
        list.splice(list.end(), list, item.entry);
}

void sortShownBySubject() {
    sortBySubject(*hv.shown);
    hv.cursorEntry = hv.topEntry = hv.shown->begin();
    hv.cursorIndex = hv.topIndex = 0;
    drawHeaders();
}
