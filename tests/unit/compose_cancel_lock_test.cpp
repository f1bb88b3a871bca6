// Cancel-Lock and Cancel-Key from the user's secret in the ETC directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libcanlock-3/canlock.h>
}

#include "compose/private.h"
#include "support/scratch_dir.h"

namespace {

// Tests how cancelLock and cancelKey derive their values from a secret file in the directory named
// by ETC, and how withCancelLocks adds them to an article as header lines. The fixture points ETC
// at a scratch directory for each test, so a secret there was either made by the calls under test
// or planted by the test. Keys are matched to locks through cl_verify instead of by comparing
// text. The last test plants unfit secrets and expects an unchanged article, a warning and an
// untouched file.
class CancelLocks : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* v = getenv("ETC")) old = v;
        setenv("ETC", etc.path().c_str(), 1);
    }
    void TearDown() override {
        if (old)
            setenv("ETC", old->c_str(), 1);
        else
            unsetenv("ETC");
    }
    // Checked by the library's own verification, as a server checks it.
    static bool opens(const std::string& key, const std::string& lock) {
        const std::string scheme = "sha256:";
        // cl_verify gets the bare values, so the scheme name is checked here and then skipped. A
        // value with another scheme, or an empty one, counts as not opening.
        if (key.rfind(scheme, 0) != 0 || lock.rfind(scheme, 0) != 0) return false;
        return cl_verify(CL_SHA256, key.c_str() + scheme.size(), lock.c_str() + scheme.size()) == 0;
    }
    // Members are destroyed after TearDown has run, so ETC is restored before this directory
    // object goes away.
    testsupport::ScratchDir etc;
    std::optional<std::string> old;
};

