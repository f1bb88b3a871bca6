// news.all from any bytes: what readNewsAll accepts are rows of a blank and
// a group name, never more than asked for; written back and extended, the
// file reads back as the same rows.
#include <fuzzer/FuzzedDataProvider.h>

#include "files/catalogue.h"
#include "fuzz_support.h"

namespace {

bool isRow(std::string_view row) {
    if (row.size() < 2 || row.size() > 253 || row[0] != ' ') return false;
    for (char c : row.substr(1))
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
    return true;
}

// The rows twice over, as far as a read takes them.
CatalogueRows twice(const CatalogueRows& rows) {
    CatalogueRows out;
    for (int i = 0; i < 2 * rows.count() && i < listedRowsLimit; ++i)
        out.add(rows[i % rows.count()]);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::scratchEtc();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    size_t limit = in.ConsumeBool() ? size_t{listedRowsLimit} : in.ConsumeIntegralInRange(1, 40);
    std::string path = fuzz::scratchEtc() + "news.all";
    fuzz::writeFile(path, in.ConsumeRemainingBytesAsString());
    std::optional<CatalogueRows> rows = readNewsAll(limit);
    if (!rows) return 0;
    fuzz::check(static_cast<size_t>(rows->count()) <= limit, "more rows than the limit");
    for (int i = 0; i < rows->count(); ++i)
        fuzz::check(isRow((*rows)[i]), "a row that is no blank and group name");

    fuzz::check(writeNewsAll(*rows), "writing news.all failed");
    std::optional<CatalogueRows> again = readNewsAll(limit);
    fuzz::check(again && *again == *rows, "news.all does not read back as written");
    fuzz::check(appendToNewsAll(*rows), "extending news.all failed");
    std::optional<CatalogueRows> extended = readNewsAll(size_t{listedRowsLimit});
    fuzz::check(extended && *extended == twice(*rows), "an extended news.all reads back wrong");
    return 0;
}
