// Quoting the shown article, from the article as received, into a reply.
#include <gtest/gtest.h>

#include "compose/private.h"

namespace {

TEST(QuoteChar, IsAPrintableCodeFromVelkQuoteOrTheAngle) {
    const std::pair<const char*, char> cases[] = {
        {nullptr, '>'}, {"124", '|'}, {"58", ':'},  {"65", 'A'}, {"32", ' '},  {"7", '>'},
        {"300", '>'},   {"-62", '>'}, {"abc", '>'}, {"", '>'},   {"200", '>'},
    };
    for (auto [setting, quote] : cases)
        EXPECT_EQ(quoteChar(setting), quote) << (setting ? setting : "unset");
}

TEST(QuoteArticle, AttributesAndQuotesWholeLinesWithTheirTabs) {
    std::string longLine(130, 'x');
    std::string raw = "Path: a!b\r\nFrom: Ann <ann@x>\r\nMessage-ID: <m1@x>\r\nSubject: s\r\n\r\n"
                      "First\tline\r\n\r\n" +
                      longLine + "\r\n..dotted\r\n.\r\n";
    EXPECT_EQ(quoteArticle(raw, '>', false), "In  <m1@x>  Ann <ann@x> writes:\n"
                                             "> First\tline\n"
                                             "> \n"
                                             "> " +
                                                 longLine +
                                                 "\n"
                                                 "> .dotted\n");
}

TEST(QuoteArticle, ConvertsTheBodyAndTheNameToUtf8) {
    const struct {
        const char* name;
        std::string raw;
        std::string quote;
    } cases[] = {
        {"latin-1 body",
         "From: =?ISO-8859-1?Q?J=F6rg?= <j@x>\r\nContent-Type: text/plain; "
         "charset=ISO-8859-1\r\n\r\nGr\xFC\xDF"
         "e\r\n.\r\n",
         "J\xC3\xB6rg <j@x> writes:\n> Gr\xC3\xBC\xC3\x9F"
         "e\n"},
        {"quoted-printable",
         "From: a@x\r\nContent-Type: text/plain; charset=UTF-8\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
         "soft =\r\nbreak =C3=A4\r\n.\r\n",
         "a@x writes:\n> soft break \xC3\xA4\n"},
        {"koi8-r", "From: a@x\r\nContent-Type: text/plain; charset=koi8-r\r\n\r\n\xD0\xD2\r\n.\r\n",
         "a@x writes:\n> \xD0\xBF\xD1\x80\n"},
        {"multipart: the text parts, not the attachment",
         "From: a@x\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\naGkK\r\n--b\r\n"
         "Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw0K\r\n"
         "--b\r\nContent-Type: text/plain\r\n\r\nbye\r\n--b--\r\n.\r\n",
         "a@x writes:\n> hi\n> \n> bye\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quoteArticle(c.raw, '>', false), c.quote) << c.name;
}

TEST(QuoteArticle, WithoutFromOrIdTheAttributionEndsItsLine) {
    EXPECT_EQ(quoteArticle("Message-ID: <m1@x>\r\n\r\nBody\r\n.\r\n", '|', false),
              "In  <m1@x>\n| Body\n");
    EXPECT_EQ(quoteArticle("Subject: s\r\n\r\nBody\r\n.\r\n", '>', false), "> Body\n");
    EXPECT_EQ(quoteArticle("Subject: only headers\r\n.\r\n", '>', false), "");
}

TEST(QuoteArticle, QuotesRotatedTextAsShown) {
    EXPECT_EQ(quoteArticle("From: ann@x\r\n\r\nHello\r\n.\r\n", '>', true),
              "ann@x writes:\n> Uryyb\n");
}

} // namespace
