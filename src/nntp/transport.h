// Bytes in and out of one connection, over TCP or TLS. Only the nntp files
// use this.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

struct Connection;

enum class TlsMode { none, implicit, startTls, require };

// What the server name and VELKTLS asked for; set once at start.
void setTlsMode(TlsMode mode, const std::string& host);
TlsMode tlsMode();

// The handshake and the certificate check (host name included); false with
// the reason recorded on the connection.
bool startTls(Connection& c);

// recv/send over the connection's TLS session when it has one.
ssize_t transportReceive(Connection& c, char* buffer, size_t size, bool wait);
ssize_t transportSend(Connection& c, const char* data, size_t size);
// Bytes already decrypted inside the TLS layer, which a poll of the socket
// would not report.
bool transportPending(Connection& c);
void transportClose(Connection& c);
