#include "tls_probe.h"

#include <cctype>

#include "subprocess.h"

namespace testsupport {
namespace {

bool isStatusLine(const std::string& line) {
    return line.size() > 4 && std::isdigit(static_cast<unsigned char>(line[0])) &&
           std::isdigit(static_cast<unsigned char>(line[1])) &&
           std::isdigit(static_cast<unsigned char>(line[2])) && line[3] == ' ';
}

std::string statusLinesOf(const std::string& output) {
    std::string lines;
    for (size_t pos = 0; pos < output.size();) {
        size_t end = output.find('\n', pos);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (isStatusLine(line)) lines += line + "\n";
        pos = end + 1;
    }
    return lines;
}

} // namespace

TlsAnswer askOverTls(int port, const std::string& caFile, TlsStart how,
                     const std::vector<std::string>& commands) {
    std::string server = "127.0.0.1:" + std::to_string(port);
    std::vector<std::string> argv{"timeout", "20", "openssl", "s_client", "-connect", server};
    argv.insert(argv.end(), {"-CAfile", caFile, "-verify_ip", "127.0.0.1", "-verify_return_error"});
    // -ign_eof: our input ends long before the replies come; QUIT ends it.
    argv.insert(argv.end(), {"-brief", "-ign_eof"});
    if (how == TlsStart::startTls) argv.insert(argv.end(), {"-starttls", "nntp"});
    std::string input;
    for (const auto& c : commands)
        input += c + "\r\n";
    ProcessResult r = runProgram(argv, input + "QUIT\r\n");
    TlsAnswer a;
    a.report = r.output;
    a.verified = r.status == 0 && r.output.find("Verification: OK") != std::string::npos;
    a.statusLines = statusLinesOf(r.output);
    return a;
}

} // namespace testsupport
