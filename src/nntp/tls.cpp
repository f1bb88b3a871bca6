// TLS with OpenSSL: implicit (nntps://) or after STARTTLS.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include "nntp/nntp.h"
#include "nntp/transport.h"
#include <fcntl.h>

namespace {

TlsMode mode = TlsMode::none;
std::string serverHostName;
SSL_CTX* context = nullptr;
std::once_flag contextOnce;

bool tlsFailure(Connection& c, const std::string& why) {
    failConnection(c, NetError::tls, "TLS with the news server failed: " + why + "\n");
    return false;
}

void setBlocking(int fd, bool blocking) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

std::string openSslError() {
    unsigned long e = ERR_get_error();
    char text[256] = "unknown error";
    if (e) ERR_error_string_n(e, text, sizeof text);
    return text;
}

// The system's trust store, or VELKCAFILE when it names a CA file; the
// reason when that fails.
std::string contextProblem;
void makeContext() {
    context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        contextProblem = openSslError();
        return;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    const char* caFile = getenv("VELKCAFILE");
    bool loaded = caFile && *caFile ? SSL_CTX_load_verify_locations(context, caFile, nullptr) == 1
                                    : SSL_CTX_set_default_verify_paths(context) == 1;
    if (!loaded) {
        contextProblem = std::string("cannot load the trusted certificates") +
                         (caFile ? " from " + std::string(caFile) : "");
        SSL_CTX_free(context);
        context = nullptr;
    }
}

bool isAddress(const std::string& host) {
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// The certificate must name the server as the user gave it.
void checkHostName(SSL* ssl) {
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    if (isAddress(serverHostName)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, serverHostName.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl, serverHostName.c_str());
        X509_VERIFY_PARAM_set1_host(param, serverHostName.c_str(), 0);
    }
}

} // namespace

void setTlsMode(TlsMode m, const std::string& host) {
    mode = m;
    serverHostName = host;
}

TlsMode tlsMode() {
    return mode;
}

bool startTls(Connection& c) {
    std::call_once(contextOnce, makeContext);
    if (!context) return tlsFailure(c, contextProblem);
    SSL* ssl = SSL_new(context);
    if (!ssl) return tlsFailure(c, openSslError());
    checkHostName(ssl);
    SSL_set_fd(ssl, c.fd);
    // The handshake waits; every read after it goes through poll.
    setBlocking(c.fd, true);
    int connected = SSL_connect(ssl);
    setBlocking(c.fd, false);
    if (connected != 1) {
        long verify = SSL_get_verify_result(ssl);
        std::string why = verify != X509_V_OK ? std::string("the server's certificate: ") +
                                                    X509_verify_cert_error_string(verify)
                                              : openSslError();
        SSL_free(ssl);
        return tlsFailure(c, why);
    }
    c.tls = ssl;
    return true;
}

ssize_t transportReceive(Connection& c, char* buffer, size_t size, bool wait) {
    if (!c.tls) {
        ssize_t n;
        do
            n = recv(c.fd, buffer, size, wait ? 0 : MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        return n;
    }
    int n = SSL_read(c.tls, buffer, static_cast<int>(size));
    if (n > 0) return n;
    int error = SSL_get_error(c.tls, n);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        errno = EAGAIN;
        return -1;
    }
    return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

ssize_t transportSend(Connection& c, const char* data, size_t size) {
    if (!c.tls) return send(c.fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    int n = SSL_write(c.tls, data, static_cast<int>(size));
    if (n > 0) return n;
    int error = SSL_get_error(c.tls, n);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) errno = EAGAIN;
    return -1;
}

bool transportPending(Connection& c) {
    return c.tls && SSL_pending(c.tls) > 0;
}

void transportClose(Connection& c) {
    // The TLS session is dropped without a close_notify: the process or
    // the connection is going away, and the peer may be gone already.
    if (c.tls) SSL_free(c.tls);
    c.tls = nullptr;
}
