// Crossposts: an article read in one group is read in every subscribed
// group it was posted to, by the numbers the server's Xref gives it there.
#include <utility>
#include <vector>

#include "reader/reader.h"

namespace {

struct Crosspost {
    std::string_view group;
    ArticleNumber number;
};

// "group:number" tokens after the first, which names the server. A token
// of another form is skipped: it names nothing velk could mark.
std::vector<Crosspost> crossposts(std::string_view xref) {
    std::vector<Crosspost> out;
    bool server = true;
    size_t at = xref.find_first_not_of(" \t");
    while (at != std::string_view::npos) {
        size_t end = xref.find_first_of(" \t", at);
        std::string_view token = xref.substr(at, end == std::string_view::npos ? end : end - at);
        at = xref.find_first_not_of(" \t", end == std::string_view::npos ? xref.size() : end);
        if (std::exchange(server, false)) continue;
        size_t colon = token.rfind(':');
        ArticleNumber n;
        if (colon == 0 || colon == std::string_view::npos ||
            !parseArticleNumber(token.substr(colon + 1), n))
            continue;
        out.push_back({token.substr(0, colon), n});
    }
    return out;
}

void markEntryRead(ArticleList& list, ArticleNumber n) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].number == n) list[i].read = true;
}

} // namespace

void markCrosspostsRead(std::string_view xref, std::string_view group, ArticleNumber number) {
    std::vector<Crosspost> posts = crossposts(xref);
    bool ours = false;
    for (const Crosspost& p : posts)
        ours = ours || (p.group == group && p.number == number);
    if (!ours) return;
    for (const Crosspost& p : posts) {
        int slot = p.group == group ? -1 : findSubscription(p.group);
        if (slot < 0) continue;
        markRead(slot, p.number);
        markEntryRead(subscriptions[slot].headers, p.number);
    }
}
