// Pieces shared by the catalogue's flows.
#pragma once

#include <string>
#include <string_view>

struct Connection;
class CatalogueRows;

// Puts the time of the previous check back into news.tim.
void restoreCheckTime(const std::string& previous);

// A positive completion reply: the block that LIST or NEWGROUPS announce
// follows only then.
inline bool isPositive(int code) {
    return code >= 200 && code < 300;
}

// Reads a LIST or NEWGROUPS block to its end, portion by portion; each line
// gives a row (a blank and the group name) until `limit` rows are held, the
// rest is read and dropped. With `dots` one "." is printed per line taken.
void readGroupRows(Connection& c, CatalogueRows& rows, size_t limit, bool dots);

// LIST into the rows, with the dots; false (after showing why) when the
// server refuses it.
bool listAllGroups(CatalogueRows& rows);

// A group name as it may be shown, sent in a command and kept in news.grp.
bool isGroupName(std::string_view name);

// Offers the rows on the group marking list with all marks cleared, then
// subscribes the marked groups and empties the catalogue. Returns the slot
// of the first new subscription.
int offerCatalogue(const std::string& title);
