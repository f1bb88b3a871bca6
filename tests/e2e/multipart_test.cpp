// A MIME multipart article posted by a plain client: the viewer shows its
// text and names its attachment, and saves the attachment's own bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e/session.h"
#include "support/inn_server.h"

using testsupport::InnServer;
using testsupport::Key;

namespace {

// Every byte value, NUL, CR and LF among them, and more: what a text
// path would mangle.
std::string attachment() {
    // 7 is odd, so i * 7 takes all 256 byte values in each run of 256, and i / 256 shifts each run
    // by one: byte 0 is 0, byte 256 is 1. The 3000 bytes are thus not one repeated block, and a
    // lost or moved block would show.
    std::string bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// Encodes independently of the client, so that its decoder is not checked against itself.
std::vector<std::string> base64Lines(const std::string& bytes) {
    static const char* const digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes are packed into 24 bits and read out as four 6-bit digits: 0, 7, 14 give
        // 0x00070E, digits 0, 0, 28, 14, "AAcO". The unsigned char casts matter, as a negative
        // char would spill sign bits over its neighbours.
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        text += digits[n >> 18 & 63];
        text += digits[n >> 12 & 63];
        // "=" stands for each byte missing from the last group: one byte left over gives two, two
        // bytes give one. The 3000-byte attachment divides evenly and needs none.
        text += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    std::vector<std::string> lines;
    // 76 is the longest base64 line MIME allows. The attachment's 4000 digits make 52 full lines
    // and one of 48.
    for (size_t at = 0; at < text.size(); at += 76)
        lines.push_back(text.substr(at, 76));
    return lines;
}

std::string fileBytes(const std::string& path) {
    // Binary mode keeps CR and LF as they are. A file that cannot be opened reads as empty, so the
    // comparison with the attachment fails.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// SetUp posts one article with a quoted-printable text part and a base64 image part, then
// subscribes the client to its group through news.grp. The encoded lines are kept so the test can
// check that none of the raw base64 is shown or copied.
class Multipart : public ::testing::Test {
  protected:
    void SetUp() override {
        // The server is shared, so a group name of its own keeps this article the only one in the
        // group, and number 1.
        group = testsupport::uniqueGroupName("multipart");
        InnServer::shared().createGroup(group);
        std::vector<std::string> post = {"POST",
                                         "From: Poster <poster@velk.test>",
                                         "Newsgroups: " + group,
                                         "Subject: Holiday photo",
                                         "MIME-Version: 1.0",
                                         "Content-Type: multipart/mixed; boundary=\"=_frontier\"",
                                         "",
                                         "This is a message in MIME format.",
                                         "--=_frontier",
                                         "Content-Type: text/plain; charset=UTF-8",
                                         "Content-Transfer-Encoding: quoted-printable",
                                         "",
                                         "Gr=C3=BC=C3=9Fe from a plain client.",
                                         "--=_frontier",
                                         "Content-Type: image/png",
                                         "Content-Disposition: attachment; filename=\"photo.png\"",
                                         "Content-Transfer-Encoding: base64",
                                         ""};
        encoded = base64Lines(attachment());
        post.insert(post.end(), encoded.begin(), encoded.end());
        // The first line closes the multipart body, the lone dot ends the article for the server.
        // Base64 has no dot among its digits, so no line before it can end the post early.
        post.insert(post.end(), {"--=_frontier--", "."});
        std::string replies = InnServer::shared().ask(post);
        // The newline ties 240, the code for an accepted article, to the start of a reply line, so
        // the same digits inside other text do not count.
        ASSERT_NE(replies.find("\n240 "), std::string::npos) << replies;
        etc.write("news.grp", group + "\n");
    }
    std::string group;
    std::vector<std::string> encoded;
    e2e::TempDir etc, home;
};

TEST_F(Multipart, ShowsTheTextNamesTheAttachmentAndSavesItsBytes) {
    // HOME is a temporary directory, so the "~/saved.png" typed below lands there and not in the
    // real home.
    e2e::Session s(etc, {InnServer::shared().address(), "-n"}, {{"HOME", home.path()}});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 Holiday photo")) << t.screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Grüße from a plain client.")) << t.screen();
    // The attachment is replaced by one line with its number, type, name and rounded size: 3000
    // bytes show as 3 KB.
    EXPECT_NE(t.screen().find("[part 2: image/png, \"photo.png\", 3 KB]"), std::string::npos)
        << t.screen();
    EXPECT_EQ(t.screen().find(encoded[0]), std::string::npos) << "no base64 shown: " << t.screen();
    EXPECT_EQ(t.screen().find("=_frontier"), std::string::npos) << t.screen();

    t.send("p");
    // Return alone takes the default in brackets, part 2; further down the number is also typed
    // out.
    s.answer("Save which part (1-2) [2] --->", "\r");
    s.answer("File name [photo.png] --->", "~/saved.png\r");
    ASSERT_TRUE(s.showText("Part 2 saved to " + home.file("saved.png") + " (3000 bytes)."))
        << t.screen();
    // Compared inside EXPECT_TRUE, so a failure does not print 3000 raw bytes.
    EXPECT_TRUE(fileBytes(home.file("saved.png")) == attachment()) << "the decoded bytes";
    t.send(" ");
    ASSERT_TRUE(s.showText("Grüße from a plain client.")) << t.screen();

    // The same name again: the file is kept unless the user says otherwise.
    home.write("saved.png", "mine");
    t.send("p");
    s.answer("Save which part (1-2) [2] --->", "2\r");
    s.answer("File name [photo.png] --->", "~/saved.png\r");
    s.answer("exists. Replace it (y/n) ?", "n");
    ASSERT_TRUE(s.showText("Not saved.")) << t.screen();
    // The file was overwritten with "mine" beforehand, so its content shows whether the refused
    // save touched it.
    EXPECT_EQ(home.read("saved.png"), "mine");
    t.send(" ");
    t.send("p");
    s.answer("Save which part (1-2) [2] --->", "\r");
    s.answer("File name [photo.png] --->", "~/saved.png\r");
    s.answer("exists. Replace it (y/n) ?", "y");
    ASSERT_TRUE(s.showText("Part 2 saved to")) << t.screen();
    EXPECT_TRUE(fileBytes(home.file("saved.png")) == attachment());
    t.send(" ");

    // F4 writes the article to useful.new as the viewer shows it: decoded text and the
    // attachment's line, not the posted source.
    s.press(Key::F4);
    std::string copy = etc.read("useful.new");
    EXPECT_NE(copy.find("Grüße from a plain client."), std::string::npos) << copy;
    EXPECT_NE(copy.find("[part 2: image/png, \"photo.png\", 3 KB]"), std::string::npos) << copy;
    EXPECT_EQ(copy.find(encoded[0]), std::string::npos) << "a copy holds no base64";
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

} // namespace
