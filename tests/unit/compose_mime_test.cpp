// A composed article or mail made ready to send.
#include <gtest/gtest.h>

#include "compose/private.h"

namespace {

const std::string mimeHeaders = "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
                                "Content-Transfer-Encoding: 8bit\n";

TEST(WithMime, LeavesAnAsciiTextAsItIs) {
    for (std::string text : {"Subject: s\nFrom: a@x\n\nbody\n", "Subject: =?UTF-8?Q?x?=\n\nb\n",
                             "Subject: headers only\n"})
        EXPECT_EQ(withMime(text), text);
}

TEST(WithMime, EncodesTextHeadersAndLabelsTheBody) {
    const struct {
        const char* name;
        std::string text;
        std::string sent;
    } cases[] = {
        {"8-bit body",
         "Newsgroups: g\nSubject: s\n\nGr\xC3\xBC\xC3\x9F"
         "e\n",
         "Newsgroups: g\nSubject: s\n" + mimeHeaders +
             "\nGr\xC3\xBC\xC3\x9F"
             "e\n"},
        {"subject and name", "Subject: Re: K\xC3\xB6ln\nFrom: J\xC3\xB6rg <j@x>\n\nascii\n",
         "Subject: Re: =?UTF-8?Q?K=C3=B6ln?=\nFrom: =?UTF-8?Q?J=C3=B6rg?= <j@x>\n" + mimeHeaders +
             "\nascii\n"},
        {"a body in ISO-8859-1", "Subject: s\n\ncaf\xE9\n",
         "Subject: s\n" + mimeHeaders + "\ncaf\xC3\xA9\n"},
        {"a folded subject, CR LF lines", "Subject: Re:\r\n caf\xC3\xA9\r\nX: y\r\n\r\nb\r\n",
         "Subject: Re: =?UTF-8?Q?caf=C3=A9?=\nX: y\n" + mimeHeaders + "\nb\r\n"},
        {"the user's own Content-Type",
         "Subject: s\nContent-Type: text/plain; charset=UTF-8\n\n\xC3\xA4\n",
         "Subject: s\nContent-Type: text/plain; charset=UTF-8\n\n\xC3\xA4\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withMime(c.text), c.sent) << c.name;
}

TEST(WithMime, FoldsEncodedHeadersWithin76Columns) {
    std::string subject;
    for (int i = 0; i < 30; ++i)
        subject += "Gr\xC3\xBC\xC3\x9F"
                   "e ";
    std::string sent = withMime("Subject: " + subject + "\n\nb\n");
    std::string headers = sent.substr(0, sent.find("\n\n") + 1);
    size_t lines = 0;
    for (size_t at = 0; at < headers.size(); ++lines) {
        size_t end = headers.find('\n', at);
        EXPECT_LE(end - at, 76u) << headers.substr(at, end - at);
        at = end + 1;
    }
    EXPECT_GT(lines, 5u) << headers;
}

} // namespace
