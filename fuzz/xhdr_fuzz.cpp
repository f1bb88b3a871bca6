// XHDR blocks: the lines forEachLine hands out and the entry text made of
// each. Entries fit their 79 columns, are valid UTF-8 for the screen, and
// plain subjects stay as they came.
#include <algorithm>

#include "console/console.h"
#include "fuzz_support.h"
#include "loader/loader.h"
#include "mime/mime.h"

namespace {

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
}

void checkEntry(std::string_view line) {
    std::string text = entryText(line);
    fuzz::check(isValidUtf8(text), "entry text is no UTF-8");
    fuzz::check(displayWidth(text) <= static_cast<int>(maxEntryText), "entry wider than 79");
    if (isAscii(line) && line.find("=?") == std::string_view::npos)
        fuzz::check(text == line.substr(0, maxEntryText), "a plain subject was changed");
    else if (isValidUtf8(line) && line.find("=?") == std::string_view::npos)
        fuzz::check(line.substr(0, text.size()) == text, "a UTF-8 subject was changed");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Display widths are those of a UTF-8 terminal.
    setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view block(reinterpret_cast<const char*>(data), size);
    // The lines handed out, put back with their CR LF, are the block's start;
    // what follows them is the terminating line or a line without CR LF.
    size_t at = 0;
    forEachLine(block, [&](std::string_view line) {
        fuzz::check(line.data() == block.data() + at, "a line out of place");
        fuzz::check(line.find("\r\n") == std::string_view::npos, "a line with CR LF inside");
        fuzz::check(line != ".", "the terminating line was handed out");
        fuzz::check(block.substr(at + line.size(), 2) == "\r\n", "a line without its CR LF");
        at += line.size() + 2;
        checkEntry(line);
        return true;
    });
    std::string_view rest = block.substr(at);
    fuzz::check(rest.substr(0, 3) == ".\r\n" || rest.find("\r\n") == std::string_view::npos,
                "forEachLine stopped early");
    return 0;
}
