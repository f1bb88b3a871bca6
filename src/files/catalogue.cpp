// The catalogue of groups offered for subscription and the all-groups flow.
#include <cstdio>
#include <mutex>

#include "app/state.h"
#include "console/console.h"
#include "files/catalogue.h"
#include "files/catalogue_private.h"
#include "loader/loader.h"
#include "nntp/nntp.h"
#include "screens/screens.h"

GroupCatalogue catalogue;

namespace {

const char* const allGroupsTitle = " These are all known groups. Please mark those you want to be "
                                   "subscribed to.    ";

// Server text printed before the screen is ours goes to the terminal as it
// stands: no control bytes.
std::string plainText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    return out;
}

void tellTableFull(int refused) {
    print("Only " + std::to_string(maxSubscriptions) + " groups can be subscribed to: " +
          std::to_string(refused) + " marked groups were not added.\nPress any key to continue\n");
    waitForKey();
}

} // namespace

bool isGroupName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
    return true;
}

void readGroupRows(Connection& c, CatalogueRows& rows, size_t limit, bool dots) {
    std::string block, row;
    do {
        readTextResponse(c, block);
        size_t taken = 0;
        forEachLine(block, [&](std::string_view line) {
            if (static_cast<size_t>(rows.count()) >= limit) return false;
            ++taken;
            if (!line.empty() && line[0] == '.') line.remove_prefix(1); // dot-stuffed
            std::string_view name = line.substr(0, line.find_first_of(" \t"));
            if (!isGroupName(name)) return true;
            row.assign(1, ' ');
            row += name;
            rows.add(row);
            return true;
        });
        if (dots && taken > 0) print(std::string(taken, '.'));
    } while (c.responseTruncated);
}

// Under the lock: the loader may still be closing its connection. A refusal
// announces no block: it is shown and nothing is waited for.
bool listAllGroups(CatalogueRows& rows) {
    std::string line;
    {
        std::lock_guard<std::mutex> g(connectionLock);
        sendCommand(foregroundConnection, "LIST\r\n");
        if (isPositive(readStatusLine(foregroundConnection, line))) {
            // A full catalogue is the rule: no growing in steps.
            rows.reserve(listedRowsLimit, size_t{listedRowsLimit} * 32);
            readGroupRows(foregroundConnection, rows, listedRowsLimit, true);
            return true;
        }
    }
    print("\n\nNews server failed on LIST command\n" + plainText(line) +
          "\nPress any key to continue\n");
    waitForKey();
    return false;
}

int subscribe(std::string name) {
    // The exit routine may write news.grp from another thread meanwhile.
    std::lock_guard<std::mutex> g(readRangesLock);
    int slot = subscriptions.count.load();
    if (slot >= maxSubscriptions) return -1;
    Subscription& s = subscriptions.slots[static_cast<size_t>(slot)];
    s.name = std::move(name);
    s.readRanges.clear();
    s.headers.clear();
    // A slot used before may still carry the event of its old group.
    subscriptions.loadedEvents[slot].reset();
    subscriptions.count = slot + 1;
    return slot;
}

int offerCatalogue(const std::string& title) {
    int first = subscriptions.count.load();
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

void loadAllGroups(bool loadHeaders) {
    print("\n\nLoading all existing groups. Please be patient.\n");
    catalogue.rows.release();
    if (auto cached = readNewsAll()) {
        catalogue.rows = std::move(*cached);
    } else if (listAllGroups(catalogue.rows) && !catalogue.rows.empty()) {
        if (writeNewsAll(catalogue.rows)) print("writing news.all ...\n");
    }
    int first = offerCatalogue(allGroupsTitle);
    int end = subscriptions.count.load();
    if (!loadHeaders || first == end) return;
    print("Getting messages headers...Please be patient\n\n");
    for (int slot = first; slot < end; ++slot)
        buildHeaderList(slot, false);
}
