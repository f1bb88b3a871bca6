// One news.grp line: what parseSubscriptionLine makes of any line has its
// ranges in canonical form (ascending, separate) and is written back by
// formatSubscriptionLine as a line that parses the same, and a line velk
// writes parses back to the group and ranges it was made of.
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>

#include "files/files.h"
#include "fuzz_support.h"

namespace {

bool canonical(const std::vector<ReadRange>& ranges) {
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i].low > ranges[i].high || ranges[i].low < 0) return false;
        if (i > 0 && ranges[i].low - 1 <= ranges[i - 1].high) return false;
    }
    return true;
}

void checkAnyLine(const std::string& line) {
    SubscriptionLine parsed = parseSubscriptionLine(line);
    fuzz::check(canonical(parsed.ranges), "the ranges of a line are not canonical");
    // A name that ends the line in a CR ("x\r 1", the lone number dropped)
    // loses it as a line end: debris, not a group.
    if (!parsed.name.empty() && parsed.name.back() == '\r' && parsed.ranges.empty()) return;
    std::string written = formatSubscriptionLine(parsed.name, parsed.ranges);
    SubscriptionLine again = parseSubscriptionLine(written);
    fuzz::check(again.name == parsed.name && again.ranges == parsed.ranges,
                "a written line parses differently");
}

bool isNameByte(char c) {
    return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0';
}

void checkWrittenLine(FuzzedDataProvider& in) {
    SubscriptionLine s;
    // Canonical ranges over the whole number type: velk writes no others.
    size_t ranges = in.ConsumeIntegralInRange<size_t>(0, 20);
    ArticleNumber next = 0;
    const ArticleNumber top = std::numeric_limits<ArticleNumber>::max();
    for (size_t i = 0; i < ranges && next <= top - 2; ++i) {
        ArticleNumber low = in.ConsumeIntegralInRange<ArticleNumber>(next, top - 2);
        ArticleNumber high = in.ConsumeIntegralInRange<ArticleNumber>(low, top - 2);
        s.ranges.push_back({low, high});
        next = high + 2;
    }
    for (char c : in.ConsumeRemainingBytesAsString())
        if (isNameByte(c)) s.name += c;
    if (s.name.empty()) s.name = "misc.test";
    SubscriptionLine parsed =
        parseSubscriptionLine(formatSubscriptionLine(s.name, s.ranges) + "\n");
    fuzz::check(parsed.name == s.name && parsed.ranges == s.ranges,
                "a subscription does not survive its own line");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        checkWrittenLine(in);
        return 0;
    }
    // A line as the file reader hands it over: no line end inside.
    std::string line = in.ConsumeRemainingBytesAsString();
    checkAnyLine(line.substr(0, line.find('\n')));
    return 0;
}
