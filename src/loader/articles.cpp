#include "loader/articles.h"

#include <algorithm>
#include <limits>

#include "mime/mime.h"

namespace {

constexpr size_t maxText = std::numeric_limits<std::uint16_t>::max();

// Never a character cut in half: a cut subject stays valid UTF-8.
std::string_view cutAt(std::string_view text, size_t bytes) {
    if (text.size() <= bytes) return text;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// A chain too long for its entry keeps its newest Message-IDs: the last
// one names the parent, which threading needs most.
std::string_view newestIds(std::string_view references) {
    if (references.size() <= maxText) return references;
    std::string_view tail = references.substr(references.size() - maxText);
    size_t start = tail.find('<');
    return start == std::string_view::npos ? std::string_view() : tail.substr(start);
}

// Group names hold no colon: a second one names a second group.
bool namesSeveralGroups(std::string_view xref) {
    size_t colon = xref.find(':');
    return colon != std::string_view::npos && xref.find(':', colon + 1) != std::string_view::npos;
}

} // namespace

TextSpan ArticleList::store(std::string_view text) {
    text = cutAt(text, maxText);
    TextSpan s{static_cast<std::uint32_t>(text_.size()), static_cast<std::uint16_t>(text.size())};
    text_.append(text);
    return s;
}

void ArticleList::storeDecoded(std::string_view raw, TextSpan& rawSpan, TextSpan& decodedSpan) {
    rawSpan = decodedSpan = store(raw);
    if (isPlainAscii(raw) || !needsDecoding(raw)) return;
    std::string decoded = decodeHeader(text(rawSpan));
    if (decoded != text(rawSpan)) decodedSpan = store(decoded);
}

void ArticleList::add(ArticleNumber number, std::string_view subject, bool read) {
    HeaderEntry e;
    e.number = number;
    e.read = read;
    storeDecoded(subject, e.subject, e.decoded);
    entries_.push_back(e);
}

void ArticleList::add(const Overview& o, bool read) {
    HeaderEntry e;
    e.number = o.number;
    e.read = read;
    e.date = parseNewsDate(o.date);
    e.lines = o.lines;
    e.bytes = o.bytes;
    storeDecoded(o.subject, e.subject, e.decoded);
    e.from = store(o.from);
    std::string name = authorName(text(e.from));
    e.author = name == text(e.from) ? e.from : store(name);
    e.messageId = store(o.messageId);
    e.references = store(newestIds(o.references));
    if (namesSeveralGroups(o.xref)) e.xrefLength = store(o.xref).length;
    entries_.push_back(e);
}

bool ArticleList::sortByNumber() {
    auto byNumber = [](const HeaderEntry& a, const HeaderEntry& b) { return a.number < b.number; };
    auto notAscending = [](const HeaderEntry& a, const HeaderEntry& b) {
        return a.number >= b.number;
    };
    if (std::adjacent_find(entries_.begin(), entries_.end(), notAscending) == entries_.end())
        return false;
    std::stable_sort(entries_.begin(), entries_.end(), byNumber);
    auto same = [](const HeaderEntry& a, const HeaderEntry& b) { return a.number == b.number; };
    entries_.erase(std::unique(entries_.begin(), entries_.end(), same), entries_.end());
    return true;
}

void ArticleList::append(const ArticleList& more) {
    auto base = static_cast<std::uint32_t>(text_.size());
    text_ += more.text_;
    for (HeaderEntry e : more.entries_) {
        for (TextSpan* span :
             {&e.subject, &e.decoded, &e.from, &e.author, &e.messageId, &e.references})
            span->at += base;
        entries_.push_back(e);
    }
}

void ArticleList::reorder(const std::vector<std::uint32_t>& order) {
    std::vector<HeaderEntry> moved;
    moved.reserve(entries_.size());
    for (std::uint32_t i : order)
        moved.push_back(entries_[i]);
    entries_ = std::move(moved);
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
