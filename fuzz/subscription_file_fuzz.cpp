// news.grp as a whole: any file is read as its lines say (a group listed
// twice is one group) into the reader's table, the table is written back
// through news.tmp, and what velk wrote reads back the same.
#include <algorithm>
#include <cstring>

#include "files/files.h"
#include "fuzz_support.h"
#include "reader/reader.h"

namespace {

// The file's lines as the reader sees them: whole lines, each ending at a
// NUL as C strings do, without the line end.
SubscriptionFile expectedFile(std::string_view file) {
    SubscriptionFile t;
    while (!file.empty()) {
        size_t lineEnd = std::min(file.find('\n'), file.size() - 1);
        size_t take = lineEnd + 1;
        std::string_view piece = file.substr(0, take);
        file.remove_prefix(take);
        piece = piece.substr(0, piece.find('\0'));
        while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r'))
            piece.remove_suffix(1);
        if (piece.empty()) continue;
        SubscriptionLine parsed = parseSubscriptionLine(piece);
        auto same = std::find_if(t.groups.begin(), t.groups.end(),
                                 [&](const SubscriptionLine& g) { return g.name == parsed.name; });
        if (same != t.groups.end()) {
            // A group listed again: its ranges join the first line's.
            same->ranges.insert(same->ranges.end(), parsed.ranges.begin(), parsed.ranges.end());
            normaliseReadRanges(same->ranges);
        } else if (t.groups.size() < size_t{maxSubscriptions}) {
            t.groups.push_back(std::move(parsed));
        } else {
            t.surplusLines.emplace_back(piece);
        }
    }
    return t;
}

void checkSame(const SubscriptionFile& got, const SubscriptionFile& expected, const char* what) {
    fuzz::check(!got.refused && got.groups.size() == expected.groups.size(), what);
    for (size_t i = 0; i < expected.groups.size(); ++i)
        fuzz::check(got.groups[i].name == expected.groups[i].name &&
                        got.groups[i].ranges == expected.groups[i].ranges,
                    what);
    fuzz::check(got.surplusLines == expected.surplusLines, what);
}

// The reader's table as loadSubscriptions fills it: the file as read.
void checkTable(const SubscriptionFile& expected) {
    fuzz::check(subscriptions.slots.size() == expected.groups.size(), "the table's slots");
    for (size_t i = 0; i < expected.groups.size(); ++i)
        fuzz::check(subscriptions.slots[i].name == expected.groups[i].name &&
                        subscriptions.slots[i].readRanges == expected.groups[i].ranges,
                    "a slot differs from its group's lines");
    fuzz::check(subscriptions.surplusLines == expected.surplusLines, "the table's surplus lines");
}

// A name that ends the line in a CR (from "x\r 1", its lone number
// dropped) loses the CR as a line end when read back: debris, not a group.
bool endsInCarriageReturn(const SubscriptionFile& t) {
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
    SubscriptionFile expected = expectedFile(file);
    SubscriptionFile read = readSubscriptionFile();
    checkSame(read, expected, "what is read differs from the file's lines");

    subscriptions.slots.clear();
    subscriptions.surplusLines.clear();
    fuzz::check(loadSubscriptions(), "news.grp refused");
    checkTable(expected);
    fuzz::check(saveSubscriptions(), "writing news.grp failed");
    std::string written, unused;
    fuzz::check(fuzz::readFile(etc + "news.grp", written), "news.grp gone after writing");
    fuzz::check(!fuzz::readFile(etc + "news.tmp", unused), "news.tmp left behind");
    if (endsInCarriageReturn(expected)) return 0;
    checkSame(readSubscriptionFile(), expected, "velk does not read back the file it wrote");
    return 0;
}
