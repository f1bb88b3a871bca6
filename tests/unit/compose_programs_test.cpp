// The editor command and the mailer, run as separate programs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "compose/private.h"
#include "support/scratch_dir.h"

using testsupport::ScratchDir;

namespace {

struct EditorCase {
    const char* velkEditor;
    const char* visual;
    const char* editor;
    std::string command;
};

TEST(EditorCommand, TakesTheFirstSettingAndQuotesTheName) {
    const std::string name = "/tmp/velk-ab'c d";
    const std::string quoted = "'/tmp/velk-ab'\\''c d'";
    const EditorCase cases[] = {
        {"jed %s -n", "vis", "ed", "jed " + quoted + " -n"},
        {"ed %s %s", nullptr, nullptr, "ed " + quoted + " %s"},
        {"nano", "vis", nullptr, "nano " + quoted},
        {"", "vis", "ed", "vis " + quoted},
        {nullptr, nullptr, "ed", "ed " + quoted},
        {nullptr, "", "", "vi " + quoted},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editorCommand(c.velkEditor, c.visual, c.editor, name), c.command);
}

TEST(ShellQuoted, SurvivesTheShell) {
    ScratchDir d;
    std::string odd = "it's $HOME `x` \"q\" \\ ;|&";
    std::string out = d.file("out");
    std::string cmd = "printf %s " + shellQuoted(odd) + " > " + shellQuoted(out);
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(d.read("out"), odd);
}

TEST(MailerArguments, EndOptionsBeforeTheRecipients) {
    EXPECT_EQ(mailerArguments("sendmail", "me@x", {"-oi@evil", "b@x"}),
              (std::vector<std::string>{"sendmail", "-i", "-f", "me@x", "--", "-oi@evil", "b@x"}));
}

// A stand-in mailer that records its arguments and its standard input.
class Mailer : public ::testing::Test {
  protected:
    void SetUp() override {
        old = getenv("VELKSENDMAIL") ? std::optional<std::string>(getenv("VELKSENDMAIL"))
                                     : std::nullopt;
    }
    void TearDown() override {
        if (old)
            setenv("VELKSENDMAIL", old->c_str(), 1);
        else
            unsetenv("VELKSENDMAIL");
    }
    std::string recorder(int status) {
        return d.write("mailer",
                       "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                           d.file("args") + "\ncat > " + d.file("stdin") +
                           "\necho mailer says hello\nexit " + std::to_string(status) + "\n",
                       true);
    }
    ScratchDir d;
    std::optional<std::string> old;
};

TEST_F(Mailer, GetsTheMessageOnStandardInputAndTheArguments) {
    setenv("VELKSENDMAIL", recorder(0).c_str(), 1);
    std::string message = d.write("message", "To: a@x\n\nHello\n");
    testing::internal::CaptureStdout();
    ProgramResult r = sendViaMailer(message, "me@x", {"-a@x", "b@x"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sending via sendmail...Please be patient\n");
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.output, "mailer says hello\n");
    EXPECT_EQ(d.read("args"), "-i\n-f\nme@x\n--\n-a@x\nb@x\n");
    EXPECT_EQ(d.read("stdin"), "To: a@x\n\nHello\n");
}

TEST_F(Mailer, ThatFailsOrIsMissingIsReported) {
    setenv("VELKSENDMAIL", recorder(75).c_str(), 1);
    std::string message = d.write("message", "x\n");
    testing::internal::CaptureStdout();
    ProgramResult failed = sendViaMailer(message, "me@x", {"a@x"});
    setenv("VELKSENDMAIL", d.file("no-such-mailer").c_str(), 1);
    ProgramResult missing = sendViaMailer(message, "me@x", {"a@x"});
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(failed.started);
    EXPECT_EQ(failed.status, 75);
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.error, "No such file or directory");
}

} // namespace
