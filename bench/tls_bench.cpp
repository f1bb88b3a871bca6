// Background loading over TLS beside the same loading over plain TCP, each
// in a process of its own (the loader's connections are per process).
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "common/bench.h"
#include "support/inn_server.h"

using testsupport::Article;
using testsupport::InnServer;

namespace {

// The loader's time in a child process, for the server given.
double timeInChild(const std::string& server, const std::vector<std::string>& groups) {
    int out[2];
    if (pipe(out) != 0) abort();
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        double t = bench::runVelkLoader(server, groups);
        if (write(out[1], &t, sizeof t) != sizeof t) _exit(1);
        _exit(0);
    }
    close(out[1]);
    double t = -1;
    if (read(out[0], &t, sizeof t) != sizeof t) t = -1;
    close(out[0]);
    waitpid(pid, nullptr, 0);
    return t;
}

} // namespace

int main(int argc, char** argv) {
    int groups = argc > 1 ? atoi(argv[1]) : 200;
    int articles = argc > 2 ? atoi(argv[2]) : 100;
    InnServer& inn = InnServer::shared();
    std::vector<std::string> names =
        bench::fillGroups(inn, "bench.tls.g", groups, articles, "Benchmark subject line number ");
    setenv("VELKCAFILE", inn.caFile().c_str(), 1);
    std::string tls = "nntps://127.0.0.1:" + std::to_string(inn.tlsPort());
    double plain = timeInChild(inn.address(), names);
    double secure = timeInChild(tls, names);
    printf("loading %d groups x %d articles\n", groups, articles);
    bench::printRow("velk over plain TCP", plain, "s");
    bench::printRow("velk over TLS (nntps://)", secure, "s");
    bench::printRow("TLS / plain (target within 1.2)", secure / plain, "x");
    fflush(stdout);
    _exit(0);
}
