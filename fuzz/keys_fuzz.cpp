// Terminal input to keys: every byte is used exactly once, a complete
// input always yields a key, and the keys do not depend on how the bytes
// arrived (as long as each piece came before the reader's short wait ran
// out).
#include <fuzzer/FuzzedDataProvider.h>

#include "console/console.h"
#include "fuzz_support.h"

namespace {

struct Decoded {
    std::vector<std::pair<int, int>> keys;
    bool operator==(const Decoded&) const = default;
};

// As the console's key reader does: while a sequence may go on, the next
// piece is taken in; once nothing more comes, the bytes there are decided.
Decoded decodeAll(const std::vector<std::string>& pieces) {
    Decoded out;
    std::string input;
    size_t next = 0;
    for (;;) {
        if (input.empty()) {
            if (next == pieces.size()) return out;
            input += pieces[next++];
            continue;
        }
        Key key;
        size_t used = decodeKey(input, true, key);
        fuzz::check(used <= input.size(), "more bytes used than there are");
        if (used == 0 && next < pieces.size()) {
            input += pieces[next++];
            continue;
        }
        if (used == 0) used = decodeKey(input, false, key);
        fuzz::check(used > 0 && used <= input.size(), "no key from a finished input");
        out.keys.emplace_back(key.ch, key.scan);
        input.erase(0, used);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    uint32_t seed = in.ConsumeIntegral<uint32_t>();
    std::string bytes = in.ConsumeRemainingBytesAsString();
    Decoded whole = decodeAll({bytes});
    Decoded pieces = decodeAll(fuzz::cutIntoPieces(bytes, seed, 8));
    fuzz::check(whole == pieces, "keys depend on how the bytes arrived");
    return 0;
}
