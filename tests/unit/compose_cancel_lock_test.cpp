// Cancel-Lock and Cancel-Key from the user's secret in the ETC directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

extern "C" {
#include <libcanlock-3/canlock.h>
}

#include "compose/private.h"
#include "support/scratch_dir.h"

namespace {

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
        if (key.rfind(scheme, 0) != 0 || lock.rfind(scheme, 0) != 0) return false;
        return cl_verify(CL_SHA256, key.c_str() + scheme.size(), lock.c_str() + scheme.size()) == 0;
    }
    testsupport::ScratchDir etc;
    std::optional<std::string> old;
};

TEST_F(CancelLocks, TheKeyOpensOnlyItsOwnLockFromASecretMadeOnce) {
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
    std::string post = withCancelLocks("From: Me <me@x.test>\nSubject: s\n\nb\n", "<new@x>");
    EXPECT_EQ(post, "From: Me <me@x.test>\nSubject: s\nCancel-Lock: " +
                        cancelLock("me@x.test", "<new@x>") + "\n\nb\n");
    for (std::string replaces : {"Control: cancel <old@x>", "Supersedes: <old@x>"}) {
        std::string text = withCancelLocks("From: me@x.test\n" + replaces + "\n\nb\n", "");
        EXPECT_EQ(text, "From: me@x.test\n" + replaces +
                            "\nCancel-Key: " + cancelKey("me@x.test", id) + "\n\nb\n")
            << replaces;
    }
    EXPECT_EQ(withCancelLocks("Subject: no sender\n\nb\n", "<n@x>"), "Subject: no sender\n\nb\n");
}

TEST_F(CancelLocks, AnUnwritableEtcGivesNoLockAndNoFailure) {
    setenv("ETC", etc.file("missing/dir").c_str(), 1);
    EXPECT_EQ(cancelLock("me@x.test", "<a@x>"), "");
    EXPECT_EQ(withCancelLocks("From: me@x.test\n\nb\n", "<a@x>"), "From: me@x.test\n\nb\n");
}

} // namespace
