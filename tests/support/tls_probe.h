// A TLS client for checking the fixture's TLS ports: openssl s_client, which
// checks the chain against a CA file and the certificate against 127.0.0.1.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

enum class TlsStart { implicit, startTls };

struct TlsAnswer {
    bool verified = false; // handshake done, chain and host name accepted
    // The status lines the server sent (multi-line blocks left out), "\n"
    // after each; with STARTTLS from its 382 on.
    std::string statusLines;
    std::string report; // s_client's whole output, for failure messages
};

// Sends the commands (all at once) and QUIT, and reads until the server
// hangs up.
TlsAnswer askOverTls(int port, const std::string& caFile, TlsStart how,
                     const std::vector<std::string>& commands);

} // namespace testsupport
