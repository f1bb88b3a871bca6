// One ARTICLE round trip on loopback INN: velk's framing beside a plain
// client that waits for each reply without TCP_QUICKACK. nnrpd writes the
// status line on its own and, with Nagle on its side, holds the rest until
// the client ACKs it; a client on delayed ACK waits about 44 ms for that.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "common/bench.h"
#include "nntp/nntp.h"
#include "support/inn_server.h"

using testsupport::Article;
using testsupport::InnServer;

namespace {

// An article of a usual size: a screenful of text.
std::string fill(InnServer& inn) {
    std::string group = testsupport::uniqueGroupName("bench.roundtrip");
    inn.createGroup(group);
    Article a{{{"Subject", "Round trip"}}, ""};
    for (int line = 1; line <= 20; ++line)
        a.body += "Line " + std::to_string(line) + " of an article of about a screenful.\n";
    inn.post(group, a);
    return group;
}

double plainClient(int port, const std::string& group, int rounds, bool quickAck) {
    bench::PlainClient client(port, quickAck);
    client.exchange("GROUP " + group, false);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        client.exchange("ARTICLE 1", true);
    return bench::secondsSince(start) * 1000 / rounds;
}

// The foreground connection as the viewer uses it.
double velkFraming(const std::string& address, const std::string& group, int rounds) {
    openConnections(address);
    greetServer();
    std::string line, block;
    selectGroup(foregroundConnection, group, line);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        sendCommand(foregroundConnection, "ARTICLE 1\r\n");
        if (readStatusLine(foregroundConnection, line) != 220) {
            fprintf(stderr, "ARTICLE 1: %s\n", line.c_str());
            _exit(1);
        }
        readTextResponse(foregroundConnection, block);
        drainTextResponse(foregroundConnection, block);
    }
    return bench::secondsSince(start) * 1000 / rounds;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 200;
    InnServer& inn = InnServer::shared();
    std::string group = fill(inn);
    double plain = plainClient(inn.port(), group, rounds, false);
    double quick = plainClient(inn.port(), group, rounds, true);
    double velk = velkFraming(inn.address(), group, rounds);
    printf("\nARTICLE round trips on loopback INN, %d of each\n", rounds);
    bench::printRow("plain client, without TCP_QUICKACK", plain, "ms");
    bench::printRow("plain client with TCP_QUICKACK before each read", quick, "ms");
    bench::printRow("velk's framing (foreground connection)", velk, "ms");
    bench::printRow("plain client / velk", plain / velk, "x");
    fflush(stdout);
    _exit(0);
}
