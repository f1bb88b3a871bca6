// Multipart articles taken apart: which parts a reader gets, in which
// order, decoded, with their names.
#include <gtest/gtest.h>

#include "mime/mime.h"

// Found by the printer of the test framework, next to the type.
void PrintTo(const ArticlePart& p, std::ostream* os) {
    *os << "{" << p.type << ", \"" << p.fileName << "\", \"" << p.bytes << "\", " << p.text << "}";
}

namespace {

// An article as the server sends it, from lines joined by "\n".
std::string article(const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        out += (line.rfind('.', 0) == 0 ? "." : "") + line + "\r\n";
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out + ".\r\n";
}

struct Expected {
    std::string type, fileName, bytes;
    bool text;
};

bool operator==(const ArticlePart& p, const Expected& e) {
    return p.type == e.type && p.fileName == e.fileName && p.bytes == e.bytes && p.text == e.text;
}

struct PartsCase {
    const char* name;
    std::string article;
    std::vector<Expected> parts;
};

void PrintTo(const PartsCase& c, std::ostream* os) {
    *os << c.name;
}

class ArticleParts : public ::testing::TestWithParam<PartsCase> {};

TEST_P(ArticleParts, AreTheLeavesInOrder) {
    std::vector<ArticlePart> parts = articleParts(article(GetParam().article));
    ASSERT_EQ(parts.size(), GetParam().parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
        EXPECT_TRUE(parts[i] == GetParam().parts[i])
            << "part " << i + 1 << ": " << ::testing::PrintToString(parts[i]);
}

const std::string mixedHead = "Subject: x\nMIME-Version: 1.0\n"
                              "Content-Type: multipart/mixed; boundary=\"=_b1\"\n\n";

INSTANTIATE_TEST_SUITE_P(
    Mime, ArticleParts,
    ::testing::Values(
        PartsCase{"TextAndBase64Attachment",
                  mixedHead + "This is a MIME message.\n--=_b1\n"
                              "Content-Type: text/plain; charset=iso-8859-1\n"
                              "Content-Transfer-Encoding: quoted-printable\n\n"
                              "caf=E9 au =\nlait\n.dot\n--=_b1\n"
                              "Content-Type: image/png\n"
                              "Content-Disposition: attachment; filename=\"photo.png\"\n"
                              "Content-Transfer-Encoding: base64\n\n"
                              "iVBO\nRw0K\n--=_b1--\nepilogue\n",
                  {{"text/plain", "", "caf\xE9 au lait\n.dot\n", true},
                   {"image/png", "photo.png", "\x89PNG\r\n", false}}},
        PartsCase{
            "NestedAlternativeChoosesPlainText",
            mixedHead + "--=_b1\n"
                        "Content-Type: multipart/alternative; boundary=b2\n\n"
                        "--b2\nContent-Type: text/html\n\n<p>hi</p>\n"
                        "--b2\nContent-Type: text/plain\n\nhi\n--b2--\n"
                        "--=_b1\nContent-Type: application/pdf; name=doc.pdf\n\n%PDF\n"
                        "--=_b1--\n",
            {{"text/plain", "", "hi\n", true}, {"application/pdf", "doc.pdf", "%PDF\n", false}}},
        PartsCase{"AlternativeWithoutPlainTakesOtherText",
                  "Content-Type: multipart/alternative; boundary=b\n\n"
                  "--b\nContent-Type: image/gif\n\nGIF\n--b\nContent-Type: text/html\n\n<b>x</b>\n"
                  "--b\nContent-Type: application/x-rich\n\nR\n--b--\n",
                  {{"text/html", "", "<b>x</b>\n", true}}},
        PartsCase{"MissingFinalBoundaryEndsAtTheEnd",
                  mixedHead + "--=_b1\n\nfirst\n--=_b1\nContent-Type: text/x-diff\n\n+a\n-b\n",
                  {{"text/plain", "", "first\n", true}, {"text/x-diff", "", "+a\n-b\n", true}}},
        PartsCase{
            "LineThatOnlyStartsWithTheBoundaryIsText",
            mixedHead + "--=_b1\n\n--=_b1x is text\n--=_b1  \n\nsecond\n--=_b1--  \n",
            {{"text/plain", "", "--=_b1x is text\n", true}, {"text/plain", "", "second\n", true}}},
        PartsCase{"Rfc2047NameAndRfc2231Continuations",
                  mixedHead + "--=_b1\nContent-Type: image/jpeg;\n"
                              " name=\"=?UTF-8?B?w6l0w6kuanBn?=\"\n\nJ\n"
                              "--=_b1\nContent-Type: application/octet-stream\n"
                              "Content-Disposition: attachment;\n"
                              " filename*0*=iso-8859-1''%E9t%E9;\n filename*1=\"_long\";"
                              " filename*2*=%2Etxt\n\nT\n"
                              "--=_b1\nContent-Type: text/plain; name=\"plain \\\"q\\\".txt\"\n"
                              "Content-Disposition: inline; filename*=UTF-8''na%C3%AFve.txt;"
                              " filename=naive.txt\n\nN\n--=_b1--\n",
                  {{"image/jpeg", "\xC3\xA9t\xC3\xA9.jpg", "J\n", false},
                   {"application/octet-stream", "\xC3\xA9t\xC3\xA9_long.txt", "T\n", false},
                   {"text/plain", "na\xC3\xAFve.txt", "N\n", true}}},
        PartsCase{"MultipartWithoutBoundaryIsText",
                  "Content-Type: multipart/mixed\n\n--x\nbody\n",
                  {{"multipart/mixed", "", "--x\nbody\n", true}}},
        PartsCase{"DigestPartsAreMessages",
                  "Content-Type: multipart/digest; boundary=d\n\n--d\n\nSubject: one\n\n1\n--d--\n",
                  {{"message/rfc822", "", "Subject: one\n\n1\n", false}}},
        PartsCase{"SinglePartBinaryArticle",
                  "Content-Type: application/zip; name=a.zip\nContent-Transfer-Encoding: BASE64\n\n"
                  "UEsD\nBA==\n",
                  {{"application/zip", "a.zip", "PK\x03\x04", false}}},
        PartsCase{"PlainArticleIsOneTextPart",
                  "Subject: x\n\nline\n",
                  {{"text/plain", "", "line\n", true}}}),
    [](const auto& info) { return std::string(info.param.name); });

std::string nested(int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "Content-Type: multipart/mixed; boundary=n" + std::to_string(i) + "\n\n--n" +
                std::to_string(i) + "\n";
        close = "--n" + std::to_string(i) + "--\n" + close;
    }
    return open + "Content-Type: text/plain\n\ndeep\n" + close;
}

TEST(ArticlePartsBounds, DeepNestingEndsInOnePart) {
    std::vector<ArticlePart> parts = articleParts(article(nested(5)));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].bytes, "deep\n") << "real nesting is taken apart";

    parts = articleParts(article(nested(5000)));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].type, "multipart/mixed") << "too deep: the rest is one part";
    EXPECT_FALSE(parts[0].text);
}