TEST_F(CancelLocks, TheKeyOpensOnlyItsOwnLockFromASecretMadeOnce) {
    // This call creates the secret. The later calls must reuse it, or the lock would differ and
    // the keys would not open it.
    std::string lock = cancelLock("me@x.test", "<a@x>");
    ASSERT_EQ(lock.rfind("sha256:", 0), 0u) << lock;
    struct stat st;
    ASSERT_EQ(stat(etc.file("cancel.secret").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 64);
    std::string secret = etc.read("cancel.secret");

    EXPECT_EQ(cancelLock("me@x.test", "<a@x>"), lock) << "the same secret next time";
    EXPECT_EQ(etc.read("cancel.secret"), secret);
    EXPECT_TRUE(opens(cancelKey("me@x.test", "<a@x>"), lock));
    EXPECT_TRUE(opens(cancelKey("ME@X.test", "<a@x>"), lock)) << "addresses without case";
    EXPECT_FALSE(opens(cancelKey("me@x.test", "<b@x>"), lock));
    EXPECT_FALSE(opens(cancelKey("other@x.test", "<a@x>"), lock));
    EXPECT_EQ(cancelLock("me@x.test", ""), "") << "no identifier, no lock";
}

TEST_F(CancelLocks, GoIntoPostsCancelsAndSupersedes) {
    std::string id = "<old@x>";
    std::string warning;
    std::string post =
        withCancelLocks("From: Me <me@x.test>\nSubject: s\n\nb\n", "<new@x>", warning);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(post, "From: Me <me@x.test>\nSubject: s\nCancel-Lock: " +
                        cancelLock("me@x.test", "<new@x>") + "\n\nb\n");
    // The new identifier is empty here, so no Cancel-Lock is due. Only the key for the article
    // being cancelled or replaced is added, after the last header line.
    for (std::string replaces : {"Control: cancel <old@x>", "Supersedes: <old@x>"}) {
        std::string text = withCancelLocks("From: me@x.test\n" + replaces + "\n\nb\n", "", warning);
        EXPECT_EQ(text, "From: me@x.test\n" + replaces +
                            "\nCancel-Key: " + cancelKey("me@x.test", id) + "\n\nb\n")
            << replaces;
    }
    // Without a From line there is no address to derive a lock from, so the text comes back
    // unchanged although an identifier is given.
    EXPECT_EQ(withCancelLocks("Subject: no sender\n\nb\n", "<n@x>", warning),
              "Subject: no sender\n\nb\n");
}

TEST_F(CancelLocks, AnUnwritableEtcGivesNoLockAndNoFailure) {
    setenv("ETC", etc.file("missing/dir").c_str(), 1);
    EXPECT_EQ(cancelLock("me@x.test", "<a@x>"), "");
    std::string warning;
    EXPECT_EQ(withCancelLocks("From: me@x.test\n\nb\n", "<a@x>", warning),
              "From: me@x.test\n\nb\n");
    EXPECT_EQ(warning, "") << "nothing there to refuse";
}

// Locks made from a secret that others can read can be opened by them:
// such a file is refused as ssh refuses a key, and left as it is.
TEST_F(CancelLocks, ASecretFileNotTheUsersAloneIsRefusedAndKept) {
    const std::string path = etc.file("cancel.secret");
    const std::string secret(64, 's');
    // Returns a closure, so building the table touches no file and each one is made when its case
    // runs. The mode and text are captured by value because the parameters are gone by then.
    auto file = [&](mode_t mode, const std::string& text = std::string(64, 's')) {
        return [this, path, mode, text] {
            etc.write("cancel.secret", text);
            chmod(path.c_str(), mode);
        };
    };
    const struct {
        const char* name;
        std::function<void()> make;
        std::string why;
    } cases[] = {
        {"group-readable", file(0640), " may be read or changed by others"},
        {"world-readable", file(0604), " may be read or changed by others"},
        {"group-writable", file(0620), " may be read or changed by others"},
        {"another user's",
         [&] {
             // The file starts out private, so its owner is the only reason left to refuse it.
             // Giving a file away needs privilege, hence the loop skips this row unless it runs as
             // root.
             file(0600)();
             ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
         },
         " belongs to another user"},
        {"a directory", [&] { mkdir(path.c_str(), 0700); }, " is a directory, not a file"},
        {"a FIFO", [&] { mkfifo(path.c_str(), 0600); }, " is a FIFO, not a file"},
        {"too short", file(0600, "short"), " is too short for a secret"},
    };
    // A Supersedes line together with a new identifier calls for both a key and a lock, so an
    // unchanged text shows that neither was added.
    const std::string text = "From: me@x.test\nSupersedes: <old@x>\n\nb\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "another user's" && getuid() != 0) continue;
        // The case before may have left a directory or a FIFO under this name, which would get in
        // the way of the next one.
        std::filesystem::remove_all(path);
        c.make();
        struct stat before;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        std::string warning;
        EXPECT_EQ(withCancelLocks(text, "<new@x>", warning), text);
        EXPECT_EQ(warning.rfind(path + c.why, 0), 0u) << warning;
        const std::string goes = "so velk does not use it";
        EXPECT_NE(warning.find(goes), std::string::npos) << warning;
        const std::string without = "\nThe article goes without Cancel-Lock or Cancel-Key.\n";
        // For a warning shorter than the expected ending, a plain subtraction would wrap and
        // substr would throw. With std::min the start is 0 and the comparison simply fails.
        EXPECT_EQ(warning.substr(warning.size() - std::min(warning.size(), without.size())),
                  without);
        struct stat after;
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file is left as it is";
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    // Tighter than 0600 is private too.
    std::filesystem::remove_all(path);
    file(0400)();
    std::string warning;
    std::string locked = withCancelLocks(text, "<new@x>", warning);
    EXPECT_EQ(warning, "");
    EXPECT_NE(locked.find("\nCancel-Lock: sha256:"), std::string::npos) << locked;
    EXPECT_NE(locked.find("\nCancel-Key: sha256:"), std::string::npos) << locked;
    EXPECT_EQ(etc.read("cancel.secret"), secret);
}

} // namespace
