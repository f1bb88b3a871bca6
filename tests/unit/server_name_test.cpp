// Splitting the server argument into host and port.
#include <gtest/gtest.h>

#include "nntp/nntp.h"

namespace {

struct NameCase {
    const char* text;
    const char* host;
    const char* port;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.text));
}

class SplitServerName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SplitServerName, GivesHostAndPort) {
    ServerName n = splitServerName(GetParam().text);
    EXPECT_EQ(n.host, GetParam().host);
    EXPECT_EQ(n.port, GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(ServerNames, SplitServerName,
                         ::testing::Values(NameCase{"news.example.com", "news.example.com", ""},
                                           NameCase{"host:1119", "host", "1119"},
                                           NameCase{"127.0.0.1:119", "127.0.0.1", "119"},
                                           NameCase{"[::1]:1119", "::1", "1119"},
                                           NameCase{"[::1]", "::1", ""},
                                           NameCase{"[::1]:", "::1", ""},
                                           NameCase{"::1", "::1", ""},
                                           NameCase{"fe80::1:2", "fe80::1:2", ""},
                                           NameCase{"[2001:db8::7]:563", "2001:db8::7", "563"}));

} // namespace
