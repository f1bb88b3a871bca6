// Threads from References: a parent per article, subjects joining the
// orphans, then the rows in tree order. Linear in the articles and their
// chains (one hash lookup per Message-ID), apart from sorting siblings.
#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "threads/threads.h"

namespace {

using Index = std::uint32_t;
constexpr Index none = noParent;

struct CaseHash {
    size_t operator()(std::string_view s) const {
        size_t h = 14695981039346656037ull;
        for (char c : s)
            h = (h ^ static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)))) *
                1099511628211ull;
        return h;
    }
};

struct CaseEqual {
    bool operator()(std::string_view a, std::string_view b) const {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) !=
                std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }
};

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

class Builder {
  public:
    explicit Builder(const std::vector<ThreadArticle>& articles)
        : a_(articles), parent_(articles.size(), none) {}

    std::vector<ThreadRow> build(bool bySubject) {
        indexIds();
        findParents();
        breakCycles();
        if (bySubject) joinBySubject();
        return rows();
    }

  private:
    bool before(Index x, Index y) const {
        return a_[x].number != a_[y].number ? a_[x].number < a_[y].number : x < y;
    }

    // The first article with an ID keeps it: a duplicate is threaded by its
    // own References but is nobody's parent.
    void indexIds() {
        ids_.reserve(a_.size());
        for (Index i = 0; i < a_.size(); ++i) {
            std::string_view id = trimmed(a_[i].messageId);
            if (!id.empty()) ids_.try_emplace(id, i);
        }
    }

    // The newest ID of the chain that is in the group: with the direct
    // parent gone, the reply joins its nearest ancestor still there. IDs are
    // taken between '<' and '>', so chains without blanks between them count.
    Index presentAncestor(Index i) const {
        std::string_view refs = a_[i].references;
        size_t end = refs.rfind('>');
        while (end != std::string_view::npos) {
            size_t start = refs.rfind('<', end);
            if (start == std::string_view::npos) break;
            auto it = ids_.find(refs.substr(start, end - start + 1));
            if (it != ids_.end() && it->second != i) return it->second;
            if (start == 0) break;
            end = refs.rfind('>', start - 1);
        }
        return none;
    }

    void findParents() {
        if (ids_.empty()) return;
        for (Index i = 0; i < a_.size(); ++i)
            parent_[i] = presentAncestor(i);
    }

    // References that run in a circle (forged or broken headers) would make
    // a thread without a root: the circle is cut above its lowest number.
    void breakCycles() {
        std::vector<std::uint8_t> state(a_.size(), 0); // 0 new, 1 on the path, 2 done
        std::vector<Index> path;
        for (Index i = 0; i < a_.size(); ++i) {
            path.clear();
            Index at = i;
            while (at != none && state[at] == 0) {
                state[at] = 1;
                path.push_back(at);
                at = parent_[at];
            }
            if (at != none && state[at] == 1) {
                auto from = std::find(path.begin(), path.end(), at);
                Index lowest = *std::min_element(from, path.end(),
                                                 [this](Index x, Index y) { return before(x, y); });
                parent_[lowest] = none;
            }
            for (Index p : path)
                state[p] = 2;
        }
    }

    bool isReply(Index i) const {
        std::string_view subject = trimmed(a_[i].subject);
        return !trimmed(a_[i].references).empty() || threadSubject(subject) != subject;
    }

    // An article whose parents are all absent (or that has only a "Re:"
    // to go by) joins the thread of its subject: under the first article
    // that starts that subject, else under the first such reply.
    void joinBySubject() {
        std::vector<Index> roots;
        for (Index i = 0; i < a_.size(); ++i)
            if (parent_[i] == none) roots.push_back(i);
        std::sort(roots.begin(), roots.end(), [this](Index x, Index y) { return before(x, y); });
        std::unordered_map<std::string_view, Index, CaseHash, CaseEqual> anchors;
        anchors.reserve(roots.size());
        for (Index r : roots) {
            std::string_view key = threadSubject(a_[r].subject);
            if (!key.empty() && !isReply(r)) anchors.try_emplace(key, r);
        }
        for (Index r : roots) {
            std::string_view key = threadSubject(a_[r].subject);
            if (key.empty() || !isReply(r)) continue;
            auto [it, added] = anchors.try_emplace(key, r);
            if (!added) parent_[r] = it->second;
        }
    }

    std::vector<ThreadRow> rows() const {
        size_t n = a_.size();
        // The replies of each article in one array, by number.
        std::vector<Index> first(n + 1, 0), replies(n), roots;
        for (Index i = 0; i < n; ++i)
            if (parent_[i] != none) ++first[parent_[i] + 1];
        for (size_t i = 0; i < n; ++i)
            first[i + 1] += first[i];
        std::vector<Index> fill(first.begin(), first.end() - 1);
        for (Index i = 0; i < n; ++i) {
            if (parent_[i] == none)
                roots.push_back(i);
            else
                replies[fill[parent_[i]]++] = i;
        }
        auto byNumber = [this](Index x, Index y) { return before(x, y); };
        std::sort(roots.begin(), roots.end(), byNumber);
        for (size_t i = 0; i < n; ++i)
            std::sort(replies.begin() + first[i], replies.begin() + first[i + 1], byNumber);

        std::vector<ThreadRow> out;
        out.reserve(n);
        std::vector<ThreadRow> stack;
        for (Index root : roots) {
            stack.push_back({root, noParent, 0, true});
            while (!stack.empty()) {
                ThreadRow row = stack.back();
                stack.pop_back();
                auto at = static_cast<std::uint32_t>(out.size());
                out.push_back(row);
                Index a = row.article;
                for (Index k = first[a + 1]; k > first[a]; --k)
                    stack.push_back({replies[k - 1], at, row.depth + 1, k == first[a + 1]});
            }
        }
        return out;
    }

    const std::vector<ThreadArticle>& a_;
    std::vector<Index> parent_;
    std::unordered_map<std::string_view, Index> ids_;
};

} // namespace

std::vector<ThreadRow> buildThreads(const std::vector<ThreadArticle>& articles,
                                    bool joinBySubject) {
    return Builder(articles).build(joinBySubject);
}
