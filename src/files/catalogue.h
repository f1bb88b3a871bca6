// The group catalogue: the groups offered for subscription, the time of the
// last new-group check (news.tim) and the cached list of all groups
// (news.all).
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Connection;

constexpr int catalogueCapacity = 16000;
// LIST and news.all fill one row less than the catalogue holds.
constexpr int listedRowsLimit = catalogueCapacity - 1;
constexpr char markedColumn = '>';

// Rows kept in one block of text: a catalogue of all groups holds thousands
// of short names, which one allocation each would more than double.
class CatalogueRows {
  public:
    CatalogueRows() = default;
    CatalogueRows(std::initializer_list<std::string_view> rows);
    int count() const { return static_cast<int>(spans_.size()); }
    bool empty() const { return spans_.empty(); }
    std::string_view operator[](int i) const;
    void setFirst(int i, char c);
    void add(std::string_view row);
    void replace(int i, std::string_view row);
    void erase(int i);
    void reserve(size_t rows, size_t bytes);
    // Empties the rows and gives their memory back.
    void release();
    bool operator==(const CatalogueRows& other) const;

  private:
    struct Span {
        std::uint32_t start, length;
    };
    std::string text_;
    std::vector<Span> spans_;
};

struct GroupCatalogue {
    // A blank (the mark column, '>' while marked on the marking list) and a
    // group name. While the subscriptions screen is shown: the display lines
    // of the subscriptions.
    CatalogueRows rows;
    // Non-zero = marked. The subscriptions screen keeps its marks here from
    // visit to visit; offering all groups clears them.
    std::array<std::uint16_t, catalogueCapacity> marks{};
    int count() const { return rows.count(); }
};

extern GroupCatalogue catalogue;

// Writes the time to news.tim in the form NEWGROUPS takes (UTC,
// "yymmdd hhmmss"); returns the time stored before, none on first use (or
// when news.tim holds no such time).
std::optional<std::string> stampCheckTime(std::time_t now = std::time(nullptr));

// news.all: one record per row (length byte, row, 0), then 0xFF. Rows too
// long for a length byte are left out.
bool writeNewsAll(const CatalogueRows& rows);
// Extends a whole news.all; a missing or damaged one is left alone.
bool appendToNewsAll(const CatalogueRows& rows);
// At most `limit` rows; none when the file is missing, or damaged before its
// end mark (a record not wholly in the file, or malformed).
std::optional<CatalogueRows> readNewsAll(size_t limit = listedRowsLimit);

// Puts the time of the previous check back into news.tim.
void restoreCheckTime(const std::string& previous);

// A positive completion reply: the block that LIST or NEWGROUPS announce
// follows only then.
inline bool isPositive(int code) {
    return code >= 200 && code < 300;
}

// Reads a LIST or NEWGROUPS block to its end, portion by portion; each line
// gives a row (a blank and the group name) until `limit` rows are held, the
// rest is read and dropped. With `dots` one "." is printed per line taken.
void readGroupRows(Connection& c, CatalogueRows& rows, size_t limit, bool dots);

// LIST into the rows, with the dots; false (after showing why) when the
// server refuses it.
bool listAllGroups(CatalogueRows& rows);

// A group name as it may be shown, sent in a command and kept in news.grp.
bool isGroupName(std::string_view name);
