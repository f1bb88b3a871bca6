// news.grp under faults: a disk that fills up, a write the system refuses,
// a news.tmp in the way, and a process killed in the middle of a rewrite.
// Each scenario runs in a forked child, so that limits, mounts and kills
// stay there; the child reports what it found as text ("" = all held).
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/files.h"
#include "reader/reader.h"

namespace {

namespace fs = std::filesystem;

const std::string oldFile = "old.group 1 5\nother.group\n";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Runs `body` in a forked child and returns its report, or why there is
// none: it timed out (and was killed) or died.
std::string inChild(const std::function<std::string()>& body, int timeoutMs = 10000) {
    int p[2];
    if (pipe(p) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        std::string report = body();
        if (write(p[1], report.data(), report.size()) < 0) _exit(2);
        _exit(0);
    }
    close(p[1]);
    std::string report;
    pollfd in{p[0], POLLIN, 0};
    char buf[512];
    for (;;) {
        if (poll(&in, 1, timeoutMs) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            close(p[0]);
            return "timed out";
        }
        ssize_t n = read(p[0], buf, sizeof buf);
        if (n <= 0) break;
        report.append(buf, static_cast<size_t>(n));
    }
    close(p[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "child died with signal " + std::to_string(WTERMSIG(status));
    return report;
}

// A table whose file is `bytes` long or more: groups with many ranges.
// `variant` changes every number, so two tables give different files.
void fillTable(size_t bytes, long variant) {
    size_t written = 0;
    int n = 0;
    subscriptions.slots.clear();
    for (; written < bytes && n < maxSubscriptions; ++n) {
        Subscription& s = subscriptions.slots.emplace_back();
        s.name = "fault.group." + std::to_string(n);
        s.readRanges.clear();
        for (long r = 1; r < 400; r += 4)
            s.readRanges.push_back({r + variant, r + variant + 1});
        written += formatSubscriptionLine(s.name, s.readRanges).size() + 1;
    }
}

std::string tableText() {
    std::string text;
    for (int i = 0; i < subscriptions.count(); ++i)
        text += formatSubscriptionLine(subscriptions.slots[static_cast<size_t>(i)].name, subscriptions.slots[static_cast<size_t>(i)].readRanges) + "\n";
    return text;
}

class SubscriptionFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velk-faults-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // In the child: ETC is the directory, news.grp holds the old file.
    std::string prepare() const {
        setenv("ETC", (dir + "/").c_str(), 1);
        writeFile(dir + "/news.grp", oldFile);
        return "";
    }
    // In the child: the write must fail and leave everything as it was.
    std::string failedWriteKeepsTheOldFile() const {
        if (saveSubscriptions()) return "writeSubscriptionFile reported success";
        if (readFile(dir + "/news.grp") != oldFile) return "news.grp changed";
        if (fs::exists(dir + "/news.tmp") && !fs::is_directory(dir + "/news.tmp"))
            return "news.tmp left behind";
        return "";
    }

    std::string dir;
};

// A full disk: a small tmpfs of its own in a private mount namespace,
// filled up to the free space the case leaves.
TEST_F(SubscriptionFaults, FullDiskLeavesNewsGrpAsItWas) {
    for (long freeBytes : {0L, 8192L, -1L}) { // -1: nothing filled, the file is too big
        SCOPED_TRACE("free bytes " + std::to_string(freeBytes));
        std::string report = inChild([&]() -> std::string {
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
                return "skip: no private tmpfs mount (needs root)";
            prepare();
            if (freeBytes >= 0) {
                std::ofstream filler(dir + "/filler", std::ios::binary);
                std::string block(4096, 'f');
                while (filler.write(block.data(), block.size()) && filler.flush()) {
                }
                filler.close();
                fs::resize_file(dir + "/filler",
                                fs::file_size(dir + "/filler") - static_cast<uintmax_t>(freeBytes));
            }
            fillTable(128 * 1024, 0);
            return failedWriteKeepsTheOldFile();
        });
        if (report.rfind("skip:", 0) == 0) GTEST_SKIP() << report;
        EXPECT_EQ(report, "");
    }
}

// A limit on the file size makes the writes fail with EFBIG part way, as a
// full disk would, without needing a mount.
TEST_F(SubscriptionFaults, RefusedWriteLeavesNewsGrpAsItWas) {
    for (rlim_t limit : {rlim_t{0}, rlim_t{4096}, rlim_t{65536}}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        EXPECT_EQ(inChild([&] {
                      prepare();
                      signal(SIGXFSZ, SIG_IGN);
                      rlimit r{limit, limit};
                      setrlimit(RLIMIT_FSIZE, &r);
                      fillTable(128 * 1024, 0);
                      return failedWriteKeepsTheOldFile();
                  }),
                  "");
    }
}

TEST_F(SubscriptionFaults, DirectoryInPlaceOfNewsTmpLeavesNewsGrpAsItWas) {
    EXPECT_EQ(inChild([&] {
                  prepare();
                  fs::create_directory(dir + "/news.tmp");
                  fillTable(1000, 0);
                  return failedWriteKeepsTheOldFile();
              }),
              "");
}

// A stale news.tmp that is a FIFO (no reader will ever come) must not
// hold the exit routine forever: the write ends, one way or the other,
// and news.grp is the old file or the new one.
TEST_F(SubscriptionFaults, FifoInPlaceOfNewsTmpDoesNotHang) {
    std::string report = inChild(
        [&]() -> std::string {
            prepare();
            if (mkfifo((dir + "/news.tmp").c_str(), 0600) != 0) return "mkfifo failed";
            fillTable(1000, 0);
            std::string fresh = tableText();
            bool ok = saveSubscriptions();
            std::string now = readFile(dir + "/news.grp");
            if (now != oldFile && now != fresh) return "news.grp is neither old nor new";
            if (ok != (now == fresh)) return "the result does not say what happened";
            return "";
        },
        3000);
    EXPECT_EQ(report, "");
}

// A process killed at any moment of a rewrite leaves news.grp whole: the
// file before the rewrite or the one after it, never missing or torn.
TEST_F(SubscriptionFaults, KillDuringRewritesNeverTearsNewsGrp) {
    setenv("ETC", (dir + "/").c_str(), 1);
    fillTable(160 * 1024, 0);
    const std::string first = tableText();
    fillTable(160 * 1024, 1);
    const std::string second = tableText();
    writeFile(dir + "/news.grp", first);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pid_t pid = fork();
        if (pid == 0) {
            for (long i = 0;; ++i) {
                fillTable(160 * 1024, i % 2);
                saveSubscriptions();
            }
        }
        // From before the first write has begun to well into the loop.
        usleep(static_cast<useconds_t>(round % 10) * 3000 + static_cast<useconds_t>(round) * 97);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::string now = readFile(dir + "/news.grp");
        ASSERT_TRUE(now == first || now == second)
            << "news.grp torn or missing: " << now.size() << " bytes";
    }
    unsetenv("ETC");
    subscriptions.slots.clear();
}

} // namespace
