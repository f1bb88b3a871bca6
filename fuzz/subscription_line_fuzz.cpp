// One news.grp line: what parseSubscriptionLine makes of any line is
// written back by formatSubscriptionLine as a line that parses the same,
// and a line velk writes parses back to the group and ranges it was made of.
#include <fuzzer/FuzzedDataProvider.h>

#include "files/files.h"
#include "fuzz_support.h"

namespace {

Subscription fromParsed(const SubscriptionLine& parsed) {
    Subscription s;
    s.name = parsed.name;
    s.readRanges = parsed.ranges;
    return s;
}

void checkAnyLine(const std::string& line) {
    SubscriptionLine parsed = parseSubscriptionLine(line);
    // A name that ends the line in a CR ("x\r 1", the lone number dropped)
    // loses it as a line end: debris, not a group.
    if (!parsed.name.empty() && parsed.name.back() == '\r' && parsed.ranges.empty()) return;
    std::string written = formatSubscriptionLine(fromParsed(parsed));
    SubscriptionLine again = parseSubscriptionLine(written);
    fuzz::check(again.name == parsed.name && again.ranges == parsed.ranges,
                "a written line parses differently");
}

bool isNameByte(char c) {
    return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0';
}

void checkWrittenLine(FuzzedDataProvider& in) {
    Subscription s;
    size_t ranges = in.ConsumeIntegralInRange<size_t>(0, 20);
    for (size_t i = 0; i < ranges; ++i) {
        long low = in.ConsumeIntegralInRange<long>(0, 0x7fffffff);
        s.readRanges.push_back({low, in.ConsumeIntegralInRange<long>(0, 0x7fffffff)});
    }
    for (char c : in.ConsumeRemainingBytesAsString())
        if (isNameByte(c)) s.name += c;
    if (s.name.empty()) s.name = "misc.test";
    SubscriptionLine parsed = parseSubscriptionLine(formatSubscriptionLine(s) + "\n");
    fuzz::check(parsed.name == s.name && parsed.ranges == s.readRanges,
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
