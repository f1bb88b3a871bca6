// The subject of an article from its HEAD block: what follows the first
// "Subject:" at the start of a header line, its leading blanks dropped, or
// "No Subject line". The entry made of it keeps it as it came and draws in
// at most 79 columns.
#include <fuzzer/FuzzedDataProvider.h>

#include <clocale>
#include <limits>

#include "fuzz_support.h"
#include "loader/loader.h"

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

std::string expectedSubject(std::string_view block) {
    size_t value = subjectValue(block);
    if (value == std::string_view::npos) return "No Subject line";
    std::string_view rest = block.substr(value);
    rest = rest.substr(0, rest.find("\r\n"));
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    return std::string(rest);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    ArticleNumber number =
        in.ConsumeIntegralInRange<ArticleNumber>(1, std::numeric_limits<ArticleNumber>::max());
    bool read = in.ConsumeBool();
    std::string block = in.ConsumeRemainingBytesAsString();
    std::string subject = subjectFromHead(block);
    fuzz::check(subject == expectedSubject(block), "the subject is not the Subject line's");
    ArticleList list;
    list.add(number, subject, read);
    fuzz::check(list.size() == 1 && list[0].number == number && list[0].read == read,
                "the entry lost its number or its read state");
    fuzz::checkEntry(list, list[0], subject);
    return 0;
}
