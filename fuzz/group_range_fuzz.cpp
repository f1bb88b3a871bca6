// The article range of a GROUP reply ("211 count first last name"): any
// line gives two numbers in the 32-bit range, and a well-formed reply gives
// back the numbers it was made of.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "loader/loader.h"

namespace {

bool inArticleRange(long n) {
    return n >= -0x7fffffffL && n <= 0x7fffffffL;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    bool wellFormed = in.ConsumeBool();
    long first = -1, last = -1;
    if (!wellFormed) {
        std::string line = in.ConsumeRemainingBytesAsString();
        groupRange(line, first, last);
        fuzz::check(inArticleRange(first) && inArticleRange(last), "number out of range");
        return 0;
    }
    long count = in.ConsumeIntegralInRange<long>(0, 0x7fffffff);
    long low = in.ConsumeIntegralInRange<long>(0, 0x7fffffff);
    long high = in.ConsumeIntegralInRange<long>(0, 0x7fffffff);
    std::string blanks(in.ConsumeIntegralInRange<size_t>(1, 3), ' ');
    std::string name = in.ConsumeRemainingBytesAsString();
    std::string line = "211" + blanks + std::to_string(count) + blanks + std::to_string(low) +
                       blanks + std::to_string(high) + blanks + name;
    groupRange(line, first, last);
    fuzz::check(first == low && last == high, "a well-formed reply's range");
    return 0;
}
