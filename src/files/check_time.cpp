// news.tim: the UTC time of the last new-group check, as NEWGROUPS takes it.
#include <cstdio>

#include "files/catalogue.h"
#include "files/files.h"

namespace {

// What the first line of news.tim may hold; more is not read.
constexpr int storedTimeCapacity = 19;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "yymmdd hhmmss": anything else would only make every NEWGROUPS fail.
bool isCheckTime(const std::string& text) {
    if (text.size() != 13 || text[6] != ' ') return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != 6 && !isDigit(text[i])) return false;
    return true;
}

std::optional<std::string> readCheckTime(const std::string& path) {
    FILE* f = fopen(path.c_str(), "re");
    if (!f) return std::nullopt;
    char buf[storedTimeCapacity + 1] = {};
    std::string text;
    if (fgets(buf, sizeof buf, f)) text = buf;
    fclose(f);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

bool writeCheckTime(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "we");
    if (!f) return false;
    bool ok = fputs(text.c_str(), f) >= 0;
    return fclose(f) == 0 && ok;
}

} // namespace

std::optional<std::string> stampCheckTime(std::time_t now) {
    std::string path = etcPath("news.tim");
    std::optional<std::string> previous = readCheckTime(path);
    if (previous && !isCheckTime(*previous)) previous.reset();
    std::tm utc{};
    if (gmtime_r(&now, &utc)) {
        char stamp[80];
        snprintf(stamp, sizeof stamp, "%02d%02d%02d %02d%02d%02d", utc.tm_year % 100,
                 utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
        writeCheckTime(path, stamp);
    } else if (previous) {
        previous = "800101 000000";
    }
    return previous;
}

void restoreCheckTime(const std::string& previous) {
    writeCheckTime(etcPath("news.tim"), previous);
}
