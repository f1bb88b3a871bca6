// VELKCOLORS: any value either changes the five colours or warns, never
// both; a value of plain hexadecimal numbers means what scanf's %x makes
// of it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "fuzz_support.h"

namespace {

// Blanks and hexadecimal numbers short enough that scanf cannot overflow.
bool plainNumbers(const std::string& value) {
    size_t digits = 0;
    for (char c : value) {
        if (isxdigit(static_cast<unsigned char>(c))) {
            if (++digits > 8) return false;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            digits = 0;
        } else {
            return false;
        }
    }
    return true;
}

void compareWithScanf(const std::string& value, const ColorSetting& s) {
    unsigned int n[5];
    int got = sscanf(value.c_str(), "%x%x%x%x%x", &n[0], &n[1], &n[2], &n[3], &n[4]);
    if (got < 5) {
        fuzz::check(s.warning == "warning: missing colors in VELKCOLORS.\n", "missing colours");
        return;
    }
    bool zero = std::find(n, n + 5, 0u) != n + 5;
    fuzz::check(s.changed == !zero, "a zero colour taken, or a good one refused");
    for (int i = 0; s.changed && i < 5; ++i)
        fuzz::check(s.attributes[i] == (n[i] & 0xff), "a colour differs from scanf's");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string value(reinterpret_cast<const char*>(data),
                      strnlen(reinterpret_cast<const char*>(data), size));
    ColorSetting s = parseColors(value.c_str());
    fuzz::check(s.changed != !s.warning.empty(), "neither or both of change and warning");
    if (plainNumbers(value)) compareWithScanf(value, s);
    return 0;
}
