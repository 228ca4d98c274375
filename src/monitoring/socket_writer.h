#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "monitoring/tcp_connection.h"

/// The connection to the log server: keeps its parameters and turns a failed send into an exception.
/// The log report reaches the one process-wide writer only through the socket_writer_* service functions
/// below.
class socket_writer {
public:
    /// Connection attempts made by `open` before it gives up, and the pause between two attempts.
    static constexpr int connect_attempts = 50;
    static constexpr std::chrono::microseconds connect_interval{100000};
    /// Longest wait for one connection attempt to be answered.
    static constexpr std::chrono::microseconds connect_timeout{1000000};
    /// Longest wait for a send to move a byte: a server that accepts and never reads fails the send then, as
    /// a server that went away does, instead of holding the run.
    static constexpr std::chrono::microseconds send_timeout{10000000};

    /// A writer not connected yet.
    socket_writer() = default;
    /// Closes an open connection.
    virtual ~socket_writer();
    socket_writer(const socket_writer&) = delete;
    socket_writer& operator=(const socket_writer&) = delete;

    /// True between a successful `open` and `close`.
    bool is_opened() const { return opened_; }

    /// Connects to host:port (IPv4), retrying a refused or unanswered connection `attempts` times,
    /// `interval` apart; once connected, a send that moves nothing for send_time_limit fails. Returns the
    /// connection code: 0 connected, 1 the host cannot be resolved, 2 no socket can be created, 3 no
    /// connection within the attempts.
    int open(const std::string& host, int port, int attempts = connect_attempts,
             std::chrono::microseconds interval = connect_interval,
             std::chrono::microseconds send_time_limit = send_timeout);
    /// Sends one message framed by its 10-character length header. Needs an open connection; a failed
    /// send throws e_any "Error writing data through the socket" (class "socket_writer", method "write").
    void write(const std::string& message);
    /// Closes the connection; needs an open one.
    void close();
    /// Why the last open failed, in the system's words; "" after a successful one.
    std::string get_failure() const;

private:
    std::optional<std::string> host_;
    bool opened_ = false;
    int port_ = 0;
    tcp_connection connection_;
};

// Service functions around the single process-wide socket_writer. Each answers a result code.

/// Creates the writer: 0 created; 1 a writer already exists (it is left untouched); 3 an exception occurred.
/// (2, a writer whose socket runtime did not come up, cannot happen with POSIX sockets.)
int socket_writer_create();
/// Connects the writer to host:port: 0 connected; 1 no writer exists; 2 a precondition violation was
/// raised inside; 3 no connection could be made (within the bounded attempts) or a postcondition
/// violation was raised inside.
int socket_writer_open(const std::string& host, int port);
/// Sends one message: 0 sent; 1 no writer exists; 2 a precondition violation was raised inside (the
/// writer is not connected); 3 the send failed.
int socket_writer_write(const std::string& message);
/// Closes the connection: 0 closed; 1 no writer exists; 2 a precondition violation was raised inside
/// (not connected); 3 a postcondition violation was raised inside.
int socket_writer_close();
/// Deletes the writer (closing an open connection first): 0 deleted; 1 no writer exists.
int socket_writer_delete();
/// True while a writer exists.
bool socket_writer_exists();
/// Why the writer's last open failed, in the system's words ("Connection refused"); "no socket writer"
/// when none exists.
std::string socket_writer_failure();
