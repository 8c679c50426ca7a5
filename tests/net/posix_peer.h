/*
 * Wraps blocking IPv4 sockets on loopback in small helpers that report failure by value: an empty
 * posix_fd, false, a short count or -1. The makers return an owning posix_fd, while the helpers
 * that wait, send or receive take the bare descriptor from get() and never close it. Waiting goes
 * through wait_fd, whose limit is in milliseconds. A test can bind port 0, ask local_port which
 * port the system chose, and point the transport at it.
 */
#pragma once
// Scripted peers for the transport's tests: plain POSIX sockets on the
// loopback address, so that what the transport sends and receives is
// checked by code that shares nothing with it.  Every wait has a limit.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace ferox::test {

// Sole owner of a descriptor, with -1 for none. Declaring the moves removes the copies, so no two
// objects close the same number; a moved-from object holds -1 and its destructor does nothing.
class posix_fd {
public:
    explicit posix_fd(int fd = -1) : fd(fd) {}
    posix_fd(posix_fd &&o) noexcept : fd(o.fd) { o.fd = -1; }
    posix_fd &operator=(posix_fd &&o) noexcept {
        reset();
        fd = o.fd;
        o.fd = -1;
        return *this;
    }
    ~posix_fd() { reset(); }
    void reset() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    int get() const { return fd; }
    explicit operator bool() const { return fd >= 0; }

private:
    int fd;
};

// Port and address are stored in network byte order: port 20202 is 0x4EEA and goes out as the
// bytes 4E EA. The cast keeps 16 bits, so the port must be 0 to 65535.
inline sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

inline posix_fd tcp_listen(int port, int backlog = 8) {
    posix_fd s(socket(AF_INET, SOCK_STREAM, 0));
    if (!s) return s;
    const int one = 1;
    // Has to come before bind to have an effect; it lets a test listen again on a port whose
    // earlier connections are still in TIME_WAIT.
    setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = loopback(port);
    if (bind(s.get(), reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(s.get(), backlog) != 0) s.reset();
    return s;
}

inline bool wait_fd(int fd, short events, int limit_ms) {
    pollfd p{fd, events, 0};
    // Also true when poll reports an error or a hang-up, so callers still check the result of the
    // accept or recv that follows.
    return poll(&p, 1, limit_ms) > 0;
}

inline posix_fd tcp_accept(int listener, int limit_ms = 3000) {
    if (!wait_fd(listener, POLLIN, limit_ms)) return posix_fd();
    return posix_fd(accept(listener, nullptr, nullptr));
}

inline posix_fd tcp_connect(int port) {
    posix_fd s(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a = loopback(port);
    if (s && connect(s.get(), reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) s.reset();
    return s;
}

inline posix_fd udp_bind(int port) {
    posix_fd s(socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in a = loopback(port);
    if (s && bind(s.get(), reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) s.reset();
    return s;
}

inline bool udp_send(int fd, int port, const void *data, size_t n) {
    sockaddr_in a = loopback(port);
    return sendto(fd, data, n, 0, reinterpret_cast<sockaddr *>(&a), sizeof a) == static_cast<ssize_t>(n);
}

inline bool send_all(int fd, const void *data, size_t n) {
    const auto *p = static_cast<const uint8_t *>(data);
    while (n > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into a false result; without it SIGPIPE would end the test program.
        const ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// Reads exactly n bytes within the limit; the bytes read.
inline size_t recv_exact(int fd, void *out, size_t n, int limit_ms = 3000) {
    auto *p = static_cast<uint8_t *>(out);
    size_t done = 0;
    // The limit starts again for each piece that arrives, so a slow sender can stretch the whole
    // read beyond limit_ms.
    while (done < n && wait_fd(fd, POLLIN, limit_ms)) {
        const ssize_t k = recv(fd, p + done, n - done, 0);
        // 0 means that the peer closed the stream. The caller then gets a count below n, with the
        // bytes received so far in out.
        if (k <= 0) break;
        done += static_cast<size_t>(k);
    }
    return done;
}

// The local port a socket is bound to.
inline int local_port(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) return -1;
    return ntohs(a.sin_port);
}

}  // namespace ferox::test
