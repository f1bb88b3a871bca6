// Discussions: the articles of a group ordered as threads, each reply
// under the article it answers, and the tree drawn in front of a subject.
// Works on plain views of the entries, so that it knows no list type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nntp/nntp.h"

// What threading needs of one article.
struct ThreadArticle {
    ArticleNumber number = 0;
    std::string_view messageId;
    std::string_view references; // the chain as sent, oldest first
    std::string_view subject;    // decoded
};

// One row of the thread view: the article (its index in the input), how
// deep it sits, the row of its parent and whether it is its parent's last
// reply, which the tree needs to draw its lines.
struct ThreadRow {
    std::uint32_t article = 0;
    std::uint32_t parentRow = 0; // noParent for a thread's root
    std::uint32_t depth = 0;
    bool lastChild = true;
};
constexpr std::uint32_t noParent = 0xFFFFFFFFu;

// Every article exactly once, threads in the order of their roots' numbers
// and replies under their parents by number. An article's parent is the
// newest article of its References present in the input; an article whose
// parents are all absent joins the thread of the same subject ("Re:" and
// its variants aside) unless `joinBySubject` is false. Duplicate
// Message-IDs and reference cycles neither loop nor lose an article.
std::vector<ThreadRow> buildThreads(const std::vector<ThreadArticle>& articles,
                                    bool joinBySubject = true);

// The subject without its reply prefixes ("Re:", "RE:", "Re[2]:", "Re^2:",
// "Aw:", repeated) and the blanks around them.
std::string_view threadSubject(std::string_view subject);

// The tree in front of a row's subject, each level two columns wide: "├─"
// for a reply with more after it, "└─" for the last one, "│ " where an
// ancestor's replies go on below; "+-", "\-" and "| " without UTF-8. At most
// `maxLevels` levels are drawn, the deepest ones.
std::string treePrefix(const std::vector<ThreadRow>& rows, size_t row, bool utf8,
                       size_t maxLevels = 32);

// The rows that start a thread and the row after a thread's last.
inline bool startsThread(const ThreadRow& r) {
    return r.depth == 0;
}
size_t threadEnd(const std::vector<ThreadRow>& rows, size_t row);
// The first row of the thread that holds `row`.
size_t threadStart(const std::vector<ThreadRow>& rows, size_t row);
