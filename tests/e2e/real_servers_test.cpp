// velk against a real news server the way public ones behave: connections
// dropped while idle, a server without XHDR, logins with AUTHINFO and TLS.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e/compose_support.h"
#include "support/fake_nntp.h"
#include "support/inn_server.h"
#include "support/refusing_proxy.h"

using testing::HasSubstr;
using testing::Not;
using testsupport::Article;
using testsupport::InnServer;
using testsupport::Key;
using testsupport::kUnset;

namespace {

InnServer& inn() {
    return InnServer::shared();
}

std::string loopback(int port) {
    return "127.0.0.1:" + std::to_string(port);
}

// A new group with articles "Subject i" / "Body of article i".
std::string groupWith(int count, const std::string& stem) {
    std::string name = testsupport::uniqueGroupName(stem);
    inn().createGroup(name);
    std::vector<Article> batch;
    for (int i = 1; i <= count; ++i)
        batch.push_back({{{"Subject", "Subject " + std::to_string(i)}},
                         "Body of article " + std::to_string(i) + "\n"});
    inn().postMany(name, batch);
    return name;
}

// ---- idle connections

// The main port drops a reader that sends nothing within 10 s of its
// greeting; velk's MODE READER comes first, so the wait must do no harm
// there. The idle port drops a reader a few seconds after its last command,
// as the main port does after 30 minutes: there F2 finds the connection
// closed and velk must open it again.
struct IdleCase {
    const char* name;
    int (*port)();
    int (*idleMs)();
};

void PrintTo(const IdleCase& c, std::ostream* os) {
    *os << c.name;
}

class IdleForeground : public ::testing::TestWithParam<IdleCase> {};

TEST_P(IdleForeground, F2AfterTheIdleTimeOpensTheArticle) {
    const IdleCase& c = GetParam();
    std::string group = groupWith(3, "idle.fg");
    e2e::TempDir etc;
    etc.write("news.grp", group + "\n");
    e2e::Session s(etc, {loopback(c.port()), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 3, 1))) << t.screen();
    t.pause(c.idleMs());
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Body of article 1")) << t.screen();
    EXPECT_THAT(t.row(0), testing::StartsWith(" Group " + group)) << "the reopening is unseen";
    EXPECT_THAT(t.output(), Not(HasSubstr("closed the connection")));
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0) << t.screen();
    EXPECT_EQ(etc.read("news.grp"), group + " 1 1\n");
}

INSTANTIATE_TEST_SUITE_P(
    RealServers, IdleForeground,
    ::testing::Values(IdleCase{"MainPortPastItsInitialTimeout", [] { return inn().port(); },
                               [] { return 12000; }},
                      IdleCase{"IdlePortPastItsTimeout", [] { return inn().idlePort(); },
                               [] { return (inn().idleSeconds() + 2) * 1000; }}),
    [](const auto& info) { return info.param.name; });

// A first start: both connections wait while the user reads the list of
// all groups, so the loader's first GROUP finds its connection closed.
TEST(RealServers, LoaderStartingAfterALongMarkingListLoadsTheGroup) {
    std::string group = groupWith(4, "idle.bg");
    e2e::TempDir etc;
    e2e::Session s(etc, {loopback(inn().idlePort())});
    auto& t = s.term();
    ASSERT_TRUE(s.showText("These are all known groups.", 20000)) << t.screen();
    t.pause((inn().idleSeconds() + 2) * 1000);
    s.press(Key::F4);
    ASSERT_TRUE(t.waitForText("Enter pattern-->")) << t.screen();
    t.send(group + "\r");
    ASSERT_TRUE(s.show(1, " " + group)) << t.screen();
    s.press(Key::Space);
    s.press(Key::F3);
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 4, 1))) << t.screen();
    EXPECT_EQ(t.row(1), "1 Subject 1");
    EXPECT_EQ(t.row(4), "4 Subject 4");
    EXPECT_EQ(s.quit(), 0) << t.screen();
    EXPECT_EQ(etc.read("news.grp"), group + "\n");
}

// ---- a server without XHDR

// nnrpd writes a status line on its own; a reader that waits for each
// reply and does not ACK at once stalls about 44 ms on every HEAD. The
// relay passes nnrpd's segments on with Nagle on, so the stall would show
// through it just the same.
TEST(RealServers, HeadFallbackOverFiveHundredArticlesStaysClearOfTheAckStall) {
    const int count = 500;
    std::string group = groupWith(count, "head.fallback");
    testsupport::RefusingProxy noXhdr(inn().port(), {"OVER", "XOVER", "XHDR"});
    e2e::TempDir etc;
    etc.write("news.grp", group + "\n");
    auto start = std::chrono::steady_clock::now();
    e2e::Session s(etc, {noXhdr.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, count, 1), 60000)) << t.screen();
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(noXhdr.count("XHDR"), 1);
    EXPECT_GE(noXhdr.count("HEAD"), count);
    EXPECT_LT(ms / count, 10.0) << ms << " ms from the start to the list of " << count
                                << " subjects; a stall costs 44 ms each";
    EXPECT_EQ(t.row(1), "1 Subject 1");
    EXPECT_EQ(s.quit(), 0) << t.screen();
}

