#include "loader/articles.h"

#include <algorithm>
#include <limits>

#include "mime/mime.h"

namespace {

constexpr size_t maxSubject = std::numeric_limits<std::uint16_t>::max();

// Never a character cut in half: a cut subject stays valid UTF-8.
std::string_view cutAt(std::string_view text, size_t bytes) {
    if (text.size() <= bytes) return text;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

void ArticleList::add(ArticleNumber number, std::string_view subject, bool read) {
    subject = cutAt(subject, maxSubject);
    HeaderEntry e;
    e.number = number;
    e.read = read;
    e.subject = e.decoded = static_cast<std::uint32_t>(text_.size());
    e.subjectLength = e.decodedLength = static_cast<std::uint16_t>(subject.size());
    text_.append(subject);
    if (!isPlainAscii(subject) && needsDecoding(subject)) {
        std::string text = decodeHeader(subject);
        std::string_view decoded = cutAt(text, maxSubject);
        if (decoded != subject) {
            e.decoded = static_cast<std::uint32_t>(text_.size());
            e.decodedLength = static_cast<std::uint16_t>(decoded.size());
            text_.append(decoded);
        }
    }
    entries_.push_back(e);
}

void ArticleList::sortByNumber() {
    auto byNumber = [](const HeaderEntry& a, const HeaderEntry& b) { return a.number < b.number; };
    auto notAscending = [](const HeaderEntry& a, const HeaderEntry& b) {
        return a.number >= b.number;
    };
    if (std::adjacent_find(entries_.begin(), entries_.end(), notAscending) == entries_.end())
        return;
    std::stable_sort(entries_.begin(), entries_.end(), byNumber);
    auto same = [](const HeaderEntry& a, const HeaderEntry& b) { return a.number == b.number; };
    entries_.erase(std::unique(entries_.begin(), entries_.end(), same), entries_.end());
}

void ArticleList::reverse() {
    std::reverse(entries_.begin(), entries_.end());
}

void ArticleList::clear() {
    entries_.clear();
    text_.clear();
}

void ArticleList::shrink() {
    entries_.shrink_to_fit();
    text_.shrink_to_fit();
}
