// The two NNTP connections, their lock and the command/response framing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

constexpr size_t maxSend = 8192;
constexpr size_t receiveSize = 8192;
constexpr size_t textBlockCap = 122780;
constexpr size_t maxStatusLine = 4096;

struct ssl_st;

using ArticleNumber = std::int64_t;

// Only decimal digits, at least one, no sign and no overflow.
bool parseArticleNumber(std::string_view digits, ArticleNumber& n);

// "211 count first last [name]"; none for anything else.
struct GroupReply {
    ArticleNumber count = 0, first = 0, last = 0;
    std::string name;
};
std::optional<GroupReply> parseGroupReply(std::string_view statusLine);

// Why a connection could not do what was asked. The network layer never
// ends the process: it records the error, tells the failure handler and
// returns; the app decides what follows.
enum class NetError { none, lost, timedOut, cancelled, refused, panic, tls, unreachable };

// An article asked for ahead of need: its reply as it comes in.
struct ArticleAhead {
    std::string command; // "ARTICLE n" with CR LF; empty when none is asked for
    std::string group;   // the group selected when it was asked for
    std::string reply;   // the bytes received for it so far
    size_t end = 0;      // where the reply ends once it is whole, else 0
    size_t scan = 0;     // where the search for its end goes on
    bool statusRead = false;
    bool wanted = true; // false: read to its end and thrown away
};

struct Connection {
    explicit Connection(bool background) : background(background) {}
    NetError error = NetError::none;
    std::string errorText; // the message for the user, ending its line
    // The TLS session, when the connection has one.
    ssl_st* tls = nullptr;
    // The group the server has selected for this connection, so that a
    // reopened connection can select it again.
    std::string selectedGroup;
    // The command of the exchange under way, sent again once when the
    // connection turns out to be closed at its start (servers drop idle
    // connections).
    std::string openCommand;
    bool resendable = false;
    // The last read found the peer gone.
    bool peerClosed = false;
    // A login is under way (its questions wait for the user).
    bool loggingIn = false;
    // Atomic: the loader closes its connection while the exit routine may
    // run on the other thread.
    std::atomic<int> fd{-1};
    const bool background;
    // Bytes received but not yet consumed (beyond a status line or block end).
    std::string pending;
    size_t pendingStart = 0;
    // The last block read on this connection was cut at the cap; the rest
    // is still unread.
    bool responseTruncated = false;
    ArticleAhead ahead;
};

extern Connection foregroundConnection;
extern Connection backgroundConnection;
extern std::mutex connectionLock;
extern int keyWaitCounter;

// "host", "host:port", "[v6-address]:port" or a bare IPv6 address.
struct ServerName {
    std::string host;
    std::string port; // empty: the nntp service entry
};
ServerName splitServerName(std::string_view text);

// Called on the thread that met a failure, after it is recorded on the
// connection.
using FailureHandler = void (*)(Connection& c);
void setFailureHandler(FailureHandler handler);
void failConnection(Connection& c, NetError error, std::string_view text);

// How the user's connection waits for data: 1 readable, 0 timed out, -1
// given up by the user. Without one it waits for good.
using ReceiveWait = int (*)(int fd);
void setReceiveWait(ReceiveWait wait);

// Looks up the server, connects both connections and prints the progress
// lines. Every failure is reported on the foreground connection. The server may be given as
// nntps://host[:port] for TLS from the first byte (port 563).
bool openConnections(const std::string& serverHost);

// Reads both greetings, sends MODE READER on both, starts TLS when VELKTLS
// asks for STARTTLS and logs in when the greeting asks for it (otherwise
// the first 480 does). Returns the second
// greeting line, which start-up shows.
std::string greetServer();

// Login names and passwords: where they come from is the caller's (news.auth
// or a question); `complaint` is the server's answer to a failed try, empty
// on the first.
using CredentialSource = bool (*)(std::string& user, std::string& password,
                                  const std::string& complaint);
void setCredentialSource(CredentialSource source);
// How the background connection gets a login that nobody has given yet:
// it has the user's side log in (asking the user there) and returns
// whether that side did; the background then uses the same login.
using LoginRelay = bool (*)();
void setLoginRelay(LoginRelay relay);
// Says QUIT on an open connection before it is closed, without waiting
// for the answer. The caller must not hold connectionLock.
void sayQuit(Connection& c);
void closeConnections();
void closeConnection(Connection& c);

// Sends a command line: it starts an exchange and clears the connection's
// error. A connection found closed then is opened again and the command
// sent once more; false (the error recorded) when it cannot be sent.
bool sendCommand(Connection& c, std::string_view bytes);
// Sends text inside an exchange (an article after 340): never sent again.
bool sendText(Connection& c, std::string_view bytes);

