#include "monitoring/vxsocket_writer.h"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <ctime>

#include "monitoring/vxsocket_pool.h"

namespace {

/// Keeps SIGPIPE from ending the process while a send runs on a connection the server has closed: the
/// signal is blocked for the calling thread and a SIGPIPE raised meanwhile is consumed, so the send
/// reports its error instead.
class sigpipe_guard {
public:
    sigpipe_guard() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_mask_);
    }
    ~sigpipe_guard() {
        if (!was_pending_) {
            sigset_t pending;
            sigemptyset(&pending);
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec no_wait{0, 0};
                sigtimedwait(&pipe_, nullptr, &no_wait);
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    }
    sigpipe_guard(const sigpipe_guard&) = delete;
    sigpipe_guard& operator=(const sigpipe_guard&) = delete;

private:
    sigset_t pipe_;
    sigset_t old_mask_;
    bool was_pending_ = false;
};

}  // namespace

vxsocket_writer::vxsocket_writer(const vxsocket_pool& pool) : parent_pool_(pool.get_pool()) {}

vxsocket_writer::~vxsocket_writer() {
    if (socket_ != nullptr) close();
    if (pool_ != nullptr) apr_pool_destroy(pool_);
}

int vxsocket_writer::open(const std::string& host, int port, apr_interval_time_t interval_us, int attempts,
                          apr_interval_time_t connect_timeout_us) {
    if (socket_ != nullptr) close();
    if (pool_ != nullptr) {
        apr_pool_destroy(pool_);
        pool_ = nullptr;
    }
    host_ = host;
    interval_ = interval_us > 0 ? interval_us : 100;
    attempts_ = attempts < 0 ? 1 : attempts;
    address_ = nullptr;
    socket_ = nullptr;
    failure_.clear();
    if (parent_pool_ == nullptr) return note_failure(1, "no memory pool");
    if (port < 0 || port > 65535) return note_failure(1, "the port is outside 0..65535");
    port_ = static_cast<apr_port_t>(port);

    // The connection gets its own sub-pool so that failed attempts and a closed connection give their
    // memory back instead of piling up in the writer's pool.
    if (const apr_status_t status = apr_pool_create(&pool_, parent_pool_); status != APR_SUCCESS) {
        pool_ = nullptr;
        return note_failure(1, status);
    }
    if (const apr_status_t status = apr_sockaddr_info_get(&address_, host_.c_str(), APR_INET, port_, 0, pool_);
        status != APR_SUCCESS) {
        address_ = nullptr;
        return note_failure(1, status);
    }

    int remaining = attempts_;
    for (;;) {
        apr_pool_t* attempt_pool = nullptr;
        if (const apr_status_t status = apr_pool_create(&attempt_pool, pool_); status != APR_SUCCESS)
            return note_failure(2, status);
        apr_socket_t* candidate = nullptr;
        if (const apr_status_t status =
                apr_socket_create(&candidate, address_->family, SOCK_STREAM, APR_PROTO_TCP, attempt_pool);
            status != APR_SUCCESS) {
            apr_pool_destroy(attempt_pool);
            return note_failure(2, status);
        }
        apr_socket_opt_set(candidate, APR_SO_NONBLOCK, 0);
        apr_socket_timeout_set(candidate, connect_timeout_us > 0 ? connect_timeout_us : -1);
        const apr_status_t connected = apr_socket_connect(candidate, address_);
        if (connected == APR_SUCCESS) {
            apr_socket_opt_set(candidate, APR_SO_NONBLOCK, 0);
            apr_socket_timeout_set(candidate, -1);
            socket_ = candidate;  // lives in attempt_pool, a child of pool_, until close()
            return 0;
        }
        // A socket whose connect failed is in an unspecified state: every attempt starts afresh.
        apr_socket_close(candidate);
        apr_pool_destroy(attempt_pool);
        if (remaining > 0 && --remaining == 0) return note_failure(3, connected);
        apr_sleep(interval_);
    }
}

int vxsocket_writer::note_failure(int code, apr_status_t status) {
    char text[256];
    return note_failure(code, apr_strerror(status, text, sizeof text));
}

int vxsocket_writer::note_failure(int code, const char* reason) {
    failure_ = reason;
    return code;
}

bool vxsocket_writer::send_all(const char* data, std::size_t size) {
    const sigpipe_guard guard;
    while (size > 0) {
        apr_size_t sent = size;
        const apr_status_t status = apr_socket_send(socket_, data, &sent);
        if (sent > size) return false;
        data += sent;
        size -= sent;
        if (status != APR_SUCCESS) {
            if (APR_STATUS_IS_EAGAIN(status) || APR_STATUS_IS_EINTR(status)) continue;
            return false;
        }
        if (sent == 0) return false;  // a blocking send that moves nothing would loop for ever
    }
    return true;
}

int vxsocket_writer::write(std::string_view message) {
    if (socket_ == nullptr) return 1;
    // The header has room for 10 digits; a longer length would break the framing.
    if (message.size() > 9999999999ULL) return 1;
    char header[16];
    std::snprintf(header, sizeof header, "%10zu", message.size());
    if (!send_all(header, 10)) return 1;
    if (!send_all(message.data(), message.size())) return 1;
    return 0;
}

int vxsocket_writer::close() {
    if (socket_ != nullptr && apr_socket_close(socket_) != APR_SUCCESS) return 1;
    clear_state();
    return 0;
}

void vxsocket_writer::clear_state() {
    socket_ = nullptr;
    address_ = nullptr;
    if (pool_ != nullptr) {
        apr_pool_destroy(pool_);
        pool_ = nullptr;
    }
    host_.clear();
    port_ = 0;
    interval_ = 100;
    attempts_ = 0;
}
