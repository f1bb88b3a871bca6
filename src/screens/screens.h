// The full-screen parts of the reader.
#pragma once

#include <span>
#include <string>

#include "nntp/nntp.h"

// The main screen; returns when the user quits or no group has entries.
void runHeadersScreen();

// Results of the article viewer.
// viewerUnavailable: nothing was shown (the user gave the exchange up, the
// connection failed or the server refused the group);
// viewerNextUnread: on to the next unread article, in this group or the next.
enum ViewerResult {
    viewerBack = 0,
    viewerNext = 1,
    viewerPrevious = -1,
    viewerDelete = 2,
    viewerUnavailable = 3,
    viewerNextUnread = 4
};

// Shows one article of a group and runs its keys; `ahead` (0: none) is
// the article likely to be asked for next, fetched while this one is read.
int viewArticle(const std::string& group, ArticleNumber number, ArticleNumber ahead = 0);

// The group the keep-alive selects: the first subscription, none when
// the table is empty.
std::string firstGroup();

// The subscriptions screen: a slot to show, -1 back, -100 call again, 0
// after the last subscription was deleted.
int runSubscriptionsScreen(const std::string& title);

// Offers the groups created since the last check (all groups on first use)
// and subscribes the marked ones; before the loader starts.
void checkNewGroups();

// Offers every group the server carries, from news.all when it is whole,
// else by LIST (which rewrites news.all), and subscribes the marked ones;
// with loadHeaders their header lists are built at once.
void loadAllGroups(bool loadHeaders);

// The list on which groups of the catalogue are marked for subscription.
void runGroupMarkingList(const std::string& title);

// Screens that change the subscriptions refuse while the loader works:
// shows why, waits for a key and returns true; the caller redraws.
bool refuseWhileLoading();

// A help screen's line and the character key that also does it ("" none).
struct HelpLine {
    const char* text;
    const char* alternate;
};
enum class HelpScreen { headers, viewer, subscriptions, groupMarking };
std::span<const HelpLine> helpLines(HelpScreen screen);

// The row of "Press any Key to return.": row 20, or below a longer help.
int helpReturnRow(size_t lineCount);
