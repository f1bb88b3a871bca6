// news.auth: which line logs in to which server, what the password is, and
// which files are refused because others could read or swap them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "app/login.h"

namespace {

namespace fs = std::filesystem;

// A fresh ETC directory for each test.
class NewsAuthFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velk-auth-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        if (const char* old = getenv("ETC")) oldEtc = old;
        setenv("ETC", dir.c_str(), 1);
    }
    void TearDown() override {
        if (oldEtc.empty())
            unsetenv("ETC");
        else
            setenv("ETC", oldEtc.c_str(), 1);
        fs::remove_all(dir);
    }
    std::string file() const { return dir + "/news.auth"; }
    void write(const std::string& text, mode_t mode = 0600) const {
        std::ofstream(file(), std::ios::binary) << text;
        chmod(file().c_str(), mode);
    }
    // The login found for the server, and what was printed on the way.
    bool login(const std::string& server, std::string& user, std::string& password,
               std::string& printed) const {
        testing::internal::CaptureStdout();
        bool found = loginFromFile(server, user, password);
        printed = testing::internal::GetCapturedStdout();
        return found;
    }

    std::string dir, oldEtc;
};

struct LineCase {
    const char* name;
    const char* text;
    const char* user; // nullptr: no login for the server
    const char* password;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class NewsAuthLines : public NewsAuthFile, public ::testing::WithParamInterface<LineCase> {};

TEST_P(NewsAuthLines, GiveTheServersUserAndTheRestOfTheLineAsPassword) {
    write(GetParam().text);
    std::string user = "x", password = "x", printed;
    bool found = login("news.example:119", user, password, printed);
    EXPECT_EQ(printed, "");
    ASSERT_EQ(found, GetParam().user != nullptr);
    EXPECT_EQ(user, GetParam().user ? GetParam().user : "");
    EXPECT_EQ(password, GetParam().password ? GetParam().password : "");
}

INSTANTIATE_TEST_SUITE_P(
    Login, NewsAuthLines,
    ::testing::Values(
        LineCase{"Plain", "news.example:119 jo secret\n", "jo", "secret"},
        LineCase{"HostAlone", "news.example jo secret\n", "jo", "secret"},
        LineCase{"BlanksInsideThePassword", "news.example jo correct horse  battery\n", "jo",
                 "correct horse  battery"},
        LineCase{"TrailingBlankIsPartOfIt", "news.example jo pass \n", "jo", "pass "},
        LineCase{"OneCrOfTheLineEndStripped", "news.example jo pass\r\n", "jo", "pass"},
        LineCase{"OnlyOneCrStripped", "news.example jo pass\r\r\n", "jo", "pass\r"},
        LineCase{"TabsSeparate", "news.example\tjo\tpa ss\n", "jo", "pa ss"},
        LineCase{"NoFinalLineEnd", "news.example jo secret", "jo", "secret"},
        LineCase{"OtherServersPassedOver", "other.example someone else\nnews.example jo secret\n",
                 "jo", "secret"},
        LineCase{"LineWithoutPasswordPassedOver", "news.example jo\nnews.example al pw\n", "al",
                 "pw"},
        LineCase{"NoLineForTheServer", "other.example jo secret\n", nullptr, nullptr},
        LineCase{"Empty", "", nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    mode_t mode;
    bool foreignOwner;
    const char* says;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedNewsAuth : public NewsAuthFile, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedNewsAuth, IsNotUsedAndTheMessageNamesIt) {
    write("news.example jo secret\n", GetParam().mode);
    if (GetParam().foreignOwner) {
        ASSERT_EQ(chown(file().c_str(), getuid() + 1, -1), 0);
    }
    std::string user, password, printed;
    EXPECT_FALSE(login("news.example", user, password, printed));
    EXPECT_EQ(user, "");
    EXPECT_EQ(password, "");
    EXPECT_NE(printed.find(file() + GetParam().says), std::string::npos) << printed;
}

INSTANTIATE_TEST_SUITE_P(
    Login, RefusedNewsAuth,
    ::testing::Values(
        RefusedCase{"GroupMayRead", 0640, false, " may be read or changed by others"},
        RefusedCase{"OthersMayRead", 0604, false, " may be read or changed by others"},
        RefusedCase{"GroupMayWrite", 0620, false, " may be read or changed by others"},
        RefusedCase{"OwnedByAnotherUser", 0600, true, " belongs to another user"}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO would block the open (or the read) until someone writes to it:
// start-up must go on at once.
TEST_F(NewsAuthFile, FifoIsRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo(file().c_str(), 0600), 0);
    std::string user, password, printed;
    EXPECT_FALSE(login("news.example", user, password, printed));
    EXPECT_NE(printed.find(file() + " is a FIFO"), std::string::npos) << printed;
}

TEST_F(NewsAuthFile, DirectoryIsRefused) {
    fs::create_directory(file());
    std::string user, password, printed;
    EXPECT_FALSE(login("news.example", user, password, printed));
    EXPECT_NE(printed.find(file() + " is a directory"), std::string::npos) << printed;
}

TEST_F(NewsAuthFile, MissingFileSaysNothing) {
    std::string user, password, printed;
    EXPECT_FALSE(login("news.example", user, password, printed));
    EXPECT_EQ(printed, "");
}

} // namespace
