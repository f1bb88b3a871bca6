// Crossposts: an article read in one group is read in every subscribed
// group it was posted to, by the numbers the server's Xref gives it there.
#include <algorithm>
#include <map>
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

// The entries of a slot's list with the numbers given, in one pass.
void markEntriesRead(ArticleList& list, std::vector<ArticleNumber>& numbers) {
    std::sort(numbers.begin(), numbers.end());
    for (size_t i = 0; i < list.size(); ++i)
        if (std::binary_search(numbers.begin(), numbers.end(), list[i].number)) list[i].read = true;
}

// The other subscribed groups an article read in `group` is in, by their
// numbers there, gathered per slot; nothing when the Xref does not give
// `number` for `group`.
void gather(const ReadArticle& article, std::string_view group,
            std::map<int, std::vector<ArticleNumber>>& marks) {
    std::vector<Crosspost> posts = crossposts(article.xref);
    bool ours = false;
    for (const Crosspost& p : posts)
        ours = ours || (p.group == group && p.number == article.number);
    if (!ours) return;
    for (const Crosspost& p : posts) {
        int slot = p.group == group ? -1 : findSubscription(p.group);
        if (slot >= 0) marks[slot].push_back(p.number);
    }
}

} // namespace

void markCrosspostsRead(std::string_view group, std::span<const ReadArticle> articles) {
    std::map<int, std::vector<ArticleNumber>> marks;
    for (const ReadArticle& a : articles)
        if (!a.xref.empty()) gather(a, group, marks);
    for (auto& [slot, numbers] : marks) {
        for (ArticleNumber n : numbers)
            markRead(slot, n);
        markEntriesRead(subscriptions[slot].headers, numbers);
    }
}

void markCrosspostsRead(std::string_view xref, std::string_view group, ArticleNumber number) {
    ReadArticle article{xref, number};
    markCrosspostsRead(group, std::span<const ReadArticle>(&article, 1));
}
