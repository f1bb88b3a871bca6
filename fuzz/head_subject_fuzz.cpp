// The entry of an article from its HEAD block: its number and what follows
// the first "Subject:" at the start of a header line.
#include <fuzzer/FuzzedDataProvider.h>

#include "console/console.h"
#include "fuzz_support.h"
#include "loader/loader.h"
#include "mime/mime.h"

namespace {

// Where the Subject header's value starts, found the simple way.
size_t subjectValue(std::string_view block) {
    for (size_t at = 0; at < block.size();) {
        if (block.substr(at, 8) == "Subject:") return at + 8;
        size_t crlf = block.find("\r\n", at);
        if (crlf == std::string_view::npos) break;
        at = crlf + 2;
    }
    return std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    long number = in.ConsumeIntegralInRange<long>(1, 0x7fffffff);
    std::string block = in.ConsumeRemainingBytesAsString();
    std::string text = entryFromHead(number, block);
    std::string digits = std::to_string(number);
    fuzz::check(text.compare(0, digits.size(), digits) == 0, "entry without its number");
    fuzz::check(isValidUtf8(text), "entry text is no UTF-8");
    fuzz::check(displayWidth(text) <= static_cast<int>(maxEntryText), "entry wider than 79");
    size_t value = subjectValue(block);
    if (value == std::string_view::npos) {
        fuzz::check(text == digits + " No Subject line", "a missing Subject");
        return 0;
    }
    std::string subject = digits + block.substr(value, block.find("\r\n", value) - value);
    fuzz::check(text == entryText(subject), "the entry is not made of the Subject line");
    return 0;
}
