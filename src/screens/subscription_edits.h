// Changes to the subscription table made from the subscriptions screen.
#pragma once

#include "screens/group_list.h"

// The key loop goes on.
constexpr int stayOnScreen = -1000;
constexpr int callAgain = -100;

// The group name cut or padded to 50 columns, then "Being loaded", or
// "Loaded      " and the number of subject lines.
std::string subscriptionLine(int slot);

// F2: a group by name, checked with GROUP and loaded at once.
void addGroup(GroupList& list);
// F7: stayOnScreen, or 0 once the table is empty (news.tim is removed).
int deleteMarked(GroupList& list);
// F8: the all-groups flow; callAgain, or stayOnScreen when refused.
int offerAllGroups(GroupList& list);
