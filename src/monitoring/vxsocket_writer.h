#pragma once

#include <apr_network_io.h>
#include <apr_pools.h>
#include <apr_time.h>

#include <string>
#include <string_view>

class vxsocket_pool;

/// One TCP connection over APR that only sends. Each message goes out as a 10-character header holding
/// its length in bytes (right-aligned, blank-padded, as "%10d") followed by the message bytes.
class vxsocket_writer {
public:
    /// A writer that allocates its address and sockets in the given pool (which must outlive it).
    explicit vxsocket_writer(const vxsocket_pool& pool);
    /// Closes the connection when one is open.
    virtual ~vxsocket_writer();
    vxsocket_writer(const vxsocket_writer&) = delete;
    vxsocket_writer& operator=(const vxsocket_writer&) = delete;

    /// Resolves host (IPv4) and connects to port. A refused or timed-out attempt is retried after
    /// interval_us microseconds (100 when not positive), at most attempts times in all (0: until connected;
    /// a negative value counts as 1). Each attempt waits at most connect_timeout_us microseconds for the
    /// connection (not positive: no time-out). Once connected the socket is blocking without time-out.
    /// Returns 0 connected, 1 the address cannot be resolved (or no pool, or a port outside 0..65535),
    /// 2 no socket can be created, 3 no connection within the attempts.
    int open(const std::string& host, int port, apr_interval_time_t interval_us, int attempts,
             apr_interval_time_t connect_timeout_us = 0);

    /// Sends one framed message; a partial send is resumed until every byte is out. Returns 0 when all
    /// bytes were sent, non-zero when not connected or the connection failed.
    int write(std::string_view message);

    /// Closes the connection and clears the connection state. Returns 0, or 1 when APR cannot close the
    /// socket.
    int close();

    /// True between a successful open and close.
    bool is_connected() const { return socket_ != nullptr; }

    /// Why the last open failed, in the system's words ("Connection refused"); "" after a successful one.
    const std::string& get_failure() const { return failure_; }

private:
    bool send_all(const char* data, std::size_t size);
    int note_failure(int code, apr_status_t status);
    int note_failure(int code, const char* reason);
    void clear_state();

    apr_pool_t* parent_pool_ = nullptr;  // not owned
    std::string host_;
    apr_port_t port_ = 0;
    apr_pool_t* pool_ = nullptr;  // sub-pool of the connection, owned
    apr_sockaddr_t* address_ = nullptr;
    apr_socket_t* socket_ = nullptr;
    apr_interval_time_t interval_ = 100;
    int attempts_ = 0;
    std::string failure_;
};
