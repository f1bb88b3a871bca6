// Every exchange velk makes, with the server closing the connection before,
// inside the status line or inside the text block of its reply. A loss ends
// velk with the message readable in the shell, the terminal restored and the
// read marks made so far in news.grp; a connection found closed at the very
// start of an exchange is opened again and the exchange goes through on it,
// and so is one whose reply to an article asked for ahead was cut before the
// user wanted that article.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/compose_support.h"
#include "support/fake_nntp.h"

using testsupport::FakeNntp;
using testsupport::Key;
using testsupport::kUnset;

namespace {

enum class Exchange {
    foregroundGreeting,
    backgroundGreeting,
    viewerGroup,
    article,
    // The next article's ARTICLE, sent while the user reads one.
    articleAhead,
    periodicGroup,
    list,
    newGroups,
    listActive,
    post,
    postText,
    postResult,
    loaderGroup,
    xhdr,
    head,
};

enum class Cut {
    beforeStatus,
    inStatus,
    inBlock,
    // While velk is still sending the article after 340.
    whileSending,
};

enum class Outcome {
    // The server refuses new connections, so nothing can be sent again: velk ends.
    unreachable,
    // The loss comes inside the exchange: velk ends, though the server would take
    // a new connection.
    lost,
    // The exchange is sent again on a new connection and the session goes on.
    reopened,
};

struct Row {
    Exchange exchange;
    Cut cut;
    Outcome outcome;
    const char* bug = nullptr;
};

// Row names in the order of the enumerators.
const char* const exchangeNames[] = {"ForegroundGreeting",
                                     "BackgroundGreeting",
                                     "ViewerGroup",
                                     "Article",
                                     "ArticleAhead",
                                     "PeriodicGroup",
                                     "List",
                                     "NewGroups",
                                     "ListActive",
                                     "Post",
                                     "PostText",
                                     "PostResult",
                                     "LoaderGroup",
                                     "Xhdr",
                                     "Head"};
const char* const cutNames[] = {"BeforeStatus", "InStatus", "InBlock", "WhileSending"};
const char* const outcomeNames[] = {"Unreachable", "Lost", "Reopened"};

std::string name(const Row& r) {
    return std::string(exchangeNames[static_cast<int>(r.exchange)]) + "_" +
           cutNames[static_cast<int>(r.cut)] + "_" + outcomeNames[static_cast<int>(r.outcome)];
}

// The row's name in test output rather than its bytes.
void PrintTo(const Row& r, std::ostream* os) {
    *os << name(r);
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return name(info.param);
}

// Holds a loader reply back until the user has read an article, so that the
// loss comes after a read mark without a timed delay.
class Gate {
  public:
    void open() {
        std::lock_guard g(mu_);
        open_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock g(mu_);
        cv_.wait_for(g, std::chrono::seconds(20), [&] { return open_; });
    }

