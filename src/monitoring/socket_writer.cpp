/*
 * Holds the single process-wide log-server connection and wraps it in service functions that turn
 * its exceptions into result codes. A caller creates the writer, opens it on a host and port,
 * writes messages, then closes and deletes it, and every service function answers 1 while no
 * writer exists. The writer's opened flag guards write and close. A failed send is raised as
 * e_any, which socket_writer_write reports as 3.
 */
#include "monitoring/socket_writer.h"

#include "contract.h"
#include "e_any.h"

namespace {

// The one writer of the process.
std::unique_ptr<socket_writer>& the_socket_writer() {
    // A function-local static is built on the first call, so the slot exists whenever a service
    // function first reaches it, whatever the order of static initialisation.
    static std::unique_ptr<socket_writer> writer;
    return writer;
}

}  // namespace

socket_writer::~socket_writer() {
    if (opened_) connection_.close();
}

int socket_writer::open(const std::string& host, int port, int attempts, std::chrono::microseconds interval,
                        std::chrono::microseconds send_time_limit) {
    // Reopening drops the current connection first, so a writer holds at most one connection.
    if (opened_) close();
    port_ = port;
    host_ = host;
    const int result = connection_.open(host, port, interval, attempts, connect_timeout, send_time_limit);
    // Only code 0 counts as connected; any other code leaves write and close failing their opened_
    // requirement.
    opened_ = result == 0;
    return result;
}

void socket_writer::write(const std::string& message) {
    PS_REQUIRE(opened_);
    if (connection_.write(message) != 0) {
        e_any failure("Error writing data through the socket", "socket_writer", "write");
        failure.set_file(contract::source_path(__FILE__));
        failure.set_line(__LINE__);
        failure.set_severity(2000);
        throw failure;
    }
}

void socket_writer::close() {
    PS_REQUIRE(opened_);
    connection_.close();
    opened_ = false;
    // Clearing host and port leaves the writer as it was when built, ready for another open.
    host_.reset();
    port_ = 0;
}

std::string socket_writer::get_failure() const { return connection_.get_failure(); }

int socket_writer_create() {
    auto& writer = the_socket_writer();
    if (writer) return 1;
    try {
        writer = std::make_unique<socket_writer>();
        return 0;
    } catch (...) {
        writer.reset();
        return 3;
    }
}

int socket_writer_open(const std::string& host, int port) {
    auto& writer = the_socket_writer();
    if (!writer) return 1;
    try {
        // A writer that cannot connect is reported at once rather than at its first message.
        return writer->open(host, port) == 0 ? 0 : 3;
    } catch (const e_bs_precondition_violation&) {
        return 2;
    } catch (const e_bs_postcondition_violation&) {
        return 3;
    }
}

int socket_writer_write(const std::string& message) {
    auto& writer = the_socket_writer();
    if (!writer) return 1;
    try {
        writer->write(message);
        return 0;
    } catch (const e_bs_precondition_violation&) {
        return 2;
    } catch (const e_any&) {
        return 3;
    }
}

int socket_writer_close() {
    auto& writer = the_socket_writer();
    if (!writer) return 1;
    try {
        writer->close();
        return 0;
    } catch (const e_bs_precondition_violation&) {
        return 2;
    } catch (const e_bs_postcondition_violation&) {
        return 3;
    }
}

int socket_writer_delete() {
    auto& writer = the_socket_writer();
    if (!writer) return 1;
    writer.reset();
    return 0;
}

bool socket_writer_exists() { return static_cast<bool>(the_socket_writer()); }

std::string socket_writer_failure() {
    const auto& writer = the_socket_writer();
    return writer ? writer->get_failure() : std::string("no socket writer");
}
