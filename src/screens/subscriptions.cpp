// The subscriptions screen: the subscribed groups with their load states.
#include <cstdio>
#include <mutex>

#include "compose/compose.h"
#include "files/catalogue.h"
#include "nntp/nntp.h"
#include "reader/reader.h"
#include "screens/screens.h"
#include "screens/subscription_edits.h"

namespace {

const char* const keyLine =
    " F1=HLP F2=ADD F3=HDRS F4=SRCH F5=RPT SRC F6=POST F7=DEL F8=ALL F10=GOTO Q=QUIT ";

// Kept from visit to visit for the whole run.
GroupListPosition position;
std::string pattern;

Subscription& slotAt(int slot) {
    return subscriptions[slot];
}

// The first slot from `from` whose loading has not been seen complete; -1
// when all are. Only the lines that changed are rewritten.
int refreshLoadStates(const GroupList& list, int from) {
    if (from < 0) return -1;
    int n = subscriptions.count();
    for (; from < n; ++from) {
        if (!isLoaded(from)) return from;
        catalogue.rows.replace(from, subscriptionLine(from));
        list.drawEntry(from);
    }
    return -1;
}

int buildLines() {
    int firstLoading = -1;
    int n = subscriptions.count();
    catalogue.rows.release();
    for (int slot = 0; slot < n; ++slot) {
        catalogue.rows.add(subscriptionLine(slot));
        if (firstLoading < 0 && !isLoaded(slot)) firstLoading = slot;
    }
    return firstLoading;
}

const std::initializer_list<Alternate> alternates = {
    {'1', keys::f1}, {'2', keys::f2}, {'3', keys::f3}, {'4', keys::f4}, {'5', keys::f5},
    {'6', keys::f6}, {'7', keys::f7}, {'8', keys::f8}, {'0', keys::f10}};

// A slot that is loaded and has subject lines, rebuilt once when empty.
int openGroup(const GroupList& list) {
    if (list.count() == 0) return stayOnScreen;
    int slot = list.cursor();
    if (!isLoaded(slot)) {
        beep(100, 100);
        return stayOnScreen;
    }
    if (!slotAt(slot).headers.empty()) return slot;
    list.enterLineMode(2);
    buildHeaderList(slot);
    hideCursor();
    if (!slotAt(slot).headers.empty()) return slot;
    list.enterLineMode(2);
    print("No messages in the group. Press a key.\n");
    waitForKey();
    list.leaveLineMode();
    return stayOnScreen;
}

void postToCursorGroup(const GroupList& list) {
    if (list.count() == 0) return;
    list.enterLineMode(2);
    {
        std::lock_guard<std::mutex> g(connectionLock);
        postNewArticle(slotAt(list.cursor()).name);
    }
    list.leaveLineMode();
}

void quitQuestion(const GroupList& list) {
    list.enterLineMode(2);
    print("Do you really want to quit (y/n) ?\n");
    if (!isYes(readChar())) return list.leaveLineMode();
    showCursorAt(7, 0);
    endProcess(0, "", true);
}

int act(GroupList& list, const Key& k) {
    if (list.move(k)) return stayOnScreen;
    if (k.is(keys::space)) {
        if (list.count() == 0) return stayOnScreen;
        list.toggleMark(false);
        list.apply(ListMove::quietDown);
    } else if (k.is(keys::enter) || k.isScan(keys::f10)) {
        return openGroup(list);
    } else if (k.isScan(keys::f1)) {
        list.showHelp(helpLines(HelpScreen::subscriptions));
    } else if (k.isScan(keys::f2)) {
        addGroup(list);
    } else if (k.isScan(keys::f3) || k.is(keys::esc)) {
        return -1;
    } else if (k.isScan(keys::f4) || k.isScan(keys::f5)) {
        list.search(pattern, k.isScan(keys::f5));
    } else if (k.isScan(keys::f6)) {
        postToCursorGroup(list);
    } else if (k.isScan(keys::f7)) {
        return deleteMarked(list);
    } else if (k.isScan(keys::f8)) {
        return offerAllGroups(list);
    } else if (k.is('q') || k.is('Q')) {
        quitQuestion(list);
    }
    return stayOnScreen;
}

} // namespace

std::string subscriptionLine(int slot) {
    const Subscription& s = slotAt(slot);
    std::string line = padColumns(s.name, 50);
    if (isLoaded(slot) && s.groupCode == 411)
        line += "Not on the news server";
    else if (isLoaded(slot))
        line += "Loaded         " + std::to_string(s.headers.size()) + " messages";
    else
        line += "Being loaded";
    return std::string(fitColumns(line, screenWidth()));
}

int runSubscriptionsScreen(const std::string& title) {
    int firstLoading = buildLines();
    GroupList list(position, title, keyLine);
    list.keepCursorInView();
    hideCursor();
    list.redraw();
    int result;
    do {
        takeMessages(true);
        touchServer(firstGroup());
        firstLoading = refreshLoadStates(list, firstLoading);
        result = act(list, withAlternates(readKey(), alternates));
    } while (result == stayOnScreen);
    catalogue.rows.release();
    return result;
}
