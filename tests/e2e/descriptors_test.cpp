// What the programs velk starts inherit: the editor must not hold velk's
// connections to the news server (nor anything else velk opened).
#include <gtest/gtest.h>

#include "e2e/compose_support.h"
#include "support/fake_nntp.h"

using testsupport::FakeNntp;
using testsupport::Key;
using testsupport::kUnset;

namespace {

TEST(Descriptors, TheEditorInheritsNoSocket) {
    FakeNntp server;
    server.on({.prefix = "GROUP g", .reply = "211 1 1 1 g\r\n"});
    server.on({.prefix = "XHDR", .reply = FakeNntp::block("221 subjects", {"1 Only"})});
    server.on(
        {.prefix = "POST", .reply = "340 send article\r\n", .dataReply = "240 article posted\r\n"});
    e2e::TempDir etc, tmp;
    etc.write("news.grp", "g\n");
    // The shell that runs the editor script lists what it was handed.
    e2e::FakeEditor editor({"Body text\n", false, "ls -l /proc/$$/fd > \"$d/fds\" 2>&1"});
    e2e::Session s(etc, {server.address(), "-n"},
                   {{"VELKEDITOR", editor.command()},
                    {"VELKUSER", "me@velk.test"},
                    {"VELKDISTRIBUTION", "world"},
                    {"VELKSIGNATURE", kUnset},
                    {"TMPDIR", tmp.path()}});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 Only")) << t.screen();
    s.press(Key::F6);
    s.answer("Enter subject      -->", "Descriptors\r");
    ASSERT_TRUE(s.showText("Continue with POST (y/n) ?")) << t.screen();
    t.send("y");
    ASSERT_TRUE(s.showText("posted ok. Press a key.")) << t.screen();
    t.send(" ");
    EXPECT_EQ(s.quit(), 0) << t.screen();

    std::string fds = editor.dir().read("fds");
    ASSERT_NE(fds.find(" 0 -> "), std::string::npos) << fds;
    EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
    EXPECT_EQ(fds.find(tmp.path()), std::string::npos) << "the draft is opened by name: " << fds;
}

} // namespace
