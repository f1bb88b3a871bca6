// Adding, deleting and offering groups from the subscriptions screen.
#include <cstdio>
#include <mutex>

#include "files/catalogue.h"
#include "nntp/nntp.h"
#include "reader/reader.h"
#include "screens/screens.h"
#include "screens/subscription_edits.h"

namespace {

constexpr size_t groupNameCapacity = 127;

std::string trimmed(const std::string& text) {
    size_t from = text.find_first_not_of(' ');
    if (from == std::string::npos) return "";
    return text.substr(from, text.find_last_not_of(' ') + 1 - from);
}

void pressAnyKey(const GroupList& list, const std::string& message) {
    print(message + "Press any key to continue\n");
    waitForKey();
    list.leaveLineMode();
}

// Everything after `slot` moves down one slot with its line and mark; the
// events stay with the slot numbers.
void deleteSlot(GroupList& list, int slot) {
    unsubscribe(slot);
    list.removeEntry(slot);
}

int firstMarked() {
    int n = subscriptions.count();
    for (int i = 0; i < n; ++i)
        if (catalogue.marks[static_cast<size_t>(i)]) return i;
    return -1;
}

} // namespace

void addGroup(GroupList& list) {
    if (refuseWhileLoading()) return list.redraw();
    if (subscriptions.count() >= maxSubscriptions) {
        list.enterLineMode(2);
        return pressAnyKey(list, "You cannot subscribe to more than " +
                                     std::to_string(maxSubscriptions) + " groups. ");
    }
    list.enterLineMode(1);
    print("Enter group name -->");
    std::string name = trimmed(readLine(groupNameCapacity));
    if (name.empty()) return list.leaveLineMode();
    std::string line;
    int code;
    {
        std::lock_guard<std::mutex> g(connectionLock);
        code = selectGroup(foregroundConnection, name, line);
    }
    if (code < 200 || code >= 300) return pressAnyKey(list, line + "\n");
    bool added = false;
    int slot = subscribe(name, &added);
    if (!added) return pressAnyKey(list, "You are subscribed to " + name + " already. ");
    buildHeaderList(slot);
    catalogue.rows.add(subscriptionLine(slot));
    catalogue.marks[static_cast<size_t>(slot)] = 0;
    list.leaveLineMode();
}

int deleteMarked(GroupList& list) {
    if (refuseWhileLoading()) {
        list.redraw();
        return stayOnScreen;
    }
    if (list.count() == 0) {
        beep(100, 100);
        return stayOnScreen;
    }
    list.enterLineMode(2);
    print("Are you sure you want to delete all marked subscriptions (y/n)?\n");
    if (isYes(readChar()))
        for (int slot = firstMarked(); slot >= 0; slot = firstMarked())
            deleteSlot(list, slot);
    hideCursor();
    if (subscriptions.count() == 0) {
        // The next start offers all groups, as on first use.
        remove(etcPath("news.tim").c_str());
        return 0;
    }
    list.keepCursorInView();
    list.redraw();
    return stayOnScreen;
}

int offerAllGroups(GroupList& list) {
    if (refuseWhileLoading()) {
        list.redraw();
        return stayOnScreen;
    }
    list.enterLineMode(0);
    loadAllGroups(true); // it takes the catalogue's rows over
    hideCursor();
    return callAgain;
}
