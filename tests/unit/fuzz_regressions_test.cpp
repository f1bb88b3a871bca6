// Inputs on which the fuzz targets in fuzz/ found a broken property, kept
// as plain tests so that each fault stays mended once it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

#include "files/files.h"
#include "mime/mime.h"
#include "nntp/nntp.h"
#include "reader/reader.h"
#include "screens/article_view.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The reader's end of a socket pair; a thread writes the server's bytes.
class ServedStream {
  public:
    explicit ServedStream(std::string bytes) {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) throw std::runtime_error("socketpair");
        conn.fd = sv[0];
        server_ = sv[1];
        // A reader that waits for bytes that never come fails instead of hanging.
        timeval limit{10, 0};
        setsockopt(sv[0], SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        writer_ = std::thread([this, bytes = std::move(bytes)] {
            for (size_t done = 0; done < bytes.size();) {
                ssize_t n = send(server_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            shutdown(server_, SHUT_WR);
        });
    }
    ~ServedStream() {
        shutdown(conn.fd, SHUT_RDWR);
        writer_.join();
        close(conn.fd);
        close(server_);
    }
    Connection conn{false};

  private:
    int server_ = -1;
    std::thread writer_;
};

// Past the cap, the line being received is completed and shortened to a
// bound. Its end must still be the stream's CR LF: a lone CR, a byte that
// is dropped and a lone LF in between are no line end.
TEST(FuzzRegressions, OverlongLinePastTheCapEndsOnlyAtItsCrLf) {
    std::string longLine = std::string(200000, 'a') + "\rX\n.";
    ServedStream s(longLine + "\r\n299 inside\r\n.\r\n299 next\r\n");
    std::string block, line;
    int portions = 0;
    do {
        readTextResponse(s.conn, block);
        ASSERT_LT(++portions, 10);
    } while (s.conn.responseTruncated);
    EXPECT_NE(block.find("299 inside"), std::string::npos) << "the block ended early";
    EXPECT_EQ(readStatusLine(s.conn, line), 299);
    EXPECT_EQ(line, "299 next");
}

// Sets the locale for one test: velk runs in the user's UTF-8 locale.
class Utf8Locale : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = setlocale(LC_ALL, nullptr);
        if (!setlocale(LC_ALL, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    }
    void TearDown() override { setlocale(LC_ALL, old_.c_str()); }

  private:
    std::string old_;
};

// glibc's converter from its own UTF-8 aliases passes on sequences beyond
// U+10FFFF, and a NUL in a charset name makes it the locale's charset.
TEST_F(Utf8Locale, ConvertedTextIsAlwaysValidUtf8) {
    struct Case {
        std::string bytes, charset;
    };
    for (const Case& c : {Case{"\xF5\xAC\x8A\x9D", "utf8"}, Case{"a\xF7\xB4\xB4\xB4z", "UTF8"},
                          Case{"\xF7\xB4\xB4\xB4", std::string(1, '\0')}}) {
        SCOPED_TRACE(c.charset);
        EXPECT_TRUE(isValidUtf8(toUtf8(c.bytes, c.charset)));
    }
    EXPECT_TRUE(isValidUtf8(decodeHeader("=?utf8?q?=F5=AC=8A=9D?=")));
    EXPECT_TRUE(isValidUtf8(decodeHeader("=?\0?q?=F7=B4=B4=B4?="s)));
}

// An encoded word may stand for any bytes, CR LF and a "." line among them.
// Decoded, a header must stay one line of the article: else it ends the
// article early (the viewer stops at the "." line) or adds header lines
// that the article does not have.
TEST(FuzzRegressions, DecodedHeaderStaysOneLine) {
    std::string article = "Subject: =?utf-8?q?a=0D=0A.=0D=0Ab?=\r\n"
                          "From: =?utf-8?q?x=0D=0AFrom:_forged?=\r\n\r\nbody\r\n.\r\n";
    std::vector<std::string> lines = splitArticle(decodeArticle(article), 0, nullptr);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "body"), lines.end()) << "the body is lost";
    size_t froms = std::count_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.rfind("From:", 0) == 0; });
    EXPECT_EQ(froms, 1u) << "a decoded header made a header line of its own";
}

// Parameter names with stray section marks ("name**", a section number
// past the bound or no number at all) are no sections: they threw out of
// the number parse and ended the process.
TEST(FuzzRegressions, MalformedParameterSectionsAreIgnored) {
    std::string article = "Content-Type: application/x-y; name**=a; name*99=b;\r\n"
                          " filename*x*=c; name*0*=utf-8''ok%2Ebin\r\n\r\nz\r\n.\r\n";
    std::vector<ArticlePart> parts = articleParts(article);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].fileName, "ok.bin");
}

// news.grp in a scratch ETC directory, the table emptied around the test.
class OwnNewsGrp : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velk-regress-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        setenv("ETC", (dir_.string() + "/").c_str(), 1);
        clearTable();
    }
    void TearDown() override {
        clearTable();
        unsetenv("ETC");
        fs::remove_all(dir_);
    }
    static void clearTable() {
        subscriptions.slots.clear();
        subscriptions.surplusLines.clear();
    }

  private:
    fs::path dir_;
};

// A group read here and there over a long time has thousands of ranges;
// its line is longer than the 16383 bytes the reader takes at a time.
TEST_F(OwnNewsGrp, GroupWithThousandsOfRangesReadsBackWhole) {
    Subscription& s = subscriptions.slots.emplace_back();
    s.name = "comp.sparse";
    for (long n = 1; n < 2000 * 10; n += 10)
        s.readRanges.push_back({n, n + 1});
    std::vector<ReadRange> written = s.readRanges;
    ASSERT_TRUE(saveSubscriptions());
    clearTable();
    ASSERT_TRUE(loadSubscriptions());
    ASSERT_EQ(subscriptions.count(), 1);
    EXPECT_EQ(subscriptions.slots[0].name, "comp.sparse");
    EXPECT_EQ(subscriptions.slots[0].readRanges, written);
}

} // namespace
