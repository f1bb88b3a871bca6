// Encoded words, charsets and transfer encodings turned into UTF-8.
#include <gtest/gtest.h>

#include "mime/mime.h"

namespace {

struct HeaderCase {
    const char* name;
    std::string raw;
    std::string shown;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(DecodeHeader, ShowsUtf8) {
    EXPECT_EQ(decodeHeader(GetParam().raw), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Mime, DecodeHeader,
    ::testing::Values(
        HeaderCase{"QUtf8", "=?UTF-8?Q?=C3=87a_marche?=", "Ça marche"},
        HeaderCase{"BUtf8", "=?utf-8?b?w4dhIG1hcmNoZQ==?=", "Ça marche"},
        HeaderCase{"QLatin1", "=?ISO-8859-1?Q?Gr=FC=DFe?=", "Grüße"},
        HeaderCase{"BKoi8r", "=?KOI8-R?B?8NLJ18XU?=", "Привет"},
        HeaderCase{"AdjacentWordsJoinWithoutTheBlank", "=?UTF-8?Q?a?= =?UTF-8?Q?b?=", "ab"},
        HeaderCase{"TextAroundWordsStays", "Re: =?UTF-8?Q?caf=C3=A9?= ok", "Re: café ok"},
        HeaderCase{"LanguageSuffix", "=?UTF-8*fr?Q?=C3=A9t=C3=A9?=", "été"},
        HeaderCase{"Raw8BitUtf8Stays",
                   "Stra\xC3\x9F"
                   "e",
                   "Straße"},
        HeaderCase{"Raw8BitLatin1",
                   "Stra\xDF"
                   "e",
                   "Straße"},
        HeaderCase{"NotAWordStays", "=?broken", "=?broken"},
        HeaderCase{"UnknownEncodingStays", "=?UTF-8?X?abc?=", "=?UTF-8?X?abc?="},
        HeaderCase{"UnknownCharsetIsLatin1", "=?x-no-such?Q?=E9?=", "é"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mime, PlainAsciiNeedsNoDecoding) {
    EXPECT_FALSE(needsDecoding("123 Plain subject"));
    EXPECT_FALSE(needsDecoding("123 Stra\xC3\x9F"
                               "e"));
    EXPECT_TRUE(needsDecoding("123 =?UTF-8?Q?x?="));
    EXPECT_TRUE(needsDecoding("123 Stra\xDF"
                              "e"));
}

TEST(Mime, ConversionNeverLosesTheRestOfTheText) {
    // An invalid byte in the middle of UTF-16 input is replaced, the rest kept.
    EXPECT_EQ(toUtf8(std::string("a\xC3(b", 4), "UTF-8"), "a\xC3\x83(b");
    EXPECT_EQ(toUtf8("\xE9t\xE9", "windows-1252"), "été");
}

std::string article(const std::string& headers, const std::string& body) {
    return headers + "\r\n\r\n" + body + ".\r\n";
}

TEST(Mime, QuotedPrintableLatin1BodyIsDecoded) {
    std::string in = article(
        "Subject: =?ISO-8859-1?Q?=E9t=E9?=\r\nContent-Type: text/plain; charset=\"iso-8859-1\"\r\n"
        "Content-Transfer-Encoding: quoted-printable",
        "Caf=E9 au lait, soft=\r\nbreak\r\n=2E\r\n");
    EXPECT_EQ(decodeArticle(in),
              "Subject: été\r\nContent-Type: text/plain; charset=\"iso-8859-1\"\r\n"
              "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
              "Café au lait, softbreak\r\n..\r\n.\r\n");
}

TEST(Mime, Base64Utf8BodyIsDecoded) {
    std::string in =
        article("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64",
                "w4dhIG1hcmNoZQpsaW5lIHR3bwo=\r\n");
    EXPECT_NE(decodeArticle(in).find("\r\n\r\nÇa marche\r\nline two\r\n.\r\n"), std::string::npos);
}

TEST(Mime, BodyWithoutCharsetIsUtf8WhenValidElseLatin1) {
    EXPECT_NE(decodeArticle(article("Subject: x", "gr\xC3\xBC\xC3\x9F\r\n")).find("grüß"),
              std::string::npos);
    EXPECT_NE(decodeArticle(article("Subject: x", "gr\xFC\xDF\r\n")).find("grüß"),
              std::string::npos);
}

TEST(Mime, MultipartTextPartsAreDecodedOthersNamed) {
    std::string in = article("Content-Type: multipart/mixed; boundary=\"XX\"",
                             "preamble\r\n--XX\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
                             "Content-Transfer-Encoding: quoted-printable\r\n\r\nn=E9\r\n--XX\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n=E9raw\r\n--XX--\r\n");
    std::string out = decodeArticle(in);
    EXPECT_NE(out.find("\r\n\r\nné\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\r\n[part 2: application/octet-stream, 7 bytes]\r\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("preamble"), std::string::npos) << out;
    EXPECT_EQ(out.find("--XX"), std::string::npos) << out;
}

TEST(Mime, HeadersOnlyArticleGainsNoEmptyLine) {
    EXPECT_EQ(decodeArticle("Subject: x\r\n.\r\n"), "Subject: x\r\n.\r\n");
}

} // namespace
