// The subscription table and news.grp.
#include <algorithm>

#include "console/console.h"
#include "reader/private.h"

SubscriptionTable subscriptions;
int startInSubscriptions = 0;
int skipNewGroupCheck = 0;

namespace {

bool saveFailed = false;

std::string fileText() {
    std::string text;
    for (const Subscription& s : subscriptions.slots) {
        text += formatSubscriptionLine(s.name, s.readRanges);
        text += '\n';
    }
    for (const std::string& line : subscriptions.surplusLines)
        text += line + '\n';
    return text;
}

} // namespace

bool loadSubscriptions() {
    SubscriptionFile file = readSubscriptionFile();
    if (file.refused) return false;
    for (SubscriptionLine& line : file.groups) {
        Subscription s;
        s.name = std::move(line.name);
        s.readRanges = std::move(line.ranges);
        subscriptions.slots.push_back(std::move(s));
    }
    subscriptions.surplusLines = std::move(file.surplusLines);
    return true;
}

bool saveSubscriptions() {
    if (replaceSubscriptionFile(fileText())) return true;
    saveFailed = true;
    return false;
}

bool subscriptionsSaveFailed() {
    return saveFailed;
}

std::string saveProblem() {
    return "velk could not write " + etcPath("news.grp") +
           ": the read marks of this session are not saved.\n";
}

int findSubscription(std::string_view name) {
    for (int slot = 0; slot < subscriptions.count(); ++slot)
        if (subscriptions[slot].name == name) return slot;
    return -1;
}

int subscribe(std::string name, bool* added) {
    if (added) *added = false;
    int slot = findSubscription(name);
    if (slot >= 0) return slot;
    if (subscriptions.count() >= maxSubscriptions) return -1;
    Subscription s;
    s.name = std::move(name);
    subscriptions.slots.push_back(std::move(s));
    if (added) *added = true;
    return subscriptions.count() - 1;
}

void unsubscribe(int slot) {
    subscriptions.slots.erase(subscriptions.slots.begin() + slot);
}

void markRead(int slot, ArticleNumber n) {
    markRead(subscriptions[slot].readRanges, n);
}

bool isRead(int slot, ArticleNumber n) {
    return isRead(subscriptions[slot].readRanges, n);
}

void buildHeaderList(int slot, bool printStatus) {
    Subscription& s = subscriptions[slot];
    s.headers.clear();
    GroupLoad load;
    {
        std::lock_guard<std::mutex> g(connectionLock);
        load = loadGroup(foregroundConnection, {s.name, s.readRanges, false});
    }
    if (printStatus && !load.statusLine.empty()) print(load.statusLine + "\n");
    scoreList(s.name, load.articles, s.readRanges);
    takeLoad(s, std::move(load));
    s.fresh = true;
    s.growing = false;
}