// ---- AUTHINFO

class RealServersAuth : public ::testing::Test {
  protected:
    void SetUp() override {
        static int readers = 0;
        user = "reader" + std::to_string(getpid()) + "n" + std::to_string(++readers);
        // Distinct enough that no other text on the screen or in a file
        // contains it by chance.
        password = "Pw-" + std::to_string(getpid()) + "-horse-battery";
        inn().addReader(user, password);
        group = groupWith(2, "auth");
        etc.write("news.grp", group + "\n");
        server = loopback(inn().authPort());
    }

    void writeAuth(const std::string& text, mode_t mode) {
        etc.write("news.auth", text);
        chmod(etc.file("news.auth").c_str(), mode);
    }

    std::unique_ptr<e2e::Session> start() {
        return std::make_unique<e2e::Session>(etc, std::vector<std::string>{server, "-n"},
                                              testsupport::Terminal::Env{{"TMPDIR", tmp.path()}});
    }

    // Answers the `round`th pair of questions.
    void answerPrompts(e2e::Session& s, const std::string& name, const std::string& secret,
                       int round = 1) {
        auto& t = s.term();
        ASSERT_TRUE(t.waitUntil([&] { return asked(t, "Enter user name -->") >= round; }))
            << t.screen();
        t.send(name + "\r");
        ASSERT_TRUE(t.waitUntil([&] { return asked(t, "Enter password -->") >= round; }))
            << t.screen();
        t.send(secret + "\r");
    }

    static int asked(testsupport::Terminal& t, const std::string& prompt) {
        int n = 0;
        std::string out = t.output();
        for (size_t at = out.find(prompt); at != std::string::npos; at = out.find(prompt, at + 1))
            ++n;
        return n;
    }

    // Reads the first article, so both connections are known to be logged in.
    void expectReading(e2e::Session& s) {
        auto& t = s.term();
        ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 2, 1))) << t.screen();
        s.press(Key::F2);
        ASSERT_TRUE(s.showText("Body of article 1")) << t.screen();
        s.press(Key::Esc);
    }

    // Neither on the terminal nor in anything velk wrote.
    void expectPasswordNowhere(e2e::Session& s) {
        EXPECT_THAT(s.term().output(), Not(HasSubstr(password)));
        EXPECT_THAT(s.term().screen(), Not(HasSubstr(password)));
        for (const e2e::TempDir* dir : {&etc, &tmp})
            for (const std::string& name : e2e::filesIn(*dir))
                if (dir != &etc || name != "news.auth") {
                    EXPECT_THAT(dir->read(name), Not(HasSubstr(password))) << name;
                }
    }

    std::string user, password, group, server;
    e2e::TempDir etc, tmp;
};

// The server as velk was given it, or its host alone; lines for other
// servers are passed over.
class NewsAuth : public RealServersAuth, public ::testing::WithParamInterface<bool> {};

TEST_P(NewsAuth, LogsInFromTheFileWithoutAsking) {
    std::string name = GetParam() ? server : "127.0.0.1";
    writeAuth("news.other.example someone else\n" + name + " " + user + " " + password + "\n",
              0600);
    auto s = start();
    expectReading(*s);
    EXPECT_EQ(s->quit(), 0) << s->term().screen();
    EXPECT_THAT(s->term().output(), Not(HasSubstr("Enter user name")));
    expectPasswordNowhere(*s);
}

INSTANTIATE_TEST_SUITE_P(RealServers, NewsAuth, ::testing::Bool(), [](const auto& info) {
    return info.param ? "ServerAsGiven" : "HostAlone";
});

TEST_F(RealServersAuth, WrongPasswordShowsTheRefusalAndAsksAgain) {
    writeAuth(server + " " + user + " not-" + password + "\n", 0600);
    auto s = start();
    auto& t = s->term();
    answerPrompts(*s, user, password);
    EXPECT_THAT(t.output(), HasSubstr("481 Authentication failed"));
    std::string out = t.output();
    size_t warning = out.find("The connection is not encrypted.");
    EXPECT_NE(warning, std::string::npos) << out;
    EXPECT_LT(warning, out.find("Enter password -->")) << "said before the password is typed";
    expectReading(*s);
    EXPECT_EQ(s->quit(), 0) << t.screen();
    expectPasswordNowhere(*s);
}

