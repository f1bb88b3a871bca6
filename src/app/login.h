// Where velk's login to the news server comes from: news.auth in the ETC
// directory, else the user is asked.
#pragma once

#include <string>
#include <string_view>

// The login of news.auth for the server: lines "server user password",
// the server as given on the command line or its host alone, the password
// the rest of the line. A file that is not a regular file of the user's
// own with mode 0600 (no group or other bits) is refused, with a message
// naming it.
bool loginFromFile(std::string_view server, std::string& user, std::string& password);

// Installs the source: news.auth first, then questions in line mode, the
// password typed without echo.
void useLoginFor(const std::string& server);
