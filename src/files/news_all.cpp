// news.all: the rows of all groups as binary records (a length byte, the row,
// a 0), ended by the mark 0xFF.
#include <cstdio>
#include <cstring>

#include "files/catalogue.h"
#include "files/files.h"

namespace {

constexpr unsigned char endMark = 0xFF;
// The length byte holds the row's length plus 1 and must stay below the
// end mark.
constexpr size_t longestRow = endMark - 2;
constexpr size_t blockSize = 32000;

// Written record by record through the stream's buffer: the catalogue may
// be large and is not copied once more.
bool writeRecordsAndClose(FILE* f, const CatalogueRows& rows) {
    for (int i = 0; i < rows.count(); ++i) {
        std::string_view row = rows[i];
        if (row.empty() || row.size() > longestRow) continue;
        putc(static_cast<int>(row.size() + 1), f);
        fwrite(row.data(), 1, row.size(), f);
        putc(0, f);
    }
    putc(endMark, f);
    bool ok = !ferror(f);
    return fclose(f) == 0 && ok;
}

// The file read through one block: a record is used only when it lies
// wholly in the bytes read.
class RecordReader {
  public:
    explicit RecordReader(FILE* f) : file_(f), buffer_(blockSize) {}

    // True when `need` unread bytes are in the block, reading on as needed.
    bool have(size_t need) {
        if (end_ - start_ >= need) return true;
        memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
        while (end_ - start_ < need) {
            size_t got = fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
            if (got == 0) return false;
            end_ += got;
        }
        return true;
    }
    const char* at() const { return buffer_.data() + start_; }
    void skip(size_t n) { start_ += n; }

  private:
    FILE* file_;
    std::vector<char> buffer_;
    size_t start_ = 0, end_ = 0;
};

bool isRow(const char* row, size_t length) {
    return length >= 2 && row[0] == ' ' && row[length] == '\0' &&
           isGroupName(std::string_view(row + 1, length - 1));
}

// Takes records until the end mark or the limit; false when a record is
// cut short or malformed first.
bool takeRecords(RecordReader& in, CatalogueRows& rows, size_t limit) {
    while (static_cast<size_t>(rows.count()) < limit) {
        if (!in.have(1)) return false;
        unsigned char length = static_cast<unsigned char>(*in.at());
        if (length == endMark) return true;
        if (length < 2 || !in.have(1 + size_t{length})) return false;
        if (!isRow(in.at() + 1, length - 1u)) return false;
        rows.add(std::string_view(in.at() + 1, length - 1u));
        in.skip(1 + size_t{length});
    }
    return true;
}

} // namespace

bool writeNewsAll(const CatalogueRows& rows) {
    FILE* f = fopen(etcPath("news.all").c_str(), "wbe");
    return f && writeRecordsAndClose(f, rows);
}

bool appendToNewsAll(const CatalogueRows& rows) {
    FILE* f = fopen(etcPath("news.all").c_str(), "r+be");
    if (!f) return false;
    // The new records go over the end mark; a file without one is damaged
    // and will be rewritten by the next LIST.
    if (fseek(f, -1, SEEK_END) != 0 || fgetc(f) != endMark || fseek(f, -1, SEEK_END) != 0) {
        fclose(f);
        return false;
    }
    return writeRecordsAndClose(f, rows);
}

std::optional<CatalogueRows> readNewsAll(size_t limit) {
    FILE* f = fopen(etcPath("news.all").c_str(), "rbe");
    if (!f) return std::nullopt;
    CatalogueRows rows;
    RecordReader in(f);
    bool whole = takeRecords(in, rows, limit);
    fclose(f);
    if (!whole) return std::nullopt;
    return rows;
}
