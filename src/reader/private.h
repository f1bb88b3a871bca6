// What the reader's files share.
#pragma once

#include "reader/reader.h"

// Puts a built list into its slot. Marks made while it was being built (a
// crosspost read in another group) hold for its entries.
void takeLoad(Subscription& s, GroupLoad&& load);
