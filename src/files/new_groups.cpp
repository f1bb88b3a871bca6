// The new-group check at start-up: NEWGROUPS since the time in news.tim.
#include "console/console.h"
#include "files/catalogue.h"
#include "files/catalogue_private.h"
#include "nntp/nntp.h"

namespace {

void offerAllAfterRefusal(const std::string& previous) {
    // The groups created since then are asked for again next time.
    restoreCheckTime(previous);
    print("\n\nNews server failed on NEWGROUPS command\n");
    print("Would you like to load all the existing groups (y/n) ?");
    if (isYes(readChar())) loadAllGroups(false);
}

} // namespace

void checkNewGroups() {
    std::time_t now = std::time(nullptr);
    std::optional<std::string> previous = stampCheckTime(now);
    if (!previous) {
        print("\n\n\nSince this is the first time you are using VELK,\n");
        print("I will present you with all groups that are available.\n\n");
        loadAllGroups(false);
        return;
    }
    // Until the reply is read whole news.tim keeps the previous time: a
    // connection lost on the way must not lose the new groups for good.
    restoreCheckTime(*previous);
    // news.tim holds UTC; without GMT the server would read its local time.
    sendCommand(foregroundConnection, "NEWGROUPS " + *previous + " GMT\r\n");
    std::string line;
    if (!isPositive(readStatusLine(foregroundConnection, line)))
        return offerAllAfterRefusal(*previous);
    catalogue.rows.release();
    readGroupRows(foregroundConnection, catalogue.rows, catalogueCapacity, false);
    stampCheckTime(now);
    if (catalogue.rows.empty()) return;
    appendToNewsAll(catalogue.rows);
    offerCatalogue("These are new groups. Please mark those you want to be subscribed to");
}