TEST(ArticlePartsBounds, ManyPartsAreCutAndSaidSo) {
    std::string flat = mixedHead, inAlternatives = mixedHead;
    for (int i = 0; i < 20000; ++i) {
        flat += "--=_b1\nContent-Type: application/x-" + std::to_string(i) + "\n\nx\n";
        inAlternatives += "--=_b1\nContent-Type: multipart/alternative; boundary=a\n\n"
                          "--a\n\nx\n--a--\n";
    }
    for (const std::string& text : {flat, inAlternatives}) {
        std::string a = article(text);
        EXPECT_LE(articleParts(a).size(), 256u);
        EXPECT_NE(decodeArticle(a).find("\r\n[more parts left out]\r\n.\r\n"), std::string::npos);
    }
}

TEST(DecodeArticle, ShowsTextPartsAndNamesTheOthers) {
    std::string a = article(mixedHead + "--=_b1\nContent-Transfer-Encoding: base64\n\n"
                                        "SGVsbG8K\n--=_b1\n"
                                        "Content-Type: application/octet-stream; name=\"d.bin\"\n"
                                        "Content-Transfer-Encoding: base64\n\nAAAA\n"
                                        "--=_b1\nContent-Type: text/plain; charset=koi8-r\n\n"
                                        "\xF0\xD2\xC9\n--=_b1--\n");
    EXPECT_EQ(decodeArticle(a), "Subject: x\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: multipart/mixed; boundary=\"=_b1\"\r\n\r\n"
                                "Hello\r\n\r\n"
                                "[part 2: application/octet-stream, \"d.bin\", 3 bytes]\r\n\r\n"
                                "[part 3: text/plain, 4 bytes]\r\nПри\r\n.\r\n");
    EXPECT_EQ(decodeArticle(a, false), "Subject: x\r\nMIME-Version: 1.0\r\n"
                                       "Content-Type: multipart/mixed; boundary=\"=_b1\"\r\n\r\n"
                                       "Hello\r\n\r\nПри\r\n.\r\n")
        << "a quote takes the text parts alone";
}

struct LabelCase {
    ArticlePart part;
    size_t number;
    std::string label;
};

TEST(PartLabel, NamesTypeNameAndDecodedSize) {
    const LabelCase cases[] = {
        {{"image/png", "", "photo.png", std::string(48 * 1024 + 100, 'x'), false},
         2,
         "[part 2: image/png, \"photo.png\", 48 KB]"},
        {{"application/pdf", "", "", std::string(1023, 'x'), false},
         1,
         "[part 1: application/pdf, 1023 bytes]"},
        {{"video/mp4", "", "a\r\nb\x1B.mp4", std::string(3 * 1024 * 1024 / 2, 'x'), false},
         3,
         "[part 3: video/mp4, \"a  b .mp4\", 1.5 MB]"},
    };
    for (const LabelCase& c : cases)
        EXPECT_EQ(partLabel(c.part, c.number), c.label);
}

TEST(SafeFileName, KeepsTheNameWithinOneDirectory) {
    const std::pair<std::string, std::string> cases[] = {
        {"photo.png", "photo.png"},
        {"../../etc/passwd", "_.._etc_passwd"},
        {"/etc/cron.d/x", "_etc_cron.d_x"},
        {"..\\win.ini", "_win.ini"},
        {".bashrc", "bashrc"},
        {"a\nb\x1B[31m\xC2\x9Bz.txt", "ab[31mz.txt"},
        {"été.txt", "été.txt"},
        {"", "part4"},
        {"...", "part4"},
        {std::string(300, 'a'), std::string(200, 'a')},
        {std::string(199, 'a') + "é", std::string(199, 'a')},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(safeFileName(name, 4), safe) << name;
}

} // namespace
