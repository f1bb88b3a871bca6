#include "console/console.h"
#include "reader/reader.h"
#include "screens/screens.h"

bool refuseWhileLoading() {
    if (allGroupsLoaded()) return false;
    clearScreen(plainColor);
    showCursorAt(2, 0);
    print("I am still loading groups. Press a key.\n");
    waitForKey();
    hideCursor();
    return true;
}

std::string firstGroup() {
    return subscriptions.count() > 0 ? subscriptions[0].name : "";
}
