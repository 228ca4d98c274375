/*
 * Checks the socket log writer at two levels: a single process-wide writer driven through free
 * functions that answer result codes, and the socket_writer and tcp_connection objects, each
 * sending to a local log_server_stub or a raw socket. The free calls answer 0 on success, 1
 * without a writer (or on a second create), 2 while it is unconnected and 3 when the server cannot
 * be reached. Each message reaches the server as its length, right-aligned in ten characters,
 * followed by its bytes. Failed sends make socket_writer::write throw an e_any, and tests that
 * create the shared writer end by deleting it through writer_cleanup.
 */
#include "monitoring/socket_writer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "e_any.h"
#include "log_server_stub.h"
#include "monitoring/tcp_connection.h"

using test_support::free_port;
using test_support::log_server_stub;
using test_support::split_frames;

namespace {

// Deletes the process-wide writer whatever a test leaves behind.
struct writer_cleanup {
    // Runs in the destructor so the writer is removed even when an ASSERT leaves the test early;
    // the result code of that delete is ignored.
    ~writer_cleanup() { socket_writer_delete(); }
};

}  // namespace

TEST(socket_writer_service, without_a_writer_every_call_answers_1) {
    ASSERT_FALSE(socket_writer_exists());
    EXPECT_EQ(socket_writer_open("127.0.0.1", 1), 1);
    EXPECT_EQ(socket_writer_write("message"), 1);
    EXPECT_EQ(socket_writer_close(), 1);
    EXPECT_EQ(socket_writer_delete(), 1);
}

TEST(socket_writer_service, second_creation_is_refused_and_leaves_the_first) {
    const writer_cleanup cleanup;
    log_server_stub server;
    ASSERT_EQ(socket_writer_create(), 0);
    ASSERT_EQ(socket_writer_open("127.0.0.1", server.port()), 0);
    // A second create answers 1 and keeps the open writer, so the write below still goes out on
    // the first connection.
    EXPECT_EQ(socket_writer_create(), 1);
    EXPECT_EQ(socket_writer_write("still here"), 0);  // the first writer keeps its connection
    EXPECT_EQ(socket_writer_close(), 0);
    EXPECT_EQ(socket_writer_delete(), 0);
    EXPECT_FALSE(socket_writer_exists());
    // "still here" has 10 characters, so its frame is 10, right-aligned in ten characters, then
    // the text.
    EXPECT_EQ(server.received(), "        10still here");
}

TEST(socket_writer_service, calls_on_an_unconnected_writer_answer_2) {
    const writer_cleanup cleanup;
    ASSERT_EQ(socket_writer_create(), 0);
    EXPECT_EQ(socket_writer_write("message"), 2);
    EXPECT_EQ(socket_writer_close(), 2);
}

TEST(socket_writer_service, unreachable_server_answers_3) {
    const writer_cleanup cleanup;
    ASSERT_EQ(socket_writer_create(), 0);
    // free_port has no listener, so the connection is refused: open answers 3 and keeps a failure
    // text, and the writer stays unconnected.
    EXPECT_EQ(socket_writer_open("127.0.0.1", free_port()), 3);
    EXPECT_FALSE(socket_writer_failure().empty());
    EXPECT_EQ(socket_writer_write("message"), 2);
}

TEST(socket_writer, messages_are_framed_by_their_length) {
    log_server_stub server;
    const std::string large(1 << 20, 'x');  // more than one send's worth on most systems
    {
        socket_writer writer;
        ASSERT_EQ(writer.open("127.0.0.1", server.port()), 0);
        EXPECT_TRUE(writer.is_opened());
        writer.write("");
        writer.write("hello");
        writer.write(large);
        writer.write(std::string(57, 'm'));
        writer.close();
        EXPECT_FALSE(writer.is_opened());
    }
    const std::string stream = server.received();
    // The frames for "" and "hello" take ten characters each for the lengths 0 and 5, then 5 bytes
    // of text, 25 characters in all.
    EXPECT_EQ(stream.substr(0, 25), "         0         5hello");
    EXPECT_EQ(stream.substr(25, 10), "   1048576");
    // 1 << 20 is 1048576, seven digits padded to ten; the last frame starts 67 characters from the
    // end, 10 for its length and 57 for its text.
    EXPECT_EQ(stream.substr(stream.size() - 67, 10), "        57");
    const auto frames = split_frames(stream);
    ASSERT_TRUE(frames.has_value());
    ASSERT_EQ(frames->size(), 4u);
    EXPECT_EQ((*frames)[0], "");
    EXPECT_EQ((*frames)[1], "hello");
    EXPECT_EQ((*frames)[2], large);
    EXPECT_EQ((*frames)[3], std::string(57, 'm'));
}

