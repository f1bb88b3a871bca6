// Background loading of many groups against INN on loopback: velk's loader
// beside a plain client sending the same GROUP and XHDR commands on one
// connection.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "common/bench.h"
#include "support/inn_server.h"

using testsupport::Article;
using testsupport::InnServer;

namespace {

double plainClient(int port, const std::vector<std::string>& groups, bool quickAck) {
    bench::PlainClient client(port, quickAck);
    auto start = std::chrono::steady_clock::now();
    for (const std::string& g : groups) {
        client.exchange("GROUP " + g, false);
        client.exchange("xhdr subject 1-1000000", true);
    }
    return bench::secondsSince(start);
}

} // namespace

int main(int argc, char** argv) {
    int groups = argc > 1 ? atoi(argv[1]) : 200;
    int articles = argc > 2 ? atoi(argv[2]) : 100;
    InnServer& inn = InnServer::shared();
    auto setup = std::chrono::steady_clock::now();
    std::vector<std::string> names =
        bench::fillGroups(inn, "bench.load.g", groups, articles, "Benchmark subject line number ");
    printf("loading %d groups x %d articles (server filled in %.1f s)\n", groups, articles,
           bench::secondsSince(setup));
    double plain = plainClient(inn.port(), names, false);
    double quick = plainClient(inn.port(), names, true);
    double velk = bench::runVelkLoader(inn.address(), names);
    bench::printRow("plain client, one command after the other", plain, "s");
    bench::printRow("plain client with TCP_QUICKACK before each read", quick, "s");
    bench::printRow("velk background loader, start to last loaded group", velk, "s");
    bench::printRow("velk / plain client", velk / plain, "x");
    bench::printRow("velk / plain client with TCP_QUICKACK", velk / quick, "x");
    fflush(stdout);
    _exit(0);
}