  private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Opens the gate before the server, which joins its connection threads, goes.
struct OpenOnExit {
    std::shared_ptr<Gate> gate;
    ~OpenOnExit() { gate->open(); }
};

std::string articleReply(int n, const char* subject) {
    return FakeNntp::block(
        "220 " + std::to_string(n) + " <" + std::to_string(n) + "@fake>",
        {std::string("Subject: ") + subject, "", std::string("body ") + subject});
}

std::string headReply(int n, const char* subject) {
    return FakeNntp::block("221 " + std::to_string(n) + " <" + std::to_string(n) + "@fake>",
                           {"From: a@example", std::string("Subject: ") + subject,
                            "Message-ID: <" + std::to_string(n) + "@fake>"});
}

const std::string listReply = FakeNntp::block("215 list", {"g.first 2 1 y", "g.new 5 1 y"});
const std::string newGroupsReply = FakeNntp::block("231 new groups", {"g.new 5 1 y"});
// Before the editor opens velk asks whether the group takes posts.
const std::string activeReply = FakeNntp::block("215 active", {"g.first 2 1 y"});

// g.first holds articles 1 and 2, g.second 3 and 4.
void serveGroups(FakeNntp& server) {
    server.on({.prefix = "GROUP g.first", .reply = "211 2 1 2 g.first\r\n"});
    server.on({.prefix = "GROUP g.second", .reply = "211 2 3 4 g.second\r\n"});
    server.on({.prefix = "XHDR",
               .reply = FakeNntp::block("221 subjects", {"1 one", "2 two"}),
               .group = "g.first"});
    server.on({.prefix = "XHDR",
               .reply = FakeNntp::block("221 subjects", {"3 three", "4 four"}),
               .group = "g.second"});
    server.on({.prefix = "ARTICLE 1", .reply = articleReply(1, "one")});
    server.on({.prefix = "ARTICLE 2", .reply = articleReply(2, "two")});
    server.on({.prefix = "HEAD 3", .reply = headReply(3, "three")});
    server.on({.prefix = "HEAD 4", .reply = headReply(4, "four")});
    server.on({.prefix = "LIST", .reply = listReply});
    server.on({.prefix = "NEWGROUPS", .reply = newGroupsReply});
    server.on({.prefix = "LIST ACTIVE g.first", .reply = activeReply});
    server.on(
        {.prefix = "POST", .reply = "340 send article\r\n", .dataReply = "240 article posted\r\n"});
}

long dropPoint(const std::string& reply, Cut cut) {
    switch (cut) {
    case Cut::inStatus:
        return 5;
    case Cut::inBlock:
        return static_cast<long>(reply.find("\r\n") + 2 + 4);
    default:
        return 0;
    }
}

// The reply cut where the row says, once, on that connection.
FakeNntp::Rule fault(int conn, const std::string& prefix, const std::string& reply, Cut cut) {
    return {.conn = conn,
            .prefix = prefix,
            .reply = reply,
            .dropAfter = dropPoint(reply, cut),
            .once = true};
}

// The same for the loader: the reply waits for the gate.
FakeNntp::Rule gatedFault(const std::string& prefix, const std::string& reply, Cut cut,
                          std::shared_ptr<Gate> gate, const std::string& group = "") {
    FakeNntp::Rule r = fault(1, prefix, reply, cut);
    r.group = group;
    r.dynamic = [reply, gate](const std::string&) {
        gate->wait();
        return reply;
    };
    return r;
}

struct World {
    FakeNntp& server;
    std::shared_ptr<Gate> gate;
    Cut cut;
    e2e::Session* session = nullptr;
};

// The terminal's own waits, not the session's settling: every step waits for
// what it needs on the screen.
void readFirstArticle(e2e::Session& s) {
    auto& t = s.term();
    ASSERT_TRUE(t.waitForRow(1, "1 one")) << t.screen();
    t.press(Key::F2);
    ASSERT_TRUE(t.waitForText("body one")) << t.screen();
    t.press(Key::Esc);
    ASSERT_TRUE(t.waitForRow(1, "1■one")) << t.screen();
}

void openSecondArticle(e2e::Session& s) {
    s.term().press(Key::Down);
    s.term().press(Key::F2);
}

void writeAndPost(e2e::Session& s) {
    auto& t = s.term();
    ASSERT_TRUE(t.waitForText("Enter subject      -->")) << t.screen();
    t.send("Fault test\r");
    ASSERT_TRUE(t.waitForText("Continue with POST (y/n) ?", 20000)) << t.screen();
    t.send("y");
}

void postFromHeaders(e2e::Session& s) {
    s.term().press(Key::F6);
    writeAndPost(s);
}

// After the article text the server reads lines without answering, so that
// the status line the test cuts is the only answer velk gets.
void takeTextInSilence(FakeNntp& server) {
    server.on({.conn = 0, .prefix = "", .silent = true});
    server.on({.conn = 0, .prefix = "LIST ACTIVE g.first", .reply = activeReply});
    server.on({.conn = 0, .prefix = "POST", .reply = "340 send article\r\n"});
}

std::string commandLog(const FakeNntp& server) {
    std::string out;
    for (int conn = 0; conn < server.connections(); ++conn) {
        out += "\nconnection " + std::to_string(conn) + ":";
        for (const std::string& c : server.commands(conn))
            out += " [" + c + "]";
    }
    return out;
}

void expectCommands(FakeNntp& server, int conn, const std::vector<std::string>& expected) {
    EXPECT_EQ(server.commandsBeforeQuit(conn), expected) << "on connection " << conn;
}

// The commands on the new connection, then the next article's ARTICLE
// that goes out once an article is shown.
void expectCommandsAhead(FakeNntp& server, std::vector<std::string> expected) {
    ASSERT_TRUE(server.waitForCommand(2, "ARTICLE 2")) << commandLog(server);
    expected.push_back("ARTICLE 2");
    expectCommands(server, 2, expected);
}

struct Scenario {
    std::string newsGrp = "g.first\n\n";
    bool newGroupCheck = false; // started without -n and with a news.tim
    e2e::Edit edit = {"Body text\n"};
    // Rules in place before velk connects.
    std::function<void(World&)> prepare = [](World&) {};
    // Marks an article read where the flow allows it, then sets off the exchange.
    std::function<void(World&)> drive;
    // With the connection opened again: the exchange went through and the session goes on.
    std::function<void(World&)> goesOn;
    // A failed send says so in its own words; a failed receive in the others.
    std::string message = "news server closed the connection";
    std::string kept;
    std::string keptAfterReopen;
    // news.tim after the loss, when the flow checks for new groups.
    std::string checkTime = "";
};

Scenario greeting(int conn) {
    Scenario sc;
    sc.prepare = [conn](World& w) {
        FakeNntp::Rule greet{.conn = conn, .reply = "200 fake server ready (posting ok)\r\n"};
        greet.dropAfter = dropPoint(greet.reply, w.cut);
        w.server.greetWith(greet);
    };
    // The commands after the greeting went into a closed connection: the
    // first exchange finds its send refused, or the loader no reply to the
    // commands it sent ahead.
    sc.message = conn == 0 ? "Server closed the connection" : "news server closed the connection";
    sc.kept = "g.first\n";
    sc.keptAfterReopen = "g.first 1 1\n";
    if (conn == 0) {
        // Nothing uses the user's connection until the first article.
        sc.drive = [](World& w) {
            auto& t = w.session->term();
            ASSERT_TRUE(t.waitForRow(1, "1 one")) << t.screen();
            t.press(Key::F2);
        };
        sc.goesOn = [](World& w) {
            ASSERT_TRUE(w.session->showText("body one")) << w.session->term().screen();
            expectCommandsAhead(w.server, {"MODE READER", "GROUP g.first", "ARTICLE 1"});
            w.session->press(Key::Esc);
        };
    } else {
        sc.drive = [](World&) {};
        sc.goesOn = [](World& w) {
            readFirstArticle(*w.session);
            // The new connection asks again what the server offers: the
            // question on the first found it closed. The overview guessed
            // with it is refused, and the group asked again by XHDR.
            expectCommands(w.server, 2,
                           {"MODE READER", "CAPABILITIES", "LIST OVERVIEW.FMT", "GROUP g.first",
                            "OVER 1-200", "OVER 201-", "GROUP g.first", "xhdr subject 1-"});
        };
    }
    return sc;
}

// The first article of g.first: the user's connection has no group yet.
Scenario firstArticle(std::function<void(World&)> arm) {
    Scenario sc;
    sc.prepare = arm;
    sc.drive = [](World& w) {
        ASSERT_TRUE(w.session->term().waitForRow(1, "1 one")) << w.session->term().screen();
        w.session->term().press(Key::F2);
    };
    sc.goesOn = [](World& w) {
        ASSERT_TRUE(w.session->showText("body one")) << w.session->term().screen();
        expectCommandsAhead(w.server, {"MODE READER", "GROUP g.first", "ARTICLE 1"});
        w.session->press(Key::Esc);
    };
    sc.kept = "g.first\n";
    sc.keptAfterReopen = "g.first 1 1\n";
    return sc;
}

// The first article opened again after it was read: the second one, asked
// for ahead meanwhile, is no answer to it.
Scenario articleAgain(std::function<void(World&)> arm) {
    Scenario sc;
    sc.drive = [arm](World& w) {
        readFirstArticle(*w.session);
        arm(w);
        w.session->term().press(Key::F2);
    };
    sc.goesOn = [](World& w) {
        ASSERT_TRUE(w.session->showText("body one")) << w.session->term().screen();
        expectCommandsAhead(w.server, {"MODE READER", "GROUP g.first", "ARTICLE 1"});
        w.session->press(Key::Esc);
    };
    sc.kept = sc.keptAfterReopen = "g.first 1 1\n";
    return sc;
}

// The second article's reply is cut while the user reads the first: the
// user asked for nothing yet, so the connection is opened again when the
// second article is opened.
Scenario articleAhead() {
    Scenario sc;
    sc.prepare = [](World& w) {
        w.server.on(fault(0, "ARTICLE 2", articleReply(2, "two"), w.cut));
    };
    sc.drive = [](World& w) {
        readFirstArticle(*w.session);
        openSecondArticle(*w.session);
    };
    sc.goesOn = [](World& w) {
        ASSERT_TRUE(w.session->showText("body two")) << w.session->term().screen();
        expectCommands(w.server, 2, {"MODE READER", "GROUP g.first", "ARTICLE 2"});
        w.session->press(Key::Esc);
    };
    sc.message = "Server closed the connection";
    sc.kept = "g.first 1 1\n";
    sc.keptAfterReopen = "g.first 1 2\n";
    return sc;
}

Scenario periodicGroup() {
    Scenario sc;
    sc.drive = [](World& w) {
        readFirstArticle(*w.session);
        w.server.on(fault(0, "GROUP g.first", "211 2 1 2 g.first\r\n", w.cut));
        // Ignored keys, each a key wait: the 9001st sends the GROUP.
        w.session->term().send(std::string(9001, 'x'));
    };
    sc.goesOn = [](World& w) {
        ASSERT_TRUE(w.server.waitForCommand(2, "GROUP g.first")) << w.session->term().screen();
        expectCommands(w.server, 2, {"MODE READER", "GROUP g.first"});
        w.session->term().settle(200);
        openSecondArticle(*w.session);
        ASSERT_TRUE(w.session->showText("body two")) << w.session->term().screen();
        w.session->press(Key::Esc);
    };
    sc.kept = "g.first 1 1\n";
    sc.keptAfterReopen = "g.first 1 2\n";
    return sc;
}

Scenario list() {
    Scenario sc;
    sc.drive = [](World& w) {
        readFirstArticle(*w.session);
        w.server.on(fault(0, "LIST", listReply, w.cut));
        w.session->press(Key::F4);
    };
    sc.goesOn = [](World& w) {
        ASSERT_TRUE(w.session->show(0, " These are all known groups."))
            << w.session->term().screen();
        expectCommands(w.server, 2, {"MODE READER", "GROUP g.first", "LIST"});
        w.session->press(Key::F3);
        ASSERT_TRUE(w.session->show(1, "1■one")) << w.session->term().screen();
    };
    sc.kept = sc.keptAfterReopen = "g.first 1 1\n";
    return sc;
}

Scenario newGroups() {
    Scenario sc;
    sc.newGroupCheck = true;
    sc.prepare = [](World& w) { w.server.on(fault(0, "NEWGROUPS", newGroupsReply, w.cut)); };
    sc.drive = [](World&) {};
    sc.goesOn = [](World& w) {
        ASSERT_TRUE(w.session->show(0, "These are new groups.")) << w.session->term().screen();
        expectCommands(w.server, 2, {"MODE READER", "NEWGROUPS 990101 000000 GMT"});
        w.session->press(Key::F3);
        ASSERT_TRUE(w.session->show(1, "1 one")) << w.session->term().screen();
    };
    sc.kept = sc.keptAfterReopen = "g.first\n";
    // The groups the lost reply would have named are asked for again next time.
    sc.checkTime = "990101 000000";
    return sc;
}

// Whether the group takes posts, asked before the editor opens: a loss
// there loses no text, for none is written yet.
Scenario listActive() {
    Scenario sc;
    sc.drive = [](World& w) {
        readFirstArticle(*w.session);
        w.server.on(fault(0, "LIST ACTIVE", activeReply, w.cut));
        w.session->term().press(Key::F6);
    };
    sc.goesOn = [](World& w) {
        writeAndPost(*w.session);
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(w.session->showText("posted ok. Press a key.")) << w.session->term().screen();
        EXPECT_EQ(w.server.articles(2).size(), 1u);
        expectCommands(w.server, 2,
                       {"MODE READER", "GROUP g.first", "LIST ACTIVE g.first", "POST"});
        w.session->term().send(" ");
        ASSERT_TRUE(w.session->show(1, "1■one")) << w.session->term().screen();
    };
    sc.kept = sc.keptAfterReopen = "g.first 1 1\n";
    return sc;
}

Scenario post() {
    Scenario sc;
    sc.drive = [](World& w) {
        readFirstArticle(*w.session);
        FakeNntp::Rule r = fault(0, "POST", "340 send article\r\n", w.cut);
        r.dataReply = "240 article posted\r\n";
        w.server.on(r);
        postFromHeaders(*w.session);
    };
    sc.goesOn = [](World& w) {
        ASSERT_TRUE(w.session->showText("posted ok. Press a key.")) << w.session->term().screen();
        EXPECT_EQ(w.server.articles(2).size(), 1u);
        expectCommands(w.server, 2, {"MODE READER", "GROUP g.first", "POST"});
        w.session->term().send(" ");
        ASSERT_TRUE(w.session->show(1, "1■one")) << w.session->term().screen();
    };
    sc.kept = sc.keptAfterReopen = "g.first 1 1\n";
    return sc;
}

// An article far larger than both socket buffers, so that velk is still
// sending when the server goes.
Scenario postText() {
    Scenario sc;
    sc.edit = {.body = "DROP HERE\n",
               .shell = "yes 'filler line of a long article' | head -c 12000000 >> \"$f\""};
    sc.drive = [](World& w) {
        readFirstArticle(*w.session);
        takeTextInSilence(w.server);
        w.server.on({.conn = 0, .prefix = "DROP HERE", .dropAfter = 0});
        postFromHeaders(*w.session);
    };
    // The text the user wrote is not lost silently: its file is named.
    sc.message = "Server closed the connection\nYour text is kept in ";
    sc.kept = "g.first 1 1\n";
    return sc;
}

// The answer to the article: the text is never sent a second time.
Scenario postResult() {
    Scenario sc;
    sc.drive = [](World& w) {
        readFirstArticle(*w.session);
        takeTextInSilence(w.server);
        w.server.on(fault(0, ".", "240 article posted\r\n", w.cut));
        postFromHeaders(*w.session);
    };
    sc.message = "news server closed the connection\nYour text is kept in ";
    sc.kept = "g.first 1 1\n";
    return sc;
}

// A fault in the loading of g.second, after an article of g.first was read.
Scenario loading(std::function<void(World&)> arm, std::vector<std::string> again) {
    Scenario sc;
    sc.newsGrp = "g.first\n\ng.second\n";
    sc.prepare = arm;
    sc.drive = [](World& w) {
        readFirstArticle(*w.session);
        w.gate->open();
    };
    sc.goesOn = [again](World& w) {
        w.session->press(Key::F8);
        ASSERT_TRUE(w.session->show(1, "3 three")) << w.session->term().screen();
        EXPECT_EQ(w.session->term().row(2), "4 four");
        expectCommands(w.server, 2, again);
    };
    sc.kept = sc.keptAfterReopen = "g.first 1 1\ng.second\n";
    return sc;
}

Scenario scenario(Exchange e) {
    switch (e) {
    case Exchange::foregroundGreeting:
        return greeting(0);
    case Exchange::backgroundGreeting:
        return greeting(1);
    case Exchange::viewerGroup:
        return firstArticle([](World& w) {
            w.server.on(fault(0, "GROUP g.first", "211 2 1 2 g.first\r\n", w.cut));
        });
    case Exchange::article:
        return articleAgain(
            [](World& w) { w.server.on(fault(0, "ARTICLE 1", articleReply(1, "one"), w.cut)); });
    case Exchange::articleAhead:
        return articleAhead();
    case Exchange::periodicGroup:
        return periodicGroup();
    case Exchange::list:
        return list();
    case Exchange::newGroups:
        return newGroups();
    case Exchange::listActive:
        return listActive();
    case Exchange::post:
        return post();
    case Exchange::postText:
        return postText();
    case Exchange::postResult:
        return postResult();
    case Exchange::loaderGroup:
        return loading(
            [](World& w) {
                w.server.on(gatedFault("GROUP g.second", "211 2 3 4 g.second\r\n", w.cut, w.gate));
            },
            {"MODE READER", "GROUP g.second", "xhdr subject 1-"});
    case Exchange::xhdr:
        return loading(
            [](World& w) {
                w.server.on(gatedFault("xhdr subject 1-",
                                       FakeNntp::block("221 subjects", {"3 three", "4 four"}),
                                       w.cut, w.gate, "g.second"));
            },
            {"MODE READER", "GROUP g.second", "xhdr subject 1-"});
    case Exchange::head:
        return loading(
            [](World& w) {
                w.server.on(
                    {.prefix = "XHDR", .reply = "500 not recognized\r\n", .group = "g.second"});
                w.server.on(gatedFault("HEAD 4", headReply(4, "four"), w.cut, w.gate));
            },
            {"MODE READER", "GROUP g.second", "HEAD 4", "HEAD 3"});
    }
    return {};
}

class FaultMatrix : public ::testing::TestWithParam<Row> {};

TEST_P(FaultMatrix, LossEndsVelkWithTheMarksSavedOrTheExchangeGoesOnOnANewConnection) {
    const Row& row = GetParam();
    if (row.bug) GTEST_SKIP() << "bug: " << row.bug;
    auto gate = std::make_shared<Gate>();
    FakeNntp server;
    OpenOnExit opener{gate};
    serveGroups(server);
    if (row.outcome == Outcome::unreachable)
        for (int conn = 2; conn < 10; ++conn)
            server.refuseConnection(conn);
    Scenario sc = scenario(row.exchange);
    World w{server, gate, row.cut};
    sc.prepare(w);

    e2e::TempDir etc, tmp;
    etc.write("news.grp", sc.newsGrp);
    std::vector<std::string> args = {server.address()};
    if (sc.newGroupCheck)
        etc.write("news.tim", "990101 000000");
    else
        args.push_back("-n");
    e2e::FakeEditor editor(sc.edit);
    e2e::Session s(etc, args,
                   {{"VELKEDITOR", editor.command()},
                    {"VELKUSER", "me@velk.test"},
                    {"VELKDISTRIBUTION", "world"},
                    {"VELKSIGNATURE", kUnset},
                    {"TMPDIR", tmp.path()}});
    auto& t = s.term();
    w.session = &s;
    sc.drive(w);
    if (HasFatalFailure()) return;

    if (row.outcome == Outcome::reopened) {
        sc.goesOn(w);
        if (HasFatalFailure()) return;
        EXPECT_EQ(s.quit(), 0) << t.screen();
        EXPECT_EQ(etc.read("news.grp"), sc.keptAfterReopen);
        return;
    }
    ASSERT_EQ(t.waitExit(), 1) << t.exitReport() << "\n" << t.screen() << commandLog(server);
    EXPECT_NE(t.screen().find(sc.message), std::string::npos) << sc.message << "\n" << t.screen();
    EXPECT_FALSE(t.altScreen());
    EXPECT_TRUE(t.echoRestored());
    EXPECT_EQ(etc.read("news.grp"), sc.kept);
    if (!sc.checkTime.empty()) {
        EXPECT_EQ(etc.read("news.tim"), sc.checkTime);
    }
    if (row.outcome == Outcome::lost) {
        EXPECT_EQ(server.connections(), 2) << "nothing is sent again" << commandLog(server);
    }
}

using E = Exchange;
using C = Cut;
using O = Outcome;

const Row rows[] = {
    // A cut greeting leaves the connection closed before its first exchange.
    {E::foregroundGreeting, C::beforeStatus, O::unreachable},
    {E::foregroundGreeting, C::inStatus, O::unreachable},
    {E::foregroundGreeting, C::beforeStatus, O::reopened},
    {E::foregroundGreeting, C::inStatus, O::reopened},
    {E::backgroundGreeting, C::beforeStatus, O::unreachable},
    {E::backgroundGreeting, C::inStatus, O::unreachable},
    {E::backgroundGreeting, C::beforeStatus, O::reopened},
    {E::backgroundGreeting, C::inStatus, O::reopened},

    {E::viewerGroup, C::beforeStatus, O::unreachable},
    {E::viewerGroup, C::beforeStatus, O::reopened},
    {E::viewerGroup, C::inStatus, O::lost},
    {E::article, C::beforeStatus, O::unreachable},
    {E::article, C::beforeStatus, O::reopened},
    {E::article, C::inStatus, O::lost},
    {E::article, C::inBlock, O::lost},
    {E::articleAhead, C::beforeStatus, O::unreachable},
    {E::articleAhead, C::beforeStatus, O::reopened},
    {E::articleAhead, C::inStatus, O::reopened},
    {E::articleAhead, C::inBlock, O::reopened},
    {E::periodicGroup, C::beforeStatus, O::unreachable},
    {E::periodicGroup, C::beforeStatus, O::reopened},
    {E::periodicGroup, C::inStatus, O::lost},
    {E::list, C::beforeStatus, O::unreachable},
    {E::list, C::beforeStatus, O::reopened},
    {E::list, C::inStatus, O::lost},
    {E::list, C::inBlock, O::lost},
    {E::newGroups, C::beforeStatus, O::unreachable},
    {E::newGroups, C::beforeStatus, O::reopened},
    {E::newGroups, C::inStatus, O::lost},
    {E::newGroups, C::inBlock, O::lost},
    {E::listActive, C::beforeStatus, O::unreachable},
    {E::listActive, C::beforeStatus, O::reopened},
    {E::listActive, C::inStatus, O::lost},
    {E::listActive, C::inBlock, O::lost},
    {E::post, C::beforeStatus, O::unreachable},
    {E::post, C::beforeStatus, O::reopened},
    {E::post, C::inStatus, O::lost},
    {E::postText, C::whileSending, O::lost},
    {E::postResult, C::beforeStatus, O::lost},
    {E::postResult, C::inStatus, O::lost},

    // The loader sends its commands ahead of the replies: wherever its
    // connection is lost, the unanswered ones are sent again on a new one.
    {E::loaderGroup, C::beforeStatus, O::unreachable},
    {E::loaderGroup, C::beforeStatus, O::reopened},
    {E::loaderGroup, C::inStatus, O::unreachable},
    {E::loaderGroup, C::inStatus, O::reopened},
    {E::xhdr, C::beforeStatus, O::unreachable},
    {E::xhdr, C::beforeStatus, O::reopened},
    {E::xhdr, C::inStatus, O::reopened},
    {E::xhdr, C::inBlock, O::unreachable},
    {E::xhdr, C::inBlock, O::reopened},
    // Without XHDR the list is built by HEAD, one command at a time.
    {E::head, C::beforeStatus, O::unreachable},
    {E::head, C::beforeStatus, O::reopened},
    {E::head, C::inStatus, O::lost},
    {E::head, C::inBlock, O::lost},
};

INSTANTIATE_TEST_SUITE_P(Exchanges, FaultMatrix, ::testing::ValuesIn(rows), rowName);

} // namespace
