// news.grp, read ranges and the ETC directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/state.h"

// The path of a news file: $ETC (one trailing ";" dropped, "/" added when
// missing) or, with ETC unset or empty, $HOME/.velk/ (created when missing).
std::string etcPath(std::string_view name);

// Read ranges of one group, ascending; ranges added here never overlap or
// touch. Ranges read from news.grp are taken as they stand.
void markRead(std::vector<ReadRange>& ranges, long n);
bool isRead(const std::vector<ReadRange>& ranges, long n);
void skipLeadingReadRange(const std::vector<ReadRange>& ranges, long& first);

// The same on a subscription slot.
void markRead(int slot, long n);
bool isRead(int slot, long n);
void skipLeadingReadRange(int slot, long& first);

struct SubscriptionLine {
    std::string name;
    std::vector<ReadRange> ranges;
};
SubscriptionLine parseSubscriptionLine(std::string_view line);
std::string formatSubscriptionLine(const Subscription& s);

// Writes all of `text` to the file; false on a short write or any error.
bool writeAll(int fd, std::string_view text);

// Fills the table from news.grp; a missing file leaves it empty.
void readSubscriptionFile();
// Replaces news.grp atomically through news.tmp; on any failure news.grp
// stays as it was and false comes back.
bool writeSubscriptionFile();