// A file that group or others may read gives the password away: it is not
// used, and the message says which file it is.
class ReadableNewsAuth : public RealServersAuth, public ::testing::WithParamInterface<mode_t> {};

TEST_P(ReadableNewsAuth, IsRefusedByNameAndVelkAsks) {
    writeAuth(server + " " + user + " " + password + "\n", GetParam());
    auto s = start();
    auto& t = s->term();
    ASSERT_TRUE(t.waitForText("Enter user name -->")) << t.screen();
    EXPECT_THAT(t.output(), HasSubstr(etc.file("news.auth")));
    answerPrompts(*s, user, password);
    expectReading(*s);
    EXPECT_EQ(s->quit(), 0) << t.screen();
    expectPasswordNowhere(*s);
}

INSTANTIATE_TEST_SUITE_P(RealServers, ReadableNewsAuth, ::testing::Values(0644, 0640),
                         [](const auto& info) {
                             char name[16];
                             snprintf(name, sizeof name, "Mode0%o", info.param);
                             return std::string(name);
                         });

TEST_F(RealServersAuth, ThirdRefusalEndsWithStatusOneAndKeepsNewsGrp) {
    auto s = start();
    auto& t = s->term();
    for (int attempt = 1; attempt <= 3; ++attempt)
        answerPrompts(*s, user, "wrong-" + std::to_string(attempt), attempt);
    EXPECT_EQ(t.waitExit(), 1) << t.screen();
    EXPECT_TRUE(t.echoRestored());
    EXPECT_EQ(etc.read("news.grp"), group + "\n");
    expectPasswordNowhere(*s);
}

// ---- TLS

class RealServersTls : public ::testing::Test {
  protected:
    void SetUp() override {
        first = groupWith(3, "tls.first");
        second = groupWith(2, "tls.second");
        etc.write("news.grp", first + "\n" + second + "\n");
        etc.write("signature", "Velk Tester\n");
    }

    testsupport::Terminal::Env env(const e2e::FakeEditor& editor, const std::string& tls) const {
        return {{"VELKCAFILE", inn().caFile()},   {"VELKTLS", tls},
                {"VELKEDITOR", editor.command()}, {"VELKUSER", "Tester <tester@velk.test>"},
                {"VELKDISTRIBUTION", "world"},    {"VELKSIGNATURE", etc.file("signature")},
                {"ORGANIZATION", kUnset},         {"TMPDIR", tmp.path()}};
    }

    // Reading in both groups (the second loaded in the background), then a
    // post from the headers screen.
    void readAndPost(e2e::Session& s, const std::string& subject) {
        auto& t = s.term();
        ASSERT_TRUE(s.show(0, e2e::headersStatus(first, 3, 1))) << t.screen();
        s.press(Key::F2);
        ASSERT_TRUE(s.showText("Body of article 1")) << t.screen();
        s.press(Key::Esc);
        s.press(Key::F8);
        ASSERT_TRUE(s.show(0, e2e::headersStatus(second, 2, 1))) << t.screen();
        s.press(Key::F6);
        ASSERT_TRUE(s.showText("Enter subject      -->")) << t.screen();
        t.send(subject + "\r");
        ASSERT_TRUE(s.showText("Continue with POST (y/n) ?")) << t.screen();
        t.send("y");
        ASSERT_TRUE(s.showText("posted ok. Press a key.")) << t.screen();
        t.send(" ");
        EXPECT_EQ(s.quit(), 0) << t.screen();
        std::string posted = e2e::articleByNumber(inn(), second, 3);
        EXPECT_EQ(e2e::headerOf(e2e::splitArticle(posted).headers, "Subject"), subject) << posted;
        EXPECT_EQ(etc.read("news.grp"), first + " 1 1\n" + second + "\n");
    }

    std::string first, second;
    e2e::TempDir etc, tmp;
};

TEST_F(RealServersTls, ImplicitTlsCarriesReadingAndPosting) {
    e2e::FakeEditor editor({"Posted over TLS from the first byte.\n"});
    e2e::Session s(etc, {"nntps://" + loopback(inn().tlsPort()), "-n"}, env(editor, kUnset));
    readAndPost(s, "Over nntps");
}

class StartTls : public RealServersTls, public ::testing::WithParamInterface<const char*> {};

TEST_P(StartTls, CarriesReadingAndPosting) {
    e2e::FakeEditor editor({"Posted after STARTTLS.\n"});
    e2e::Session s(etc, {inn().address(), "-n"}, env(editor, GetParam()));
    readAndPost(s, std::string("After STARTTLS, VELKTLS=") + GetParam());
}

INSTANTIATE_TEST_SUITE_P(RealServers, StartTls, ::testing::Values("starttls", "require"),
                         [](const auto& info) { return std::string(info.param); });

