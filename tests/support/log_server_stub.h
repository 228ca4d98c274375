#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

/// A log server for tests: listens on 127.0.0.1 on a free port, accepts one connection on its own thread
/// and collects every byte until the client closes. Every wait is bounded (10 s in all), so a faulty
/// client can fail a test but never hang it.
class log_server_stub {
public:
    /// With close_at_once the server drops the connection as soon as it is accepted.
    explicit log_server_stub(bool close_at_once = false) : close_at_once_(close_at_once) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0) throw std::runtime_error("socket failed");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;  // the system picks a free port
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(listener_);
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~log_server_stub() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }

    log_server_stub(const log_server_stub&) = delete;
    log_server_stub& operator=(const log_server_stub&) = delete;

    int port() const { return port_; }

    /// Waits until the client has closed (or the time bound has passed) and gives every byte received.
    std::string received() {
        if (thread_.joinable()) thread_.join();
        return data_;
    }

    /// True when a connection was accepted.
    bool accepted() const { return accepted_; }

private:
    void serve() {
        using clock = std::chrono::steady_clock;
        const auto deadline = clock::now() + std::chrono::seconds(10);
        const auto remaining_ms = [&] {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
            return static_cast<int>(std::max<long long>(0, std::min<long long>(left.count(), 100)));
        };
        int connection = -1;
        while (connection < 0 && !stop_ && clock::now() < deadline) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, remaining_ms()) > 0) connection = ::accept(listener_, nullptr, nullptr);
        }
        if (connection < 0) return;
        accepted_ = true;
        if (close_at_once_) {
            ::close(connection);
            return;
        }
        char buffer[65536];
        while (clock::now() < deadline) {
            pollfd reading{connection, POLLIN, 0};
            if (::poll(&reading, 1, remaining_ms()) <= 0) {
                if (stop_) break;
                continue;
            }
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0) break;
            data_.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(connection);
    }

    bool close_at_once_ = false;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> accepted_{false};
    std::string data_;
};

/// A port on 127.0.0.1 where nothing listens: one the system just handed out and that was released.
inline int free_port() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

/// Splits a stream of framed messages (a 10-character, blank-padded, right-aligned length header followed
/// by that many bytes). None when a header is malformed or a message is cut short.
inline std::optional<std::vector<std::string>> split_frames(const std::string& stream) {
    std::vector<std::string> messages;
    std::size_t at = 0;
    while (at < stream.size()) {
        if (stream.size() - at < 10) return std::nullopt;
        const std::string header = stream.substr(at, 10);
        const std::size_t first_digit = header.find_first_not_of(' ');
        if (first_digit == std::string::npos ||
            header.find_first_not_of("0123456789", first_digit) != std::string::npos) {
            return std::nullopt;
        }
        const std::size_t length = std::strtoull(header.c_str() + first_digit, nullptr, 10);
        at += 10;
        if (stream.size() - at < length) return std::nullopt;
        messages.push_back(stream.substr(at, length));
        at += length;
    }
    return messages;
}

}  // namespace test_support
