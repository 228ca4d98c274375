#pragma once

#include <chrono>
#include <string>
#include <string_view>

/// One outgoing TCP connection (IPv4, POSIX sockets) that only sends. Each message goes out as a
/// 10-character header holding its length in bytes (right-aligned, blank-padded, as "%10d") followed by
/// the message bytes. A connection the peer has closed makes a send fail; it never raises SIGPIPE.
class tcp_connection {
public:
    tcp_connection() = default;
    /// Closes the connection when one is open.
    ~tcp_connection();
    tcp_connection(const tcp_connection&) = delete;
    tcp_connection& operator=(const tcp_connection&) = delete;

    /// Resolves host (IPv4) and connects to port, closing any connection open before. A refused or
    /// unanswered attempt is retried after `interval` (100 µs when not positive), at most `attempts` times in
    /// all (0: until connected; a negative value counts as 1). Each attempt waits at most `connect_timeout`
    /// for the connection (not positive: as long as the system does). Once connected, a send that moves no
    /// byte for `send_timeout` fails (not positive: a send waits as long as the peer does not read). Returns
    /// 0 connected, 1 the host cannot be resolved or the port is outside 0..65535, 2 no socket can be created,
    /// 3 no connection within the attempts.
    int open(const std::string& host, int port, std::chrono::microseconds interval, int attempts,
             std::chrono::microseconds connect_timeout = std::chrono::microseconds(0),
             std::chrono::microseconds send_timeout = std::chrono::microseconds(0));

    /// Sends one framed message; a partial send is resumed until every byte is out. Returns 0 when all
    /// bytes were sent, non-zero when not connected, when the connection failed or when the peer took no
    /// byte within the send time-out (the message is then cut, and the connection good for nothing more).
    int write(std::string_view message);

    /// Closes the connection. Returns 0, or 1 when the system reports a failure (the socket is released
    /// all the same).
    int close();

    /// True between a successful open and close.
    bool is_connected() const { return socket_ >= 0; }

    /// Why the last open failed, in the system's words ("Connection refused"); "" after a successful one.
    const std::string& get_failure() const { return failure_; }

private:
    bool send_all(const char* data, std::size_t size);
    int note_failure(int code, const std::string& reason);

    int socket_ = -1;
    std::string failure_;
};
