// Dates of articles as news carries them: RFC 5322 dates, and the older
// forms still found on servers (two-digit years, zone names, no weekday,
// no seconds). Parsed once when an article enters its list.
#include <array>
#include <cctype>
#include <cstdint>
#include <string_view>

#include "loader/articles.h"

namespace {

// The next run of letters, digits or one other character, blanks skipped.
class Tokens {
  public:
    explicit Tokens(std::string_view s) : s_(s) {}
    std::string_view next() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t'))
            ++at_;
        size_t start = at_;
        if (at_ < s_.size() && std::isalnum(static_cast<unsigned char>(s_[at_]))) {
            bool digits = std::isdigit(static_cast<unsigned char>(s_[at_]));
            while (at_ < s_.size() && std::isalnum(static_cast<unsigned char>(s_[at_])) &&
                   digits == static_cast<bool>(std::isdigit(static_cast<unsigned char>(s_[at_]))))
                ++at_;
        } else if (at_ < s_.size()) {
            ++at_;
        }
        return s_.substr(start, at_ - start);
    }

  private:
    std::string_view s_;
    size_t at_ = 0;
};

bool number(std::string_view t, size_t maxDigits, int& out) {
    if (t.empty() || t.size() > maxDigits) return false;
    out = 0;
    for (char c : t) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

int monthOf(std::string_view t) {
    static constexpr std::array<std::string_view, 12> names = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    for (size_t i = 0; i < names.size(); ++i)
        if (sameLetters(t, names[i])) return static_cast<int>(i) + 1;
    return 0;
}

// Minutes east of UTC. The old zone names are the ones RFC 5322 keeps;
// military letters and unknown names count as UTC, as it says.
bool zoneOffset(Tokens& in, std::string_view t, int& minutes) {
    minutes = 0;
    if (t.empty()) return true;
    if (t == "+" || t == "-") {
        int hhmm;
        if (std::string_view digits = in.next(); digits.size() != 4 || !number(digits, 4, hhmm))
            return false;
        if (hhmm % 100 > 59) return false;
        minutes = (hhmm / 100 * 60 + hhmm % 100) * (t == "-" ? -1 : 1);
        return true;
    }
    static constexpr std::array<std::pair<std::string_view, int>, 8> american = {{{"est", -5},
                                                                                  {"edt", -4},
                                                                                  {"cst", -6},
                                                                                  {"cdt", -5},
                                                                                  {"mst", -7},
                                                                                  {"mdt", -6},
                                                                                  {"pst", -8},
                                                                                  {"pdt", -7}}};
    for (auto [name, hours] : american)
        if (sameLetters(t, name)) minutes = hours * 60;
    return std::isalpha(static_cast<unsigned char>(t[0]));
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int daysIn(int year, int month) {
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[static_cast<size_t>(month) - 1];
}

} // namespace

std::int64_t parseNewsDate(std::string_view date) {
    Tokens in(date);
    std::string_view t = in.next();
    if (!t.empty() && std::isalpha(static_cast<unsigned char>(t[0]))) {
        if (in.next() != ",") return 0;
        t = in.next();
    }
    int day, month, year, hour, minute, second = 0, zone;
    if (!number(t, 2, day) || !(month = monthOf(in.next())) || !number(in.next(), 4, year))
        return 0;
    if (!number(in.next(), 2, hour) || in.next() != ":" || !number(in.next(), 2, minute)) return 0;
    t = in.next();
    if (t == ":") {
        if (!number(in.next(), 2, second)) return 0;
        t = in.next();
    }
    if (!zoneOffset(in, t, zone)) return 0;
    // Two-digit years as RFC 5322 reads them; three digits count from 1900.
    if (year < 50)
        year += 2000;
    else if (year < 1000)
        year += 1900;
    if (day < 1 || day > daysIn(year, month) || hour > 23 || minute > 59 || second > 60) return 0;
    std::int64_t seconds =
        daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - zone * 60;
    return seconds;
}
