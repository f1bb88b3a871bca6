// The Date and X-Newsreader values, and composition settings from the environment.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "compose/private.h"

std::string newsDate(time_t when) {
    // Fixed English names: the user's locale must not change a header.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    tzset();
    tm t{};
    localtime_r(&when, &t);
    // The zone as a number: readers cannot place a zone name such as
    // "Europe/Berlin", and a date without one is read as another time.
    long offset = t.tm_gmtoff / 60;
    char sign = offset < 0 ? '-' : '+';
    offset = offset < 0 ? -offset : offset;
    char buf[80];
    snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[t.tm_wday % 7],
             t.tm_mday, months[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec,
             sign, offset / 60, offset % 60);
    return buf;
}

std::string newsDate() {
    return newsDate(time(nullptr));
}

std::string newsreaderId() {
    return "VELK 3.8d (Linux); maintained by the velk developers";
}

std::optional<std::string> environmentValue(const char* name) {
    const char* v = getenv(name);
    if (!v || !*v) return std::nullopt;
    std::string value = v;
    value.resize(std::min(value.find_first_of("\r\n"), value.size()));
    if (value.empty()) return std::nullopt;
    return value;
}
