// The composed file and the signature appended to it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "compose/private.h"
#include "support/scratch_dir.h"

using testsupport::ScratchDir;

namespace {

// Points TMPDIR (or another variable) at a value for one test.
class SetEnv {
  public:
    // The old value has to be copied before setenv replaces it. If there was none, old_ stays
    // empty and the destructor unsets the variable.
    SetEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* v = getenv(name)) old_ = v;
        setenv(name, value.c_str(), 1);
    }
    ~SetEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ComposeFile, IsPrivateAndGoneUnlessKept) {
    ScratchDir tmp;
    SetEnv t("TMPDIR", tmp.path());
    // The names are carried out of the blocks below because the files are checked after their
    // ComposeFile objects are destroyed.
    std::string removed, kept;
    {
        ComposeFile f;
        ASSERT_TRUE(f.created());
        EXPECT_EQ(f.name().rfind(tmp.path() + "/", 0), 0u) << f.name();
        struct stat st {};
        ASSERT_EQ(stat(f.name().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_TRUE(f.write("Subject: x\n"));
        EXPECT_TRUE(f.close());
        removed = f.name();
    }
    {
        ComposeFile f;
        f.write("text");
        f.keep();
        kept = f.name();
    }
    EXPECT_NE(access(removed.c_str(), F_OK), 0);
    // The name is a full path, while read takes one relative to the scratch directory, so the
    // directory and its slash are cut off.
    EXPECT_EQ(tmp.read(kept.substr(tmp.path().size() + 1)), "text");
}

TEST(ComposeFile, ThatCannotBeCreatedSaysSo) {
    SetEnv t("TMPDIR", "/nonexistent-velk-dir");
    ComposeFile f;
    EXPECT_FALSE(f.created());
    EXPECT_FALSE(f.write("x"));
    // No file was made, so the X characters of the template were never replaced by a unique
    // ending.
    EXPECT_EQ(f.name(), "/nonexistent-velk-dir/velk-XXXXXX");
}

TEST(ReadSignature, AddsTheSeparatorAndTheTextUnchanged) {
    ScratchDir d;
    std::string block;
    EXPECT_EQ(readSignature(d.write("sig", "-- \nMe\n\ttabbed"), block), SignatureProblem::none);
    // The file's own separator line is not recognised as one, so it appears twice, and no newline
    // is added at the end.
    EXPECT_EQ(block, "\n-- \n-- \nMe\n\ttabbed");
}

TEST(ReadSignature, RefusesWhatIsMissingOrNoText) {
    ScratchDir d;
    // This preset text, compared after the last call, shows that a refusal leaves the output
    // argument alone.
    std::string block = "untouched";
    EXPECT_EQ(readSignature(d.file("none"), block), SignatureProblem::missing);
    EXPECT_EQ(readSignature(d.path(), block), SignatureProblem::missing) << "a directory";
    // The explicit length 6 keeps the bytes after the NUL. Built from the bare literal, the string
    // would end at PNG and pass for text.
    EXPECT_EQ(readSignature(d.write("bin", std::string("PNG\0\x01\x02", 6)), block),
              SignatureProblem::notText);
    // These are plain letters, so the size alone must be the reason for the refusal.
    EXPECT_EQ(readSignature(d.write("big", std::string(70000, 'x')), block),
              SignatureProblem::notText);
    // Reading this device never reaches an end, so the reader has to stop by itself for the test
    // to finish.
    EXPECT_EQ(readSignature("/dev/zero", block), SignatureProblem::notText);
    EXPECT_EQ(block, "untouched");
}

TEST(AppendSignature, WritesTheBlockOrGivesTheFlowsWarning) {
    ScratchDir tmp;
    SetEnv t("TMPDIR", tmp.path());
    std::string sig = tmp.write("sig", "Me");
    auto composed = [&](const std::string& setting, std::string& warning) {
        SetEnv s("VELKSIGNATURE", setting);
        ComposeFile f;
        f.write("body\n");
        // The %s gives way to the signature's path when the file is missing. A file that is not
        // text gets a fixed wording instead, whatever format is passed.
        warning = appendSignature(f, "Warning: couldn't find signature %s...\n");
        f.keep();
        // Closing comes before the read, so that buffered text has reached the file.
        f.close();
        return tmp.read(f.name().substr(tmp.path().size() + 1));
    };
    std::string warning;
    EXPECT_EQ(composed(sig, warning), "body\n\n-- \nMe");
    EXPECT_EQ(warning, "");
    EXPECT_EQ(composed(tmp.file("gone"), warning), "body\n");
    EXPECT_EQ(warning, "Warning: couldn't find signature " + tmp.file("gone") + "...\n");
    EXPECT_EQ(composed(tmp.write("nul", std::string("a\0b", 3)), warning), "body\n");
    EXPECT_EQ(warning,
              "Warning: signature " + tmp.file("nul") + " is not a text file; it is left out.\n");
}

} // namespace
