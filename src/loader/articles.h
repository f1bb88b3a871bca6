// The article model: what a group's list holds of each article. What the
// screens show is drawn from it, never stored in it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "nntp/nntp.h"

// A piece of the list's text area: 32-bit offsets keep an entry small, and
// no header text a screen shows needs more than 64 kB.
struct TextSpan {
    std::uint32_t at = 0;
    std::uint16_t length = 0;
};

// One article of a list: its texts in the list's text area, what is no
// text kept in the narrowest type that holds it.
struct HeaderEntry {
    ArticleNumber number = 0;
    std::int64_t date = 0; // seconds since 1970 (UTC), 0 when unknown
    TextSpan subject;      // the subject as the server sent it
    TextSpan decoded;      // its decoded form (the same text when plain)
    TextSpan from;         // the From header as sent
    TextSpan author;       // the name to show: decoded, the address when no name
    TextSpan messageId;
    TextSpan references; // the chain as sent, oldest first
    std::uint32_t lines = 0;
    std::uint32_t bytes = 0;
    bool read = false;
    bool highlighted = false; // its score is above zero
    // The Xref of a crosspost, stored right after the References text: a
    // span of its own would make every entry 8 bytes larger, for the few
    // articles posted to several groups.
    std::uint16_t xrefLength = 0;
};

// One line of a group's overview, its fields as the server sent them.
struct Overview {
    ArticleNumber number = 0;
    std::string_view subject = {}, from = {}, date = {}, messageId = {}, references = {}, xref = {};
    std::uint32_t bytes = 0, lines = 0;
};

// A group's articles in one vector of compact entries and one text area:
// a list node and a string per entry would more than double the memory.
class ArticleList {
  public:
    // The subject is decoded once here (encoded words, 8-bit charsets), so
    // that sorting, searching and drawing never decode again.
    void add(ArticleNumber number, std::string_view subject, bool read);
    // The same from an overview line: the author's name decoded the same
    // way, the date parsed once.
    void add(const Overview& o, bool read);
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    HeaderEntry& operator[](size_t i) { return entries_[i]; }
    const HeaderEntry& operator[](size_t i) const { return entries_[i]; }
    std::string_view subject(const HeaderEntry& e) const { return text(e.subject); }
    std::string_view decodedSubject(const HeaderEntry& e) const { return text(e.decoded); }
    std::string_view from(const HeaderEntry& e) const { return text(e.from); }
    std::string_view author(const HeaderEntry& e) const { return text(e.author); }
    std::string_view messageId(const HeaderEntry& e) const { return text(e.messageId); }
    std::string_view references(const HeaderEntry& e) const { return text(e.references); }
    // "server group:number ..." of an article the overview names in more
    // than one group; empty for the others and for lists without Xref.
    std::string_view xref(const HeaderEntry& e) const {
        return text({e.references.at + e.references.length, e.xrefLength});
    }
    std::time_t date(const HeaderEntry& e) const { return static_cast<std::time_t>(e.date); }
    std::uint32_t lines(const HeaderEntry& e) const { return e.lines; }
    std::uint32_t bytes(const HeaderEntry& e) const { return e.bytes; }
    // Keeps the entries whose numbers ascend, each number once; true when
    // that moved or dropped any.
    bool sortByNumber();
    // Reorders the entries (stable); their texts stay where they are.
    template <typename Less> void sortBy(Less less) {
        std::stable_sort(entries_.begin(), entries_.end(), less);
    }
    // Adds the entries of another list after these, their texts with them.
    void append(const ArticleList& more);
    // The entries in the order of the positions given (each one once).
    void reorder(const std::vector<std::uint32_t>& order);
    void erase(size_t i) { entries_.erase(entries_.begin() + static_cast<long>(i)); }
    // Takes out every entry the predicate holds for, in one pass.
    template <typename Pred> void eraseIf(Pred pred) { std::erase_if(entries_, pred); }
    void reverse();
    void clear();
    // Gives back what growing left unused.
    void shrink();

  private:
    std::string_view text(TextSpan s) const {
        return std::string_view(text_).substr(s.at, s.length);
    }
    TextSpan store(std::string_view text);
    // The raw text and its decoded form, stored once when they are equal.
    void storeDecoded(std::string_view raw, TextSpan& rawSpan, TextSpan& decodedSpan);
    std::string text_;
    std::vector<HeaderEntry> entries_;
};

// The author of a From header: the display name (quotes and comments
// removed, encoded words decoded), or the bare address when there is none.
std::string authorName(std::string_view from);

// A Date header (RFC 5322, with the obsolete forms news still carries:
// two-digit years, zone names, no weekday) as seconds since 1970 UTC; 0
// when it is no date.
std::int64_t parseNewsDate(std::string_view date);
