// What the nntp files share.
#pragma once

#include <string>
#include <string_view>

struct Connection;

// One status line as it comes, without the exchange handling of
// readStatusLine; 0 when the connection was found closed.
int readLine(Connection& c, std::string& line);
// All the bytes; false when the peer has closed.
bool sendAll(Connection& c, std::string_view bytes);

// A new socket to the server the first connect found; -1 on failure.
int connectAgain();
// Opens the connection again after the server dropped it: greeting, TLS,
// MODE READER, login and the group it had selected. False on failure.
bool reopen(Connection& c);
// AUTHINFO USER and PASS, asking again after a refusal; false when no
// login can be had.
bool logIn(Connection& c);
// The same without marking the connection as logging in.
bool logInAsked(Connection& c);
