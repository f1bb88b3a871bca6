// The flows that offer groups of the catalogue and subscribe the marked
// ones: the new-group check at start-up and the all-groups list.
#include "console/console.h"
#include "files/catalogue.h"
#include "nntp/nntp.h"
#include "reader/reader.h"
#include "screens/screens.h"

namespace {

const char* const allGroupsTitle = " These are all known groups. Please mark those you want to be "
                                   "subscribed to.    ";

void tellTableFull(int refused) {
    print("Only " + std::to_string(maxSubscriptions) + " groups can be subscribed to: " +
          std::to_string(refused) + " marked groups were not added.\nPress any key to continue\n");
    waitForKey();
}

// Offers the rows on the group marking list with all marks cleared, then
// subscribes the marked groups (a group subscribed already keeps its slot)
// and empties the catalogue. Returns the slot of the first new
// subscription.
int offerCatalogue(const std::string& title) {
    int first = subscriptions.count();
    if (catalogue.rows.empty()) return first;
    catalogue.marks.fill(0);
    runGroupMarkingList(title);
    int refused = 0;
    for (int i = 0; i < catalogue.count(); ++i) {
        if (!catalogue.marks[static_cast<size_t>(i)]) continue;
        catalogue.marks[static_cast<size_t>(i)] = 0;
        if (subscribe(std::string(catalogue.rows[i].substr(1))) < 0) ++refused;
    }
    catalogue.rows.release();
    if (refused > 0) tellTableFull(refused);
    return first;
}

void offerAllAfterRefusal(const std::string& previous) {
    // The groups created since then are asked for again next time.
    restoreCheckTime(previous);
    print("\n\nNews server failed on NEWGROUPS command\n");
    print("Would you like to load all the existing groups (y/n) ?");
    if (isYes(readChar())) loadAllGroups(false);
}

} // namespace

void loadAllGroups(bool loadHeaders) {
    print("\n\nLoading all existing groups. Please be patient.\n");
    catalogue.rows.release();
    if (auto cached = readNewsAll()) {
        catalogue.rows = std::move(*cached);
    } else if (listAllGroups(catalogue.rows) && !catalogue.rows.empty()) {
        if (writeNewsAll(catalogue.rows)) print("writing news.all ...\n");
    }
    int first = offerCatalogue(allGroupsTitle);
    int end = subscriptions.count();
    if (!loadHeaders || first == end) return;
    print("Getting messages headers...Please be patient\n\n");
    for (int slot = first; slot < end; ++slot)
        buildHeaderList(slot, false);
}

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
    std::string line;
    if (!sendCommand(foregroundConnection, "NEWGROUPS " + *previous + " GMT\r\n") ||
        !isPositive(readStatusLine(foregroundConnection, line)))
        return offerAllAfterRefusal(*previous);
    catalogue.rows.release();
    readGroupRows(foregroundConnection, catalogue.rows, catalogueCapacity, false);
    stampCheckTime(now);
    if (catalogue.rows.empty()) return;
    appendToNewsAll(catalogue.rows);
    offerCatalogue("These are new groups. Please mark those you want to be subscribed to");
}
