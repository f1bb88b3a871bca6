// The five colour attributes and VELKCOLORS.
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "console/console.h"

unsigned char cursorColor = 0x75;
unsigned char textColor = 0x17;
unsigned char markedColor = 0x43;
unsigned char markedCursorColor = 0x74;
unsigned char statusColor = 0x39;

namespace {

// One hexadecimal number as scanf's %x reads it; false when none is there.
bool scanHex(const char*& p, unsigned long& value) {
    while (isspace(static_cast<unsigned char>(*p)))
        ++p;
    const char* start = p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && isxdigit(static_cast<unsigned char>(p[2])))
        p += 2;
    if (!isxdigit(static_cast<unsigned char>(*p))) {
        p = start;
        return false;
    }
    value = 0;
    for (; isxdigit(static_cast<unsigned char>(*p)); ++p) {
        int d = isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : tolower(*p) - 'a' + 10;
        value = (value * 16 + static_cast<unsigned long>(d)) & 0xffffffffUL;
    }
    if (negative) value = (0x100000000UL - value) & 0xffffffffUL;
    return true;
}

} // namespace

ColorSetting parseColors(const char* value) {
    ColorSetting s;
    if (!value) return s;
    unsigned long n[5];
    const char* p = value;
    for (unsigned long& v : n) {
        if (!scanHex(p, v)) {
            s.warning = "warning: missing colors in VELKCOLORS.\n";
            return s;
        }
    }
    for (unsigned long v : n) {
        if (v == 0) {
            char line[128];
            snprintf(line, sizeof line, "         %d %d %d %d %d\n", static_cast<int>(n[0]),
                     static_cast<int>(n[1]), static_cast<int>(n[2]), static_cast<int>(n[3]),
                     static_cast<int>(n[4]));
            s.warning = std::string("warning: color code error in VELKCOLORS.\n") + line;
            return s;
        }
    }
    s.changed = true;
    for (int i = 0; i < 5; ++i)
        s.attributes[i] = static_cast<unsigned char>(n[i] & 0xff);
    return s;
}

void setUpColors() {
    ColorSetting s = parseColors(getenv("VELKCOLORS"));
    if (!s.warning.empty()) fputs(s.warning.c_str(), stdout);
    if (!s.changed) return;
    cursorColor = s.attributes[0];
    textColor = s.attributes[1];
    markedColor = s.attributes[2];
    markedCursorColor = s.attributes[3];
    statusColor = s.attributes[4];
}