// Regression: writing again after the server dropped the connection used to end the process with SIGPIPE.
TEST(socket_writer, failed_send_throws_every_time) {
    log_server_stub server(true);
    socket_writer writer;
    ASSERT_EQ(writer.open("127.0.0.1", server.port()), 0);
    server.received();  // the server has accepted and closed
    int failures = 0;
    // The first sends after the peer has closed can still succeed locally, since the error only
    // shows once the peer's reset has come back, so up to 200 writes are tried; the loop ends
    // after the third throw, which shows that each failing write throws again.
    for (int k = 0; k < 200 && failures < 3; ++k) {
        try {
            writer.write(std::string(4096, 'z'));
        } catch (const e_any& e) {
            ++failures;
            EXPECT_STREQ(e.what(), "Error writing data through the socket");
            EXPECT_EQ(e._class_in(), "socket_writer");
            EXPECT_EQ(e._method_in(), "write");
            EXPECT_EQ(e._file(), "..\\..\\src\\socket_writer");
        }
    }
    EXPECT_EQ(failures, 3);
}

TEST(tcp_connection, open_result_codes) {
    using std::chrono::microseconds;
    tcp_connection connection;
    // 70000 is above the largest port, 65535, and names under .invalid are reserved never to
    // resolve; both answer 1.
    EXPECT_EQ(connection.open("127.0.0.1", 70000, microseconds(1000), 1), 1);  // no such port
    EXPECT_EQ(connection.open("no-such-host.invalid", 4000, microseconds(1000), 1), 1);
    // Three refused attempts, two pauses of 20 ms between them.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(connection.open("127.0.0.1", free_port(), microseconds(20000), 3), 3);
    // A lower bound of 40 ms shows the pauses are waited out, and the text of the last refusal is
    // kept.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    EXPECT_EQ(connection.get_failure(), "Connection refused");
    EXPECT_FALSE(connection.is_connected());
    // A connection that failed to open refuses writes with a nonzero code, yet close on it still
    // answers 0.
    EXPECT_NE(connection.write("message"), 0);
    EXPECT_EQ(connection.close(), 0);
}

TEST(tcp_connection, connects_and_reconnects) {
    using std::chrono::microseconds;
    tcp_connection connection;
    log_server_stub first;
    log_server_stub second;
    ASSERT_EQ(connection.open("127.0.0.1", first.port(), microseconds(1000), 1, microseconds(1000000)), 0);
    EXPECT_EQ(connection.get_failure(), "");
    EXPECT_EQ(connection.write("one"), 0);
    // The second server is named by host name instead of address; each stub ends up with exactly
    // one frame.
    ASSERT_EQ(connection.open("localhost", second.port(), microseconds(1000), 1), 0);  // drops the first
    EXPECT_EQ(connection.write("two"), 0);
    EXPECT_EQ(connection.close(), 0);
    EXPECT_EQ(first.received(), "         3one");
    EXPECT_EQ(second.received(), "         3two");
}

// A log server that accepted the connection and never read held the run for ever once the buffers were full:
// a send had no time limit.
TEST(socket_writer, a_server_that_never_reads_fails_the_send_after_the_time_limit) {
    // A raw listener that accepts and never reads: binding loopback to port 0 lets the system
    // choose a free port, which getsockname reads back.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    socket_writer writer;
    ASSERT_EQ(writer.open("127.0.0.1", ntohs(address.sin_port), 1, std::chrono::microseconds(1000),
                          std::chrono::milliseconds(200)),
              0);
    const int connection = ::accept(listener, nullptr, nullptr);  // accepted, and never read
    ASSERT_GE(connection, 0);
    // The buffers of both ends hold a few megabytes; 64 messages of 4 MiB are far more.
    const std::string message(std::size_t{4} << 20, 'x');
    // A copy of the first exception is kept so that both sockets are closed before the ASSERTs,
    // which would return early and leave them open.
    std::optional<e_any> failure;
    for (int k = 0; k < 64 && !failure; ++k) {
        try {
            writer.write(message);
        } catch (const e_any& e) {
            failure = e;
        }
    }
    ::close(connection);
    ::close(listener);
    ASSERT_TRUE(failure.has_value()) << "256 MiB were sent to a server that never reads";
    EXPECT_STREQ(failure->what(), "Error writing data through the socket");
    EXPECT_GT(socket_writer::send_timeout.count(), 0);
}
