// What the reader's files share.
#pragma once

#include "reader/reader.h"

// Puts a built list, its score rules applied, into its slot. Marks made
// while it was being built (a crosspost read in another group) hold for
// its entries.
void takeLoad(Subscription& s, GroupLoad&& load);

// The score rules applied to a list of the group: what scores below zero
// is marked read in the ranges and taken out, what scores above zero is
// highlighted.
void scoreList(std::string_view group, ArticleList& list, std::vector<ReadRange>& readRanges);
