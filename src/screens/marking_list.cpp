// The group marking list: the catalogue's groups, marked for subscription.
#include <mutex>

#include "compose/compose.h"
#include "files/catalogue.h"
#include "nntp/nntp.h"
#include "reader/reader.h"
#include "screens/group_list.h"
#include "screens/screens.h"
#include "screens/search.h"

namespace {

const char* const keyLine =
    " F1=HLP  F2=  F3=SAVE/RETURN  F4=SRCH  F5= REPEAT SRCH  F6=POST  F7=  F8=  F9=  ";

const std::initializer_list<Alternate> alternates = {
    {'1', keys::f1}, {'3', keys::f3}, {'4', keys::f4}, {'5', keys::f5}, {'6', keys::f6}};

void postToCursorGroup(const GroupList& list) {
    if (list.count() == 0) return;
    list.enterLineMode(2);
    {
        // The loader is not sending now; the lock is what posting expects.
        std::lock_guard<std::mutex> g(connectionLock);
        postNewArticle(std::string(catalogue.rows[list.cursor()].substr(1)));
    }
    list.leaveLineMode();
}

// A group subscribed already is not marked again: the key line says so.
bool subscribedAlready(const GroupList& list) {
    std::string name(catalogue.rows[list.cursor()].substr(1));
    if (findSubscription(name) < 0) return false;
    showNotice("You are subscribed to " + name + " already. Press a key.");
    beep(100, 100);
    waitForKey();
    list.redraw();
    return true;
}

// False when the key leaves the list.
bool act(GroupList& list, const Key& k) {
    if (list.move(k)) return true;
    if (k.is(keys::space) || k.is(keys::enter)) {
        if (list.count() == 0) return true;
        if (subscribedAlready(list)) return true;
        list.toggleMark(true);
        list.apply(ListMove::down);
    } else if (k.isScan(keys::f1)) {
        list.showHelp(helpLines(HelpScreen::groupMarking));
    } else if (k.isScan(keys::f3) || k.is(keys::esc)) {
        return false;
    } else if (k.isScan(keys::f4) || k.isScan(keys::f5)) {
        list.search(searchPattern, k.isScan(keys::f5));
    } else if (k.isScan(keys::f6)) {
        postToCursorGroup(list);
    }
    return true;
}

} // namespace

void runGroupMarkingList(const std::string& title) {
    GroupListPosition position;
    GroupList list(position, title, keyLine);
    hideCursor();
    list.redraw();
    do
        touchServer(firstGroup());
    while (act(list, withAlternates(readKey(), alternates)));
    // The caller goes on in line mode.
    clearScreen(plainColor);
    showCursorAt(0, 0);
}
