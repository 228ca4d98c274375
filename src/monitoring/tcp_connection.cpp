#include "monitoring/tcp_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Connects socket to address, waiting at most timeout (not positive: as long as the system does).
// Gives 0, or the error number of the failure.
int connect_within(int socket, const sockaddr* address, socklen_t length, std::chrono::microseconds timeout) {
    if (timeout.count() <= 0) {
        while (::connect(socket, address, length) != 0)
            if (errno != EINTR) return errno;
        return 0;
    }
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
    int error = 0;
    if (::connect(socket, address, length) != 0) {
        error = errno;
        if (error == EINPROGRESS || error == EINTR) {
            pollfd answer{socket, POLLOUT, 0};
            const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
            int ready = 0;
            do {
                ready = ::poll(&answer, 1, static_cast<int>(milliseconds));
            } while (ready < 0 && errno == EINTR);
            if (ready == 0) {
                error = ETIMEDOUT;
            } else if (ready < 0) {
                error = errno;
            } else {
                socklen_t size = sizeof error;
                if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
            }
        }
    }
    if (error == 0 && ::fcntl(socket, F_SETFL, flags) != 0) error = errno;
    return error;
}

}  // namespace

tcp_connection::~tcp_connection() { close(); }

int tcp_connection::note_failure(int code, const std::string& reason) {
    failure_ = reason;
    return code;
}

int tcp_connection::open(const std::string& host, int port, std::chrono::microseconds interval, int attempts,
                         std::chrono::microseconds connect_timeout, std::chrono::microseconds send_timeout) {
    close();
    failure_.clear();
    if (interval.count() <= 0) interval = std::chrono::microseconds(100);
    if (attempts < 0) attempts = 1;
    if (port < 0 || port > 65535) return note_failure(1, "the port is outside 0..65535");

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); status != 0)
        return note_failure(1, ::gai_strerror(status));
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, &::freeaddrinfo);

    int remaining = attempts;
    for (;;) {
        // A socket whose connect failed is in an unspecified state: every attempt starts afresh.
        const int candidate = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        if (candidate < 0) return note_failure(2, std::strerror(errno));
        const int error = connect_within(candidate, addresses->ai_addr, addresses->ai_addrlen, connect_timeout);
        // A peer that accepts and never reads would hold a send, and the run, for ever once the buffers fill.
        if (error == 0 && send_timeout.count() > 0) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(send_timeout);
            const timeval limit{static_cast<time_t>(seconds.count()),
                                static_cast<suseconds_t>((send_timeout - seconds).count())};
            if (::setsockopt(candidate, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
                const int setting_error = errno;
                ::close(candidate);
                return note_failure(2, std::strerror(setting_error));
            }
        }
        if (error == 0) {
            socket_ = candidate;
            return 0;
        }
        ::close(candidate);
        failure_ = std::strerror(error);
        if (remaining > 0 && --remaining == 0) return 3;
        std::this_thread::sleep_for(interval);
    }
}

bool tcp_connection::send_all(const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL: a peer that has closed gives EPIPE here instead of ending the process.
        const ssize_t sent = ::send(socket_, data, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (sent == 0) return false;  // a blocking send that moves nothing would loop for ever
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

int tcp_connection::write(std::string_view message) {
    if (socket_ < 0) return 1;
    // The header has room for 10 digits; a longer length would break the framing.
    if (message.size() > 9999999999ULL) return 1;
    char header[16];
    std::snprintf(header, sizeof header, "%10zu", message.size());
    if (!send_all(header, 10)) return 1;
    if (!send_all(message.data(), message.size())) return 1;
    return 0;
}

int tcp_connection::close() {
    if (socket_ < 0) return 0;
    const int result = ::close(socket_);
    socket_ = -1;
    return result == 0 ? 0 : 1;
}
