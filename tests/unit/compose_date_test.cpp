// The Date line value and the settings read from the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "compose/private.h"

namespace {

// Restores an environment variable when the test ends.
class EnvGuard {
  public:
    // Only the pointer to the name is kept, so the name must outlive the guard, as the string
    // literals used here do.
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = getenv(name)) old_ = v;
    }
    ~EnvGuard() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
        // Makes the C library take up the restored TZ, so that zone data set by this test does not
        // linger into the next.
        tzset();
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(NewsDate, IsLocalTimeWithAFourDigitYearAndANumericZone) {
    EnvGuard tz("TZ");
    // POSIX zone texts count hours west of Greenwich as positive, so <-0330>3:30 means -0330:
    // 06:11:15 UTC becomes 02:41:15. In the first row five hours back from time 0 also moves the
    // date into 1969.
    const struct {
        const char* tz;
        time_t when;
        const char* date;
    } cases[] = {
        {"EST5EDT", 0, "Wed, 31 Dec 1969 19:00:00 -0500"},
        {"EST5EDT", 1719830400, "Mon, 01 Jul 2024 06:40:00 -0400"}, // summer time
        {"UTC0", 946684800 + 5, "Sat, 01 Jan 2000 00:00:05 +0000"},
        {"Europe/Berlin", 1766383875, "Mon, 22 Dec 2025 07:11:15 +0100"},
        {"Asia/Kolkata", 1766383875, "Mon, 22 Dec 2025 11:41:15 +0530"},
        {"<-0330>3:30", 1766383875, "Mon, 22 Dec 2025 02:41:15 -0330"},
    };
    for (const auto& c : cases) {
        setenv("TZ", c.tz, 1);
        EXPECT_EQ(newsDate(c.when), c.date) << c.tz;
    }
}

TEST(NewsDate, WithoutTzIsStillInRfc5322Form) {
    EnvGuard tz("TZ");
    unsetenv("TZ");
    // The zone and the clock are the machine's own here, so only the form can be checked.
    std::regex form("(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|"
                    "Oct|Nov|Dec) \\d{4} \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}");
    EXPECT_TRUE(std::regex_match(newsDate(), form)) << newsDate();
}

TEST(EnvironmentValue, IsUnsetWhenEmptyAndEndsAtALineEnd) {
    EnvGuard g("VELKDISTRIBUTION");
    unsetenv("VELKDISTRIBUTION");
    EXPECT_EQ(environmentValue("VELKDISTRIBUTION"), std::nullopt);
    setenv("VELKDISTRIBUTION", "", 1);
    EXPECT_EQ(environmentValue("VELKDISTRIBUTION"), std::nullopt);
    // Cutting at the line end keeps a variable from adding a second header line to the article.
    setenv("VELKDISTRIBUTION", "world\nNewsgroups: alt.injected", 1);
    EXPECT_EQ(environmentValue("VELKDISTRIBUTION"), "world");
}

} // namespace
