// Lists that grow while velk runs: the articles that arrived after a list
// was built are asked for when its group is entered again.
#include <algorithm>

#include "reader/private.h"

namespace {

ArticleNumber lastNamed(const GroupLoad& load) {
    std::optional<GroupReply> reply = parseGroupReply(load.statusLine);
    return reply ? reply->last : 0;
}

} // namespace

void takeLoad(Subscription& s, GroupLoad&& load) {
    s.headers = std::move(load.articles);
    for (size_t i = 0; i < s.headers.size(); ++i)
        if (!s.headers[i].read) s.headers[i].read = isRead(s.readRanges, s.headers[i].number);
    s.groupCode = load.code;
    s.lastNumber = lastNamed(load);
    s.loaded = true;
}

void refreshGroup(int slot) {
    Subscription& s = subscriptions[slot];
    if (!s.loaded || s.fresh) return;
    GroupLoad load;
    {
        std::lock_guard<std::mutex> g(connectionLock);
        load = loadGroup(foregroundConnection, {s.name, s.readRanges, true, s.lastNumber});
    }
    // A reply cut short would leave a hole that the next ask skips: the
    // list stays as it was and the next entry asks again.
    if (foregroundConnection.error != NetError::none || load.code != 211) return;
    // Numbers missing between new articles are not taken as gone: an
    // article may still be on its way into the server's overview.
    // What was found is what entering the group next would ask for; when
    // nothing was, the next look asks again.
    s.fresh = !load.articles.empty();
    scoreList(s.name, load.articles, s.readRanges);
    s.headers.append(load.articles);
    s.lastNumber = std::max(s.lastNumber, lastNamed(load));
    s.groupCode = load.code;
}

void enterGroup(int slot, bool ask) {
    if (ask) refreshGroup(slot);
    for (Subscription& s : subscriptions.slots)
        s.fresh = false;
}
