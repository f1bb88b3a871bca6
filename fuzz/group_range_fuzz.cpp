// The GROUP reply ("211 count first last name"): any line gives numbers
// only when it is well formed word by word, and then exactly the numbers
// it spells (never another number, never a wrapped one); a reply made of
// numbers gives them back.
#include <fuzzer/FuzzedDataProvider.h>

#include <limits>

#include "fuzz_support.h"
#include "nntp/nntp.h"

namespace {

constexpr ArticleNumber largest = std::numeric_limits<ArticleNumber>::max();

// The line's words, split at blanks the simple way.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    for (size_t at = 0; at < line.size();) {
        size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) out.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The digits without their leading zeros, as to_string writes the number;
// empty when the word is no number that fits.
std::string canonical(std::string_view word) {
    if (word.empty() || word.find_first_not_of("0123456789") != std::string_view::npos) return "";
    size_t from = std::min(word.find_first_not_of('0'), word.size() - 1);
    std::string digits(word.substr(from));
    const std::string limit = std::to_string(largest);
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))
        return "";
    return digits;
}

void checkAnyLine(std::string_view line) {
    std::optional<GroupReply> reply = parseGroupReply(line);
    std::vector<std::string_view> w = words(line);
    bool wellFormed = w.size() >= 4 && w[0] == "211" && !canonical(w[1]).empty() &&
                      !canonical(w[2]).empty() && !canonical(w[3]).empty();
    fuzz::check(reply.has_value() == wellFormed, "a reply taken or refused against its words");
    if (!reply) return;
    fuzz::check(std::to_string(reply->count) == canonical(w[1]) &&
                    std::to_string(reply->first) == canonical(w[2]) &&
                    std::to_string(reply->last) == canonical(w[3]),
                "a number became another number");
    fuzz::check(reply->name == (w.size() > 4 ? w[4] : std::string_view()), "the group's name");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    if (!in.ConsumeBool()) {
        checkAnyLine(in.ConsumeRemainingBytesAsString());
        return 0;
    }
    ArticleNumber count = in.ConsumeIntegralInRange<ArticleNumber>(0, largest);
    ArticleNumber low = in.ConsumeIntegralInRange<ArticleNumber>(0, largest);
    ArticleNumber high = in.ConsumeIntegralInRange<ArticleNumber>(0, largest);
    std::string blanks(in.ConsumeIntegralInRange<size_t>(1, 3), ' ');
    std::string name = in.ConsumeRemainingBytesAsString();
    std::string line = "211" + blanks + std::to_string(count) + blanks + std::to_string(low) +
                       blanks + std::to_string(high) + blanks + name;
    std::optional<GroupReply> reply = parseGroupReply(line);
    fuzz::check(reply && reply->count == count && reply->first == low && reply->last == high,
                "a well-formed reply's numbers");
    checkAnyLine(line);
    return 0;
}
