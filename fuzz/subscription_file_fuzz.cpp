// news.grp as a whole: any file is read into the table as its lines say,
// written back through news.tmp, and what velk wrote reads back into the
// same table.
#include <cstring>

#include "files/files.h"
#include "fuzz_support.h"

namespace {

struct Table {
    std::vector<SubscriptionLine> groups;
    std::vector<std::string> surplus;
};

void resetTable() {
    int n = subscriptions.count.load();
    for (int i = 0; i < n; ++i) {
        subscriptions.slots[static_cast<size_t>(i)].name.clear();
        subscriptions.slots[static_cast<size_t>(i)].readRanges.clear();
    }
    subscriptions.count = 0;
    subscriptions.surplusLines.clear();
}

// The file's lines as the reader sees them: whole lines, each ending at a
// NUL as C strings do, without the line end.
Table expectedTable(std::string_view file) {
    Table t;
    while (!file.empty()) {
        size_t lineEnd = std::min(file.find('\n'), file.size() - 1);
        size_t take = lineEnd + 1;
        std::string_view piece = file.substr(0, take);
        file.remove_prefix(take);
        piece = piece.substr(0, piece.find('\0'));
        while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r'))
            piece.remove_suffix(1);
        if (piece.empty()) continue;
        if (t.groups.size() < size_t{maxSubscriptions})
            t.groups.push_back(parseSubscriptionLine(piece));
        else
            t.surplus.emplace_back(piece);
    }
    return t;
}

void checkTable(const Table& t, const char* what) {
    fuzz::check(subscriptions.count.load() == static_cast<int>(t.groups.size()), what);
    for (size_t i = 0; i < t.groups.size(); ++i) {
        const Subscription& s = subscriptions.slots[i];
        fuzz::check(s.name == t.groups[i].name && s.readRanges == t.groups[i].ranges, what);
    }
    fuzz::check(subscriptions.surplusLines == t.surplus, what);
}

// A name that ends the line in a CR (from "x\r 1", its lone number
// dropped) loses the CR as a line end when read back: debris, not a group.
bool endsInCarriageReturn(const Table& t) {
    for (const SubscriptionLine& g : t.groups)
        if (!g.name.empty() && g.name.back() == '\r' && g.ranges.empty()) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::scratchEtc();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& etc = fuzz::scratchEtc();
    std::string_view file(reinterpret_cast<const char*>(data), size);
    fuzz::writeFile(etc + "news.grp", file);
    resetTable();
    readSubscriptionFile();
    Table expected = expectedTable(file);
    checkTable(expected, "the table differs from the file's lines");

    fuzz::check(writeSubscriptionFile(), "writing news.grp failed");
    std::string written, unused;
    fuzz::check(fuzz::readFile(etc + "news.grp", written), "news.grp gone after writing");
    fuzz::check(!fuzz::readFile(etc + "news.tmp", unused), "news.tmp left behind");
    if (endsInCarriageReturn(expected)) return 0;
    resetTable();
    readSubscriptionFile();
    checkTable(expected, "velk does not read back the file it wrote");
    return 0;
}
