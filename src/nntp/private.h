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
// A reply cut off by the server's close: the connection is lost.
void lostDuringBlock(Connection& c);

// A new socket to the server the first connect found; -1 on failure.
int connectAgain();
// Waits for the user's connection to be readable in the event loop; false
// (the connection closed, the error recorded) when the user gave up or the
// server stayed silent.
bool waitForeground(Connection& c);
// Before another command: the reply asked for ahead is read to its end and
// thrown away. False (the error recorded) when the user gave the wait up;
// a connection lost meanwhile is left closed for the command to reopen.
bool settleArticleAhead(Connection& c);
// The reply asked for ahead by this command in the group selected, whole:
// put back where the ordinary reads take it from. False when there is none
// (any other reply ahead has then been settled).
bool claimArticleAhead(Connection& c, const std::string& command);

// Opens the connection again after the server dropped it: greeting, TLS,
// MODE READER, login and the group it had selected. False on failure.
bool reopen(Connection& c);
// AUTHINFO USER and PASS, asking again after a refusal; false when no
// login can be had.
bool logIn(Connection& c);
// The same without marking the connection as logging in.
bool logInAsked(Connection& c);