// Each refusal names its reason. The CA's absence from the system store
// also shows that STARTTLS really took place.
struct RefusedTls {
    const char* name;
    std::string (*server)();
    const char* tls; // nullptr: VELKTLS unset
    bool caFile;
    const char* reason;
};

void PrintTo(const RefusedTls& c, std::ostream* os) {
    *os << c.name;
}

class TlsRefused : public ::testing::TestWithParam<RefusedTls> {};

TEST_P(TlsRefused, EndsWithTheReasonAndStatusOne) {
    const RefusedTls& c = GetParam();
    // The certificates are made on first use; velk is told of the CA or not.
    std::string ca = inn().caFile();
    std::string group = groupWith(1, "tls.refused");
    e2e::TempDir etc;
    etc.write("news.grp", group + "\n");
    e2e::Session s(etc, {c.server(), "-n"},
                   {{"VELKTLS", c.tls ? c.tls : kUnset}, {"VELKCAFILE", c.caFile ? ca : kUnset}});
    auto& t = s.term();
    ASSERT_EQ(t.waitExit(), 1) << t.screen();
    EXPECT_THAT(t.output(), HasSubstr(c.reason));
    EXPECT_THAT(t.output(), Not(HasSubstr(e2e::headersStatus(group, 1, 1))));
    EXPECT_TRUE(t.echoRestored());
}

INSTANTIATE_TEST_SUITE_P(
    RealServers, TlsRefused,
    ::testing::Values(RefusedTls{"CertificateForAnotherName",
                                 [] { return "nntps://" + loopback(inn().wrongNamePort()); },
                                 nullptr, true, "IP address mismatch"},
                      RefusedTls{"ImplicitTlsWithAnUnknownCa",
                                 [] { return "nntps://" + loopback(inn().tlsPort()); }, nullptr,
                                 false, "self-signed certificate in certificate chain"},
                      RefusedTls{"StartTlsWithAnUnknownCa", [] { return inn().address(); },
                                 "starttls", false,
                                 "self-signed certificate in certificate chain"}),
    [](const auto& info) { return info.param.name; });

// A server that also takes feeds (innd with loopback as its peer) offers
// STARTTLS only once MODE READER has handed the client to nnrpd: velk asks
// for reader mode first, and a session that requires TLS reads and posts.
TEST(RealServers, StartTlsAfterModeReaderOnAServerThatAlsoTakesFeeds) {
    InnServer server;
    server.takeLoopbackAsPeer();
    std::string ca = server.caFile();
    std::string group = testsupport::uniqueGroupName("switching");
    server.createGroup(group);
    server.post(group, {{{"Subject", "Before"}}, "Body before the switch\n"});
    e2e::TempDir etc, tmp;
    etc.write("news.grp", group + "\n");
    e2e::FakeEditor editor({"Posted after MODE READER and STARTTLS.\n"});
    e2e::Session s(etc, {server.address(), "-n"},
                   {{"VELKCAFILE", ca},
                    {"VELKTLS", "require"},
                    {"VELKEDITOR", editor.command()},
                    {"VELKUSER", "Tester <tester@velk.test>"},
                    {"VELKDISTRIBUTION", "world"},
                    {"VELKSIGNATURE", kUnset},
                    {"TMPDIR", tmp.path()}});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 1, 1))) << t.screen() << t.output();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Body before the switch")) << t.screen();
    s.press(Key::Esc);
    s.press(Key::F6);
    ASSERT_TRUE(s.showText("Enter subject      -->")) << t.screen();
    t.send("Switched\r");
    ASSERT_TRUE(s.showText("Continue with POST (y/n) ?")) << t.screen();
    t.send("y");
    ASSERT_TRUE(s.showText("posted ok. Press a key.")) << t.screen();
    t.send(" ");
    EXPECT_EQ(s.quit(), 0) << t.screen();
    e2e::SplitArticle a = e2e::splitArticle(e2e::articleByNumber(server, group, 2));
    EXPECT_EQ(e2e::headerOf(a.headers, "Subject"), "Switched") << a.headers;
    EXPECT_EQ(a.body, "Posted after MODE READER and STARTTLS.\n");
}

TEST(RealServers, RequiredTlsIsRefusedByAServerWithoutStartTls) {
    testsupport::FakeNntp server;
    server.on({.prefix = "CAPABILITIES",
               .reply = testsupport::FakeNntp::block("101 Capability list:",
                                                     {"VERSION 2", "READER", "XPAT"})});
    e2e::Session s({server.address(), "-n"}, {{"VELKTLS", "require"}});
    ASSERT_EQ(s.term().waitExit(), 1) << s.term().screen();
    EXPECT_THAT(s.term().output(), HasSubstr("does not offer STARTTLS"));
    for (int conn = 0; conn < server.connections(); ++conn)
        EXPECT_THAT(server.commands(conn), Not(testing::Contains("STARTTLS")));
}

} // namespace