// Reads one status line (without CR LF, cut at maxStatusLine) and returns its
// code; 0 on an error (recorded on the connection).
int readStatusLine(Connection& c, std::string& line);

// Reads one portion of a dot-terminated block into `block` as it came, the
// terminating line included; sets responseTruncated when the portion was cut
// at the cap (a ".\r\n" is then appended). Returns the bytes received.
// A smaller `cap` hands the first lines of a long block over sooner.
size_t readTextResponse(Connection& c, std::string& block, size_t cap = textBlockCap);

// "GROUP name": sends it and reads the status line. A name too long for
// one command is no group a server carries: 411 without asking.
int selectGroup(Connection& c, const std::string& name, std::string& line);
// The same, unless the connection has that group selected already: then
// 211 at once, without a round trip (`line` is left empty).
int useGroup(Connection& c, const std::string& name, std::string& line);

// "ARTICLE n" in the group selected, its status line read; the block is
// the caller's to read. The reply asked for ahead serves when it is this
// article of this group. A server that has forgotten the group (412) gets
// it selected again and is asked once more.
int requestArticle(Connection& c, ArticleNumber number, std::string& line);
// "ARTICLE n" of the group, its status line read: with the group's GROUP in
// the same round trip when it is not selected yet. `groupRefused` when the
// code is GROUP's refusal rather than ARTICLE's answer.
int openArticle(Connection& c, const std::string& group, ArticleNumber number, std::string& line,
                bool& groupRefused);

// Asking ahead: while the user reads one article the next one's ARTICLE
// goes out, and its reply is taken in from the event loop as it arrives, so
// that the article shows at once when the user asks for it. One at a time,
// in the group selected. Any other command first reads it to its end
// (replies come in order). A reply longer than aheadCap is not kept: the
// connection is closed, and the next command opens it again.
constexpr size_t aheadCap = 1 << 20;
// False when nothing was sent (one is under way, no group is selected, the
// connection is closed).
bool sendArticleAhead(Connection& c, ArticleNumber number);
// Takes in what has arrived, never waiting; true while more is to come.
bool gatherArticleAhead(Connection& c);
// The descriptor to watch for the rest of the reply; -1 when none is due.
int articleAheadDescriptor(const Connection& c);
// The user left the group: the reply is not kept (the rest of it is read
// and thrown away as it comes).
void dropArticleAhead(Connection& c);

// Reads and drops the rest of a block that was cut at the cap.
void drainTextResponse(Connection& c, std::string& block);

// The rest of a block cut at the cap, taken in while the user goes on:
// the caller keeps appending to the portion read (its terminating line
// taken off).
// Appends what has arrived without waiting, a line the network cut as far
// as it came; true once the block is whole (it then ends in its
// terminating line). On a lost connection what came is kept up to its last
// whole line, terminated, and the error recorded.
bool gatherTextResponse(Connection& c, std::string& block);
// Waits in the event loop until more of it has come and takes that in;
// false (the connection closed, the error recorded) when the user gave up
// or the server went silent.
bool awaitTextResponse(Connection& c, std::string& block);
// The user gives the rest up: nothing else could be read on the connection
// before the block's end, so it is closed, and the next command opens it
// again.
void abandonTextResponse(Connection& c);

// Pipelining: commands sent ahead of their replies. Nothing is sent again
// by these; the caller resends what was left unanswered.
// All the bytes, or false with the connection recorded as lost.
bool sendAhead(Connection& c, std::string_view bytes);
// One status line as it comes: no resend, no login; 0 with the error
// recorded when the connection is gone.
int readReply(Connection& c, std::string& line);
// Opens a dropped connection again (greeting, TLS, MODE READER, the known
// login) without selecting a group; false with the error recorded.
bool reconnect(Connection& c);
// Logs in after a 480; false with the error recorded.
bool logInAgain(Connection& c);

// Keeps a connection that the server would drop when idle in use, without
// costing the user anything: the group it has selected is selected again
// (`fallback` when it has none; neither: nothing is sent), and an article
// fetched ahead whole stays for the ARTICLE that wants it. While such a
// reply is still coming in nothing is sent: the server is busy with it.
void keepAwake(Connection& c, const std::string& fallback);

// Counts key waits and keeps the foreground connection in use (keepAwake,
// the group given as the fallback).
void touchServer(const std::string& group);

// The decimal number at the start of a text: blanks, sign, digits.
long leadingNumber(std::string_view text);

// Calls `line` for each line of a block (without CR LF) up to its
// terminating line or a line without CR LF.
template <typename F> void forEachLine(std::string_view block, F line) {
    size_t at = 0;
    for (;;) {
        size_t end = block.find("\r\n", at);
        if (end == std::string_view::npos) return;
        std::string_view text = block.substr(at, end - at);
        if (text == ".") return;
        if (!line(text)) return;
        at = end + 2;
    }
}
