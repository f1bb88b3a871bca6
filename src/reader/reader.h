// The reader's state: the subscriptions, their read ranges and header
// lists. The user-interface thread alone owns it; the loader and the
// signal thread post messages that this thread takes in its event loop.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.h"
#include "loader/loader.h"

struct Subscription {
    std::string name;
    std::vector<ReadRange> readRanges;
    ArticleList headers;
    bool loaded = false;
    // The first portions of the loader's list are in, the rest to come.
    bool growing = false;
    int groupCode = 0; // GROUP's reply when the list was built (411: not carried)
    // The last article GROUP named when the list was built or last grown:
    // what arrives later has higher numbers.
    ArticleNumber lastNumber = 0;
    // Built or grown over the user's connection since a group was last
    // entered: entering it needs no new ask.
    bool fresh = false;
};

struct SubscriptionTable {
    std::vector<Subscription> slots;
    // news.grp lines beyond the table's capacity, written back unchanged.
    std::vector<std::string> surplusLines;
    int count() const { return static_cast<int>(slots.size()); }
    Subscription& operator[](int slot) { return slots[static_cast<size_t>(slot)]; }
};

extern SubscriptionTable subscriptions;
extern int startInSubscriptions;
extern int skipNewGroupCheck;

// news.grp into the table (a group listed twice in news.grp is one group).
// False when news.grp is there but was refused (the message is printed):
// velk must not start then.
[[nodiscard]] bool loadSubscriptions();
// Writes news.grp now. A failure is remembered: the process then ends with
// status 1; saveProblem says it to the user.
bool saveSubscriptions();
bool subscriptionsSaveFailed();
std::string saveProblem();

// The slot of a subscribed group, -1 when none.
int findSubscription(std::string_view name);
// Appends a subscription: its slot, -1 when the table is full; a group
// subscribed already keeps its slot (`added` says which).
int subscribe(std::string name, bool* added = nullptr);
void unsubscribe(int slot);

void markRead(int slot, ArticleNumber n);
bool isRead(int slot, ArticleNumber n);

// Starts the loader on a copy of the table as it stands.
void startLoading();
// True when the slot's list is ready (loaded in the background, or built).
bool isLoaded(int slot);
// Runs the event loop until the slot's list is ready.
void waitLoaded(int slot);
// Runs the event loop until the slot's list is ready or has its first
// entries (the rest then comes while the list is shown).
void waitListed(int slot);
// Told on the user-interface thread when a slot's list grew, or was
// `replaced` (built afresh or reordered: positions in it no longer hold).
using ListWatcher = void (*)(int slot, bool replaced);
void watchLists(ListWatcher watcher);
// True when nothing is subscribed or the last slot's list is ready.
bool allGroupsLoaded();

// Rebuilds a group's list over the foreground connection, read articles
// included and marked; prints the GROUP status line when asked to.
void buildHeaderList(int slot, bool printStatus = true);

// Entering a group: asks the server for the articles past the list's
// last number and appends them, so that what arrived meanwhile shows; a
// list built over the user's connection since a group was last entered,
// or one the caller knows has just come in (`ask` false), is taken as it is.
void enterGroup(int slot, bool ask = true);
// The same ask for a group that is only looked at (is there anything to
// read in it now?).
void refreshGroup(int slot);

// After an article was read in `group`: marks it read in the other
// subscribed groups its Xref value ("server group:number ...") names. An
// Xref that does not give `number` for `group` is another server's
// numbering and is ignored.
void markCrosspostsRead(std::string_view xref, std::string_view group, ArticleNumber number);
// The same for articles marked read together (a thread, the articles
// above the cursor): each other group's list is passed over once. An
// article without an Xref (a list built without the overview) is marked
// in its own group alone.
struct ReadArticle {
    std::string_view xref;
    ArticleNumber number;
};
void markCrosspostsRead(std::string_view group, std::span<const ReadArticle> articles);

// Reads news.score into the reader's rules, which every list gets as it
// arrives: an article scored below zero is marked read and taken out of
// the list, one above zero is highlighted. The text says what was wrong
// with the file, a line for each malformed line ("" when nothing was).
std::string loadScoreRules();
// What the first reading of the file reported, once: the screen shows it.
std::string takeScoreReport();
// Appends a rule to news.score (the only way velk changes it) for the
// slot's group or all groups, then applies the file again to every list
// loaded; false when the file could not be written.
bool addScoreRule(int slot, bool allGroups, long score, ScoreHeader header,
                  std::string_view literal);

// Ending the process goes through the app: the one way out.
using ExitRoutine = void (*)(int status, const std::string& message, bool save);
void setExitRoutine(ExitRoutine routine);
[[noreturn]] void endProcess(int status, const std::string& message, bool save);
// From any thread: the user-interface thread ends the process when it next
// waits (at once when it is this thread).
void requestExit(int status, const std::string& message);

// A line printed after the message should the process end meanwhile (the
// file that holds the user's text while it is being edited or posted);
// empty: none. Safe from any thread.
void setExitNote(std::string_view note);
std::string exitNote();

// Takes the posted messages; called by the event loop. While an exchange
// is under way (`idle` false) only exit requests are acted on.
void takeMessages(bool idle);
int messageDescriptor();
