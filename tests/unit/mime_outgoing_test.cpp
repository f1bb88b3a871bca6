// Header values for sending: encoded words, and addresses for the mailer.
#include <gtest/gtest.h>

#include <regex>

#include "mime/mime.h"

namespace {

// Every word an encoded word of RFC 2047 at most 75 characters long.
void expectValidWords(const std::string& words) {
    static const std::regex word("=\\?UTF-8\\?Q\\?[A-Za-z0-9!*+/_=-]*\\?=");
    size_t at = 0;
    while (at <= words.size()) {
        size_t end = std::min(words.find(' ', at), words.size());
        std::string w = words.substr(at, end - at);
        EXPECT_TRUE(std::regex_match(w, word)) << w;
        EXPECT_LE(w.size(), 75u) << w;
        at = end + 1;
    }
}

TEST(EncodeWords, DecodeBackToTheTextAndNeverSplitACharacter) {
    const std::string texts[] = {
        "Gr\xC3\xBC\xC3\x9F"
        "e aus K\xC3\xB6ln",
        std::string(40, 'a') + "\xE2\x82\xAC" + std::string(40, 'b'),
        [] {
            std::string s;
            for (int i = 0; i < 40; ++i)
                s += "\xE6\x97\xA5"; // a three-byte character, over several words
            return s;
        }(),
        "?=_=?\"(),.:;<>@[\\] \xC3\xA4",
    };
    for (const std::string& text : texts) {
        std::string words = encodeWords(text);
        expectValidWords(words);
        EXPECT_EQ(decodeHeader(words), text) << words;
    }
    EXPECT_EQ(encodeWords("\xE4"), "=?UTF-8?Q?=C3=A4?=") << "ISO-8859-1 taken as such";
}

TEST(EncodeUnstructured, EncodesOnlyTheSpanWithNonAscii) {
    const std::pair<std::string, std::string> cases[] = {
        {"Plain subject", "Plain subject"},
        {"Re: =?UTF-8?Q?already?= encoded", "Re: =?UTF-8?Q?already?= encoded"},
        {"Re: Gr\xC3\xBC\xC3\x9F"
         "e aus K\xC3\xB6ln!",
         "Re: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln!?="},
        {"caf\xC3\xA9 and more", "=?UTF-8?Q?caf=C3=A9?= and more"},
    };
    for (const auto& [value, sent] : cases)
        EXPECT_EQ(encodeUnstructured(value), sent) << value;
}

TEST(EncodeAddressList, EncodesDisplayNamesAndKeepsAddresses) {
    const std::pair<std::string, std::string> cases[] = {
        {"Jo Doe <jo@x.test>", "Jo Doe <jo@x.test>"},
        {"J\xC3\xB6rg M\xC3\xBCller <jm@x.test>", "=?UTF-8?Q?J=C3=B6rg_M=C3=BCller?= <jm@x.test>"},
        {"\"M\xC3\xBCller, J\xC3\xB6rg\" <jm@x.test>, b@x.test",
         "=?UTF-8?Q?M=C3=BCller=2C_J=C3=B6rg?= <jm@x.test>, b@x.test"},
    };
    for (const auto& [value, sent] : cases)
        EXPECT_EQ(encodeAddressList(value), sent) << value;
}

TEST(BareAddresses, ReadsTheListAsRfc5322Says) {
    using List = std::vector<std::string>;
    const std::pair<std::string, List> cases[] = {
        {"Ann Author <ann@author.test>", {"ann@author.test"}},
        {"ann@author.test (Ann Author)", {"ann@author.test"}},
        {"\"Doe, Jo\" <jo@x.test>, =?UTF-8?Q?J=C3=B6?= <j@x.test>", {"jo@x.test", "j@x.test"}},
        {"friends: a@x.test, B <b@x.test>;, c@x.test", {"a@x.test", "b@x.test", "c@x.test"}},
        {"J\xC3\xB6rg <jm@x.test>", {"jm@x.test"}},
        {"", {}},
    };
    for (const auto& [value, addresses] : cases)
        EXPECT_EQ(bareAddresses(value), addresses) << value;
}

} // namespace
