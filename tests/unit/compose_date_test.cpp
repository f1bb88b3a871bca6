// The Date line value and the settings read from the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "compose/private.h"

namespace {

// Restores an environment variable when the test ends.
class EnvGuard {
  public:
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = getenv(name)) old_ = v;
    }
    ~EnvGuard() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
        tzset();
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(NewsDate, IsLocalTimeFollowedByTzWhenSet) {
    EnvGuard tz("TZ");
    setenv("TZ", "EST5EDT", 1);
    EXPECT_EQ(newsDate(0), "Wed, 31 Dec 69 19:00:00 EST5EDT");
    EXPECT_EQ(newsDate(1719830400), "Mon, 01 Jul 24 06:40:00 EST5EDT") << "summer time";
    setenv("TZ", "UTC0", 1);
    EXPECT_EQ(newsDate(946684800 + 5), "Sat, 01 Jan 00 00:00:05 UTC0");
}

TEST(NewsDate, EndsWithTheSecondsWithoutTz) {
    EnvGuard tz("TZ");
    unsetenv("TZ");
    std::regex form("(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|"
                    "Oct|Nov|Dec) \\d\\d \\d\\d:\\d\\d:\\d\\d");
    EXPECT_TRUE(std::regex_match(newsDate(), form)) << newsDate();
}

TEST(EnvironmentValue, IsUnsetWhenEmptyAndEndsAtALineEnd) {
    EnvGuard g("VELKDISTRIBUTION");
    unsetenv("VELKDISTRIBUTION");
    EXPECT_EQ(environmentValue("VELKDISTRIBUTION"), std::nullopt);
    setenv("VELKDISTRIBUTION", "", 1);
    EXPECT_EQ(environmentValue("VELKDISTRIBUTION"), std::nullopt);
    setenv("VELKDISTRIBUTION", "world\nNewsgroups: alt.injected", 1);
    EXPECT_EQ(environmentValue("VELKDISTRIBUTION"), "world");
}

} // namespace
