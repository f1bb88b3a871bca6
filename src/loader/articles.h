// The article model: what a group's list holds of each article. What the
// screens show is drawn from it, never stored in it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nntp/nntp.h"

// One article of a list: 24 bytes, its texts in the list's text area.
struct HeaderEntry {
    ArticleNumber number = 0;
    std::uint32_t subject = 0; // the subject as the server sent it
    std::uint32_t decoded = 0; // its decoded form (the same text when plain)
    std::uint16_t subjectLength = 0;
    std::uint16_t decodedLength = 0;
    bool read = false;
};

// A group's articles in one vector of compact entries and one text area:
// a list node and a string per entry would more than double the memory.
class ArticleList {
  public:
    // The subject is decoded once here (encoded words, 8-bit charsets), so
    // that sorting, searching and drawing never decode again.
    void add(ArticleNumber number, std::string_view subject, bool read);
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    HeaderEntry& operator[](size_t i) { return entries_[i]; }
    const HeaderEntry& operator[](size_t i) const { return entries_[i]; }
    std::string_view subject(const HeaderEntry& e) const {
        return std::string_view(text_).substr(e.subject, e.subjectLength);
    }
    std::string_view decodedSubject(const HeaderEntry& e) const {
        return std::string_view(text_).substr(e.decoded, e.decodedLength);
    }
    // Keeps the entries whose numbers ascend, each number once.
    void sortByNumber();
    // Reorders the entries (stable); their texts stay where they are.
    template <typename Less> void sortBy(Less less) {
        std::stable_sort(entries_.begin(), entries_.end(), less);
    }
    void erase(size_t i) { entries_.erase(entries_.begin() + static_cast<long>(i)); }
    void reverse();
    void clear();
    // Gives back what growing left unused.
    void shrink();

  private:
    std::string text_;
    std::vector<HeaderEntry> entries_;
};
