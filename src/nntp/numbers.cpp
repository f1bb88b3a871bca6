// Article numbers, parsed strictly: a malformed or overflowing number is an
// error, never another number.
#include <charconv>

#include "nntp/nntp.h"

bool parseArticleNumber(std::string_view digits, ArticleNumber& n) {
    if (digits.empty()) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return ec == std::errc() && end == digits.data() + digits.size();
}

std::optional<GroupReply> parseGroupReply(std::string_view line) {
    auto word = [&line]() {
        size_t from = line.find_first_not_of(' ');
        if (from == std::string_view::npos) return std::string_view();
        line.remove_prefix(from);
        size_t to = line.find(' ');
        std::string_view w = line.substr(0, to);
        line.remove_prefix(to == std::string_view::npos ? line.size() : to);
        return w;
    };
    if (word() != "211") return std::nullopt;
    GroupReply r;
    if (!parseArticleNumber(word(), r.count) || !parseArticleNumber(word(), r.first) ||
        !parseArticleNumber(word(), r.last))
        return std::nullopt;
    r.name = std::string(word());
    return r;
}
