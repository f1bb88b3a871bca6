/*
 * Holds the reader's shared globals and answers whether the last subscribed slot is loaded.
 */
#include "app/state.h"

SubscriptionTable subscriptions;
std::atomic<bool> loaderRunning{true};
int startInSubscriptions = 0;
int skipNewGroupCheck = 0;
std::mutex readRangesLock;

bool allGroupsLoaded() {
    int n = subscriptions.count.load();
    // The count test comes first, since an empty table would give index -1.
    return n < 1 || subscriptions.loadedEvents[n - 1].poll();
}
