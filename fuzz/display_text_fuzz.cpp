// Text from outside on the screen: no control character reaches the
// terminal, nothing goes past its columns, and what is measured for the
// layout is what is drawn.
#include <cwchar>
#include <fuzzer/FuzzedDataProvider.h>

#include "console/console.h"
#include "fuzz_support.h"
#include "mime/mime.h"

namespace {

bool isControl(wchar_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

int shownWidth(const std::wstring& shown) {
    int width = 0;
    for (wchar_t c : shown) {
        fuzz::check(!isControl(c), "a control character reaches the terminal");
        int w = wcwidth(c);
        fuzz::check(w >= 0, "a character of no known width reaches the terminal");
        width += w;
    }
    return width;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    int columns = in.ConsumeIntegralInRange<int>(0, 100);
    std::string text = in.ConsumeRemainingBytesAsString();
    fuzz::check(shownWidth(displayText(text, columns)) <= columns, "text past its columns");
    fuzz::check(shownWidth(displayText(text, 1 << 20)) == displayWidth(text),
                "the width measured is not the width drawn");
    std::string_view fit = fitColumns(text, columns);
    fuzz::check(std::string_view(text).substr(0, fit.size()) == fit, "fitColumns is no prefix");
    fuzz::check(displayWidth(fit) <= columns, "fitColumns past its columns");
    if (isValidUtf8(text)) fuzz::check(isValidUtf8(fit), "a character cut in half");
    fuzz::check(displayWidth(padColumns(text, columns)) == columns, "padColumns width");
    return 0;
}
