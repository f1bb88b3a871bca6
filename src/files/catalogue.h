// The group catalogue: the groups offered for subscription, the new-group
// check at start-up (news.tim), the cached list of all groups (news.all) and
// the flows that turn marked groups into subscriptions.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Offers the groups created since the last check (all groups on first use)
// and subscribes the marked ones; before the loader starts.
void checkNewGroups();

// Offers every group the server carries, from news.all when it is whole,
// else by LIST (which rewrites news.all), and subscribes the marked ones;
// with loadHeaders their header lists are built at once.
void loadAllGroups(bool loadHeaders);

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

// Appends a subscription at the end of the table: its slot, or -1 when the
// table is full.
int subscribe(std::string name);
