// The two NNTP connections, their lock and the command/response framing.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

constexpr size_t maxSend = 8192;
constexpr size_t receiveSize = 8192;
constexpr size_t textBlockCap = 122780;
constexpr size_t maxStatusLine = 4096;

struct ssl_st;

struct Connection {
    explicit Connection(bool background) : background(background) {}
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

// Looks up the server, connects both connections and prints the progress
// lines. Every failure ends the process. The server may be given as
// nntps://host[:port] for TLS from the first byte (port 563).
void openConnections(const std::string& serverHost);

// Reads both greetings, starts TLS when VELKTLS asks for STARTTLS, sends MODE
// READER on both and logs in when the server wants it. Returns the second
// greeting line, which start-up shows.
std::string greetServer();

// Login names and passwords: where they come from is the caller's (news.auth
// or a question); `complaint` is the server's answer to a failed try, empty
// on the first.
using CredentialSource = bool (*)(std::string& user, std::string& password,
                                  const std::string& complaint);
void setCredentialSource(CredentialSource source);
void closeConnections();
void closeConnection(Connection& c);

// Sends a command line: it starts an exchange. A connection found closed
// then is opened again and the command sent once more; a closed peer
// otherwise ends the process after saving news.grp.
size_t sendCommand(Connection& c, std::string_view bytes);
// Sends text inside an exchange (an article after 340): never sent again.
size_t sendText(Connection& c, std::string_view bytes);

// Reads one status line (without CR LF, cut at maxStatusLine) and returns its
// code; 0 when the connection was found closed.
int readStatusLine(Connection& c, std::string& line);

// Reads one portion of a dot-terminated block into `block` as it came, the
// terminating line included; sets responseTruncated when the portion was cut
// at the cap (a ".\r\n" is then appended). Returns the bytes received.
size_t readTextResponse(Connection& c, std::string& block);

// "GROUP name": sends it and reads the status line. A name too long for
// one command is no group a server carries: 411 without asking.
int selectGroup(Connection& c, const std::string& name, std::string& line);

// Reads and drops the rest of a block that was cut at the cap.
void drainTextResponse(Connection& c, std::string& block);

// Counts key waits and keeps the foreground connection in use.
void touchServer();

// The decimal number at the start of a text: blanks, sign, digits.
long leadingNumber(std::string_view text);
