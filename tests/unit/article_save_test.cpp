// Appending the shown article to a file.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "screens/article_view.h"

namespace {

class AppendArticle : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string templ = ::testing::TempDir() + "velk-append-XXXXXX";
        dir = mkdtemp(templ.data());
        setenv("ETC", dir.c_str(), 1);
        articleView.raw = "Subject: x\r\n\r\n\tbody\r\n..\r\n.\r\n";
        articleView.rotated = false;
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        unsetenv("ETC");
    }
    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string copy() {
        return "Subject: x\r\n \r\n     body\r\n.\r\n" + utf8Rule + "\r\n" + std::string(71, '=') +
               "\r\n";
    }
    std::string dir;
    const std::string utf8Rule = [] {
        std::string r;
        for (int i = 0; i < 25; ++i)
            r += "═";
        r += "  Bottom of News   ";
        for (int i = 0; i < 33; ++i)
            r += "═";
        return r;
    }();
};

TEST_F(AppendArticle, NewUsefulNewInTheEtcDirectory) {
    auto path = appendArticle(std::nullopt);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, dir + "/useful.new");
    EXPECT_EQ(read(*path), copy() + "\x1A");
}

TEST_F(AppendArticle, TwiceGivesTwoCopiesAndOneEndMark) {
    appendArticle(std::nullopt);
    appendArticle(std::nullopt);
    EXPECT_EQ(read(dir + "/useful.new"), copy() + copy() + "\x1A");
}

TEST_F(AppendArticle, FileEndingInTheEndMarkHasItOverwritten) {
    write(dir + "/f", "earlier\r\n\x1A");
    ASSERT_TRUE(appendArticle(dir + "/f"));
    EXPECT_EQ(read(dir + "/f"), "earlier\r\n" + copy() + "\x1A");
}

TEST_F(AppendArticle, FileWithoutTheEndMarkKeepsAllItsBytes) {
    std::string bytes("text\x1A in the middle\0and no mark", 29);
    write(dir + "/f", bytes);
    ASSERT_TRUE(appendArticle(dir + "/f"));
    EXPECT_EQ(read(dir + "/f"), bytes + copy() + "\x1A");
}

TEST_F(AppendArticle, RotatedTextIsWhatIsAppended) {
    articleView.rotated = true;
    appendArticle(dir + "/f");
    EXPECT_NE(read(dir + "/f").find("Fhowrpg: k\r\n"), std::string::npos);
}

TEST_F(AppendArticle, TheCopyIsUtf8TextWhateverTheArticlesCharset) {
    articleView.raw = "Content-Type: text/plain; charset=ISO-8859-1\r\n"
                      "Content-Transfer-Encoding: quoted-printable\r\n\r\nGr=FC=DFe\r\n.\r\n";
    appendArticle(dir + "/f");
    std::string copy = read(dir + "/f");
    EXPECT_NE(copy.find("\r\nGrüße\r\n"), std::string::npos) << copy;
    EXPECT_EQ(copy.find('\xCD'), std::string::npos) << "no byte of the PC's character set";
}

// Python's mailbox module reads what mail tools read.
std::string pythonReads(const std::string& path) {
    std::string command =
        "python3 -c 'import mailbox, sys\n"
        "for m in mailbox.mbox(sys.argv[1]):\n"
        "    b = m.get_payload(decode=True).decode(m.get_content_charset() or \"ascii\")\n"
        "    print(m[\"Subject\"], m.get_content_type(), repr(b))' " +
        path;
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[512];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    if (p) pclose(p);
    return out;
}

TEST_F(AppendArticle, AMailboxTakesWholeMessagesWithTheirBodiesInUtf8) {
    articleView.raw = "Subject: Greetings\r\nContent-Type: text/plain; charset=ISO-8859-1\r\n"
                      "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                      "Gr=FC=DFe\r\nFrom here on\r\n..dot\r\n.\r\n";
    std::string path = dir + "/x.mbox";
    ASSERT_TRUE(appendArticle(path));
    ASSERT_TRUE(appendArticle(path));
    std::string message = "Greetings text/plain 'Grüße\\n>From here on\\n.dot\\n'\n";
    EXPECT_EQ(pythonReads(path), message + message) << read(path);
    EXPECT_EQ(read(path).find("quoted-printable"), std::string::npos)
        << "the MIME headers say UTF-8";
    EXPECT_EQ(read(path).find('\x1A'), std::string::npos);

    write(dir + "/mail", "From a Tue Dec 22 09:00:00 2026\nSubject: old\n\nold body\n\n");
    ASSERT_TRUE(appendArticle(dir + "/mail")) << "a file that is a mailbox already";
    EXPECT_EQ(pythonReads(dir + "/mail"), "old text/plain 'old body\\n'\n" + message);
}

TEST_F(AppendArticle, AFileThatCannotBeOpenedGivesNone) {
    EXPECT_FALSE(appendArticle(dir));
    EXPECT_FALSE(appendArticle(dir + "/missing-dir/f"));
}

} // namespace
