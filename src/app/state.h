// The reader's shared state: the subscription table, its events and flags.
#pragma once

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "app/event.h"

constexpr int maxSubscriptions = 4000;
constexpr char readMark = '\xFE';

struct ReadRange {
    long low;
    long high;
    bool operator==(const ReadRange&) const = default;
};

// One article of a group's list: its number, a separator (blank, or readMark
// once read) and the subject, at most 79 bytes. `source` is set only in a
// same-subject list and points at the full list's entry it copies.
struct HeaderEntry {
    std::string text;
    HeaderEntry* source = nullptr;
};
using HeaderList = std::list<HeaderEntry>;

struct Subscription {
    std::string name;
    std::vector<ReadRange> readRanges;
    HeaderList headers;
};

// Slots never move in memory: the loader reads names while the user reads.
// Events stay with their slot numbers when subscriptions move down.
struct SubscriptionTable {
    std::vector<Subscription> slots = std::vector<Subscription>(maxSubscriptions);
    Event loadedEvents[maxSubscriptions];
    std::atomic<int> count{0};
    // news.grp lines beyond the table's capacity, written back unchanged.
    std::vector<std::string> surplusLines;
};

extern SubscriptionTable subscriptions;
extern std::atomic<bool> loaderRunning;
extern int startInSubscriptions;
extern int skipNewGroupCheck;

// Read ranges are changed by both threads and written to news.grp by either
// when the process ends; this lock keeps those apart.
extern std::mutex readRangesLock;

// True when nothing is subscribed or the last slot's list is ready.
bool allGroupsLoaded();
