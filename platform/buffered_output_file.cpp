#include "buffered_output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "contract.h"
#include "e_any.h"
#include "fault_injection.h"
#include "output_file.h"

namespace {

constexpr std::size_t buffer_size = std::size_t{1} << 20;
constexpr std::size_t max_record_size = 64;

std::string system_error_text(int error_number) {
    return error_number != 0 ? std::string(std::strerror(error_number)) : std::string("unknown error");
}

// Writes every byte, resuming after interruptions and partial writes. Returns 0 or the errno of the
// failure.
int write_all(int fd, const char* data, std::size_t size, const std::string& path) {
    if (size == 0) return 0;
    if (const int injected = fault_injection::strike(fault_injection::operation::write, path)) return injected;
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno != 0 ? errno : EIO;
        }
        if (written == 0) return EIO;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

}  // namespace

// The file's state, behind a pointer so that the file object moves freely while its thread runs.
// `filling` belongs to the caller's thread; `pending` is handed to the writer thread under the mutex and
// comes back through `spare` once written.
struct buffered_output_file::channel {
    // What a buffer holds: text as it goes to the file, or records of doubles still to be formatted.
    struct content {
        record_formatter formatter = nullptr;  // null for text
        std::size_t record_size = 0;           // doubles per record
        bool operator==(const content& other) const {
            return formatter == other.formatter && record_size == other.record_size;
        }
    };

    int fd = -1;
    std::string path;

    std::unique_ptr<char[]> filling;
    std::size_t filled = 0;
    content filling_content;
    std::unique_ptr<char[]> spare;
    fmt::memory_buffer text;  // the records' text, used by whichever thread writes them

    std::thread writer;
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_ptr<char[]> pending;  // guarded by mutex
    std::size_t pending_size = 0;     // guarded by mutex
    content pending_content;          // guarded by mutex
    bool stopping = false;            // guarded by mutex
    int write_error = 0;              // guarded by mutex: errno of the first failed write
    const char* failed_operation = "write";  // what finish() saw fail: "write" or "close"

    void run_writer() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return pending != nullptr || stopping; });
            if (pending == nullptr) return;
            std::unique_ptr<char[]> buffer = std::move(pending);
            const std::size_t size = pending_size;
            const content kind = pending_content;
            const bool failed_before = write_error != 0;
            lock.unlock();
            // After a failure nothing more is written: the file would have a hole. Formatting only
            // fails when memory runs out.
            int error = 0;
            try {
                if (!failed_before) error = write_out(buffer.get(), size, kind);
            } catch (...) {
                error = ENOMEM;
            }
            lock.lock();
            if (error != 0 && write_error == 0) write_error = error;
            spare = std::move(buffer);
            changed.notify_all();
        }
    }

    // Writes a buffer's content, formatting records on the way; returns 0 or the errno of the failure.
    int write_out(const char* data, std::size_t size, const content& kind) {
        if (kind.formatter == nullptr) return write_all(fd, data, size, path);
        constexpr std::size_t text_chunk = std::size_t{1} << 18;
        const std::size_t record_bytes = kind.record_size * sizeof(double);
        double record[max_record_size];
        text.clear();
        for (std::size_t at = 0; at + record_bytes <= size; at += record_bytes) {
            std::memcpy(record, data + at, record_bytes);
            kind.formatter(record, text);
            if (text.size() >= text_chunk) {
                if (const int error = write_all(fd, text.data(), text.size(), path)) return error;
                text.clear();
            }
        }
        return write_all(fd, text.data(), text.size(), path);
    }

    // Starts the writer thread; a system out of threads fails the file loudly, naming it.
    void start_writer() {
        std::string reason;
        if (const int injected = fault_injection::strike(fault_injection::operation::thread_start, path)) {
            reason = system_error_text(injected);
        } else {
            try {
                writer = std::thread([this] { run_writer(); });
                return;
            } catch (const std::system_error& e) {
                reason = e.code().message();
            }
        }
        throw e_any("Unable to start the writer thread of the output file \"" + path + "\": " + reason,
                    "buffered_output_file", "write");
    }

    // Waits until the writer thread holds no buffer; returns the first write error so far.
    int wait_idle() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return pending == nullptr && spare != nullptr; });
        return write_error;
    }

    // A failed write names the writing; a close that fails after every write went through names the close.
    [[noreturn]] void fail(int error_number, const char* operation) const {
        const std::string doing = std::string(operation) == "close" ? "closing" : "writing";
        throw e_IO(
            "Error while " + doing + " the output file \"" + path + "\": " + system_error_text(error_number),
            "buffered_output_file", operation);
    }

    // Hands the filled buffer to the writer thread and continues in the spare one.
    void hand_over() {
        if (!writer.joinable()) {
            spare = std::make_unique<char[]>(buffer_size);
            start_writer();
        }
        const int error = wait_idle();
        if (error != 0) fail(error, "write");
        {
            const std::lock_guard<std::mutex> lock(mutex);
            pending = std::move(filling);
            pending_size = filled;
            pending_content = filling_content;
            filling = std::move(spare);
        }
        changed.notify_all();
        filled = 0;
    }

    // Writes what is buffered, stops the writer thread and closes the file; returns 0 or the errno of
    // the first failure.
    int finish() {
        bool closing_failed = false;
        // Without a writer thread only the caller's thread has touched write_error.
        int error = write_error;
        if (writer.joinable()) {
            error = wait_idle();
            {
                const std::lock_guard<std::mutex> lock(mutex);
                stopping = true;
            }
            changed.notify_all();
            writer.join();
            stopping = false;
        }
        if (error == 0 && filled > 0) {
            try {
                error = write_out(filling.get(), filled, filling_content);
            } catch (...) {
                error = ENOMEM;
            }
        }
        filled = 0;
        const int injected = fault_injection::strike(fault_injection::operation::close, path);
        if (::close(fd) != 0 && error == 0) {
            error = errno != 0 ? errno : EIO;
            closing_failed = true;
        }
        if (injected != 0 && error == 0) {
            error = injected;
            closing_failed = true;
        }
        fd = -1;
        write_error = 0;
        failed_operation = closing_failed ? "close" : "write";
        return error;
    }
};

