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

struct Connection {
    explicit Connection(bool background) : background(background) {}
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
// lines. Every failure ends the process.
void openConnections(const std::string& serverHost);
void closeConnections();
void closeConnection(Connection& c);

// Sends every byte; a closed peer ends the process after saving news.grp.
size_t sendCommand(Connection& c, std::string_view bytes);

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
