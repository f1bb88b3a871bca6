// Connection set-up and teardown.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "nntp/nntp.h"
#include "nntp/private.h"
#include "nntp/transport.h"

namespace {

// The address both connects used, for reopening a dropped connection.
sockaddr_storage usedAddress;
socklen_t usedLength = 0;

struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList() {
        if (head) freeaddrinfo(head);
    }
};

bool unreachable(std::string_view why) {
    failConnection(foregroundConnection, NetError::unreachable, why);
    return false;
}

bool lookUpPort(const ServerName& name, std::string& port) {
    port = name.port;
    if (!port.empty()) return true;
    servent* s = getservbyname("nntp", "tcp");
    if (!s)
        return unreachable("velk: nntp/tcp: unknown service\n"
                           "File SERVICES in directory ETC does not contain service nntp.\n");
    port = std::to_string(ntohs(static_cast<uint16_t>(s->s_port)));
    return true;
}

bool isLiteral(const std::string& host) {
    in6_addr a6;
    in_addr a4;
    return inet_pton(AF_INET, host.c_str(), &a4) == 1 ||
           inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

// The address line for a server found by name: an IPv4 address as the four
// bytes in network order read as one little-endian number, in hex.
void printAddress(const addrinfo* ai) {
    if (ai->ai_family == AF_INET) {
        const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
        const auto* b = reinterpret_cast<const unsigned char*>(&sin->sin_addr);
        unsigned long v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<unsigned long>(b[3]) << 24;
        printf("address: %lx\n", v);
        return;
    }
    char text[INET6_ADDRSTRLEN] = "";
    const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
    inet_ntop(AF_INET6, &sin6->sin6_addr, text, sizeof text);
    printf("address: %s\n", text);
}

int newSocket(int family) {
    // Close-on-exec: the editor and the mailer must not hold the server.
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

int connectRetrying(int fd, const sockaddr* a, socklen_t len) {
    int r;
    do
        r = connect(fd, a, len);
    while (r < 0 && errno == EINTR);
    return r;
}

// A name may have several addresses (localhost: ::1 and 127.0.0.1); the
// first one that takes the foreground connection serves both.
const addrinfo* connectForeground(const addrinfo* list) {
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai != list) {
            close(foregroundConnection.fd);
            close(backgroundConnection.fd);
            foregroundConnection.fd = newSocket(ai->ai_family);
            backgroundConnection.fd = newSocket(ai->ai_family);
        }
        if (connectRetrying(foregroundConnection.fd, ai->ai_addr, ai->ai_addrlen) == 0) return ai;
    }
    return nullptr;
}

} // namespace

ServerName splitServerName(std::string_view text) {
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close != std::string_view::npos) {
            std::string_view rest = text.substr(close + 1);
            return {std::string(text.substr(1, close - 1)),
                    rest.size() > 1 && rest[0] == ':' ? std::string(rest.substr(1)) : ""};
        }
    }
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos)
        return {std::string(text), ""};
    return {std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

namespace {

// "nntps://" asks for TLS from the first byte; VELKTLS for STARTTLS.
std::string_view withoutScheme(std::string_view server, TlsMode& mode) {
    const char* wanted = getenv("VELKTLS");
    std::string_view v = wanted ? wanted : "";
    mode = v == "require" ? TlsMode::require : v == "starttls" ? TlsMode::startTls : TlsMode::none;
    if (server.rfind("nntps://", 0) == 0) {
        mode = TlsMode::implicit;
        server.remove_prefix(8);
    }
    return server;
}

} // namespace

int connectAgain() {
    int fd = socket(usedAddress.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connectRetrying(fd, reinterpret_cast<sockaddr*>(&usedAddress), usedLength) == 0) return fd;
    close(fd);
    return -1;
}

bool openConnections(const std::string& serverHost) {
    TlsMode mode;
    std::string_view server = withoutScheme(serverHost, mode);
    ServerName name = splitServerName(server);
    if (mode == TlsMode::implicit && name.port.empty()) name.port = "563";
    setTlsMode(mode, name.host);
    std::string port;
    if (!lookUpPort(name, port)) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    AddressList addresses;
    if (name.host.empty() ||
        getaddrinfo(name.host.c_str(), port.c_str(), &hints, &addresses.head) != 0 ||
        !addresses.head)
        return unreachable("Unknown host " + serverHost + "\n");
    if (!isLiteral(name.host)) printAddress(addresses.head);

    foregroundConnection.fd = newSocket(addresses.head->ai_family);
    backgroundConnection.fd = newSocket(addresses.head->ai_family);
    if (foregroundConnection.fd < 0 || backgroundConnection.fd < 0)
        return unreachable("Unable to allocate socket\n");
    printf("Connecting to %s\n", serverHost.c_str());
    const addrinfo* used = connectForeground(addresses.head);
    if (!used || connectRetrying(backgroundConnection.fd, used->ai_addr, used->ai_addrlen) != 0)
        return unreachable("Unable to connect\n");
    memcpy(&usedAddress, used->ai_addr, used->ai_addrlen);
    usedLength = static_cast<socklen_t>(used->ai_addrlen);
    if (mode == TlsMode::implicit &&
        !(startTls(foregroundConnection) && startTls(backgroundConnection)))
        return false;
    printf("Connected... ");
    return true;
}

void closeConnection(Connection& c) {
    // A TLS session is left alone: the process or the connection is going
    // away, and the other thread may still hold it.
    int fd = c.fd.exchange(-1);
    if (fd < 0) return;
    shutdown(fd, SHUT_RDWR);
    close(fd);
}

void sayQuit(Connection& c) {
    // The server then ends the session as finished, not as lost.
    if (c.fd >= 0 && c.error == NetError::none) sendAll(c, "QUIT\r\n");
}

void closeConnections() {
    closeConnection(foregroundConnection);
    closeConnection(backgroundConnection);
}