buffered_output_file::buffered_output_file() : channel_(std::make_unique<channel>()) {}

buffered_output_file::~buffered_output_file() {
    if (channel_ != nullptr && channel_->fd >= 0) channel_->finish();
}

buffered_output_file::buffered_output_file(buffered_output_file&& other) noexcept = default;

buffered_output_file& buffered_output_file::operator=(buffered_output_file&& other) noexcept {
    if (this != &other) {
        if (channel_ != nullptr && channel_->fd >= 0) channel_->finish();
        channel_ = std::move(other.channel_);
    }
    return *this;
}

void buffered_output_file::open(const std::string& path) {
    close();
    if (channel_ == nullptr) channel_ = std::make_unique<channel>();
    channel_->path = path;
    errno = 0;
    channel_->fd = open_output_file(path);
    if (channel_->fd < 0) {
        throw e_IO("Unable to create the output file \"" + path + "\": " + output_open_failure(errno),
                   "buffered_output_file", "open");
    }
    if (!channel_->filling) channel_->filling = std::make_unique<char[]>(buffer_size);
    channel_->filled = 0;
    channel_->filling_content = channel::content{};
}

bool buffered_output_file::is_open() const { return channel_ != nullptr && channel_->fd >= 0; }

const std::string& buffered_output_file::get_path() const {
    static const std::string none;
    return channel_ != nullptr ? channel_->path : none;
}

void buffered_output_file::write(const char* data, std::size_t size) {
    if (!is_open() || size == 0) return;
    channel& c = *channel_;
    if (!(c.filling_content == channel::content{})) {
        if (c.filled > 0) c.hand_over();
        c.filling_content = channel::content{};
    }
    if (size <= buffer_size - c.filled) {
        std::memcpy(c.filling.get() + c.filled, data, size);
        c.filled += size;
        return;
    }
    if (size < buffer_size) {
        const std::size_t head = buffer_size - c.filled;
        std::memcpy(c.filling.get() + c.filled, data, head);
        c.filled = buffer_size;
        c.hand_over();
        std::memcpy(c.filling.get(), data + head, size - head);
        c.filled = size - head;
        return;
    }
    // Larger than the buffer: what is buffered goes first, then the data straight to the file.
    if (c.filled > 0) c.hand_over();
    if (c.writer.joinable()) {
        const int error = c.wait_idle();
        if (error != 0) c.fail(error, "write");
    }
    const int error = write_all(c.fd, data, size, c.path);
    if (error != 0) {
        const std::lock_guard<std::mutex> lock(c.mutex);
        if (c.write_error == 0) c.write_error = error;
        c.fail(error, "write");
    }
}

void buffered_output_file::write_record(const double* values, std::size_t size, record_formatter formatter) {
    if (!is_open() || size == 0) return;
    PS_REQUIRE(formatter != nullptr && size <= max_record_size);
    channel& c = *channel_;
    const channel::content kind{formatter, size};
    const std::size_t bytes = size * sizeof(double);
    if (!(c.filling_content == kind)) {
        if (c.filled > 0) c.hand_over();
        c.filling_content = kind;
    }
    if (bytes > buffer_size - c.filled) c.hand_over();
    std::memcpy(c.filling.get() + c.filled, values, bytes);
    c.filled += bytes;
}

void buffered_output_file::close() {
    if (!is_open()) return;
    const int error = channel_->finish();
    if (error != 0) channel_->fail(error, channel_->failed_operation);
}
