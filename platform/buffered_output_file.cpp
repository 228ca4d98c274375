#include "buffered_output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

// The writer threads that every open file shares: as many as help beside the thread that fills the buffers
// (the cores less one, at least one, at most four), started with the first full buffer of the process and
// ended at its exit. A job is one full buffer of one file; each file has at most one in the queue or being
// written, so its buffers keep their order.
class writer_pool {
public:
    using job = std::function<void()>;

    static writer_pool& shared() {
        static writer_pool pool;
        return pool;
    }

    // Starts the threads if none runs yet; throws std::system_error when the system has none to give.
    void start() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!threads_.empty()) return;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned count = std::min(4u, std::max(1u, cores - 1));
        try {
            for (unsigned k = 0; k < count; ++k) threads_.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
            if (threads_.empty()) throw;
        }
    }

    void submit(job j) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(j));
        }
        changed_.notify_one();
    }

    ~writer_pool() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
            if (jobs_.empty()) return;
            job j = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            j();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<job> jobs_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace

// The file's state, behind a pointer so that the file object moves freely while its thread runs.
// `filling` belongs to the caller's thread; `pending` is handed to the writer thread under the mutex and
// comes back through `spare` once written.
//
// A buffer is a run of segments, each a header and its bytes: text as it goes to the file, or records of
// doubles still to be formatted. Texts and records written in turn extend or start segments in the same
// buffer, so a buffer is handed over only when it is full or the file closes: however often a file turns
// from records to text and back, its writer wakes once a buffer.
struct buffered_output_file::channel {
    // What a segment holds.
    struct content {
        record_formatter formatter = nullptr;  // null for text
        std::size_t record_size = 0;           // doubles per record
        bool operator==(const content& other) const {
            return formatter == other.formatter && record_size == other.record_size;
        }
    };
    struct segment {
        content kind;
        std::size_t bytes = 0;  // the bytes that follow the header
    };
    static constexpr std::size_t header_size = sizeof(segment);

    int fd = -1;
    std::string path;

    std::unique_ptr<char[]> filling;
    std::size_t filled = 0;
    std::size_t open_segment = 0;  // offset of the last segment's header in filling (valid while filled > 0)
    content filling_content;       // what the last segment of filling holds
    std::unique_ptr<char[]> spare;
    fmt::memory_buffer text;  // the records' text, used by whichever thread writes them

    bool started = false;  // the file has handed a buffer to the writer threads (and has a spare)
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_ptr<char[]> pending;  // guarded by mutex
    std::size_t pending_size = 0;     // guarded by mutex
    int write_error = 0;              // guarded by mutex: errno of the first failed write
    const char* failed_operation = "write";  // what finish() saw fail: "write" or "close"

    // The job of a writer thread: writes the pending buffer and hands it back as the spare one.
    void write_pending() {
        std::unique_lock<std::mutex> lock(mutex);
        std::unique_ptr<char[]> buffer = std::move(pending);
        const std::size_t size = pending_size;
        const bool failed_before = write_error != 0;
        lock.unlock();
        // After a failure nothing more is written: the file would have a hole. Formatting only fails
        // when memory runs out.
        int error = 0;
        try {
            if (!failed_before) error = write_out(buffer.get(), size);
        } catch (...) {
            error = ENOMEM;
        }
        lock.lock();
        if (error != 0 && write_error == 0) write_error = error;
        spare = std::move(buffer);
        changed.notify_all();
    }

    // Writes a buffer's segments, formatting records on the way; returns 0 or the errno of the failure.
    int write_out(const char* data, std::size_t size) {
        constexpr std::size_t text_chunk = std::size_t{1} << 18;
        double record[max_record_size];
        text.clear();
        std::size_t at = 0;
        while (at + header_size <= size) {
            segment s;
            std::memcpy(&s, data + at, header_size);
            at += header_size;
            const char* bytes = data + at;
            at += s.bytes;
            if (s.kind.formatter == nullptr) {
                // Text: what was formatted before it goes first.
                if (const int error = write_all(fd, text.data(), text.size(), path)) return error;
                text.clear();
                if (const int error = write_all(fd, bytes, s.bytes, path)) return error;
                continue;
            }
            const std::size_t record_bytes = s.kind.record_size * sizeof(double);
            for (std::size_t r = 0; r + record_bytes <= s.bytes; r += record_bytes) {
                std::memcpy(record, bytes + r, record_bytes);
                s.kind.formatter(record, text);
                if (text.size() >= text_chunk) {
                    if (const int error = write_all(fd, text.data(), text.size(), path)) return error;
                    text.clear();
                }
            }
        }
        return write_all(fd, text.data(), text.size(), path);
    }

    // Room for `bytes` more of `kind`: in the last segment when it holds the same, else in a new one. Hands
    // the buffer over first when it has less room than the new segment's header and `bytes`; returns where
    // they go.
    char* reserve(const content& kind, std::size_t bytes) {
        const bool same = filled > 0 && filling_content == kind;
        if ((same ? 0 : header_size) + bytes > buffer_size - filled) {
            hand_over();
            return reserve(kind, bytes);
        }
        if (!same) {
            open_segment = filled;
            segment s;
            s.kind = kind;
            std::memcpy(filling.get() + filled, &s, header_size);
            filled += header_size;
            filling_content = kind;
        }
        segment s;
        std::memcpy(&s, filling.get() + open_segment, header_size);
        s.bytes += bytes;
        std::memcpy(filling.get() + open_segment, &s, header_size);
        char* at = filling.get() + filled;
        filled += bytes;
        return at;
    }

    // Starts the writer threads if none runs yet; a system out of threads fails the file loudly, naming it.
    void start_writer() {
        std::string reason;
        if (const int injected = fault_injection::strike(fault_injection::operation::thread_start, path)) {
            reason = system_error_text(injected);
        } else {
            try {
                writer_pool::shared().start();
                return;
            } catch (const std::system_error& e) {
                reason = e.code().message();
            }
        }
        throw e_any("Unable to start the writer thread of the output file \"" + path + "\": " + reason,
                    "buffered_output_file", "write");
    }

    // Waits until the writer threads hold no buffer of this file; returns the first write error so far.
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

    // Hands the filled buffer to the writer threads and continues in the spare one.
    void hand_over() {
        if (!started) {
            if (!spare) spare = std::make_unique<char[]>(buffer_size);
            start_writer();
            started = true;
        }
        const int error = wait_idle();
        if (error != 0) fail(error, "write");
        {
            const std::lock_guard<std::mutex> lock(mutex);
            pending = std::move(filling);
            pending_size = filled;
            filling = std::move(spare);
        }
        writer_pool::shared().submit([this] { write_pending(); });
        filled = 0;
    }

    // Writes what is buffered, waits for the writer threads to be done with the file and closes it;
    // returns 0 or the errno of the first failure.
    int finish() {
        bool closing_failed = false;
        // Before any hand-over only the caller's thread has touched write_error.
        int error = started ? wait_idle() : write_error;
        if (error == 0 && filled > 0) {
            try {
                error = write_out(filling.get(), filled);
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
    const channel::content text{};
    // Text is split over buffers as it comes; beyond the size of a buffer it goes straight to the file.
    if (size <= buffer_size / 2) {
        while (size > 0) {
            const bool same = c.filled > 0 && c.filling_content == text;
            const std::size_t room = buffer_size - c.filled - (same ? 0 : channel::header_size);
            if (buffer_size - c.filled <= channel::header_size || room == 0) {
                c.hand_over();
                continue;
            }
            const std::size_t part = std::min(size, room);
            std::memcpy(c.reserve(text, part), data, part);
            data += part;
            size -= part;
        }
        return;
    }
    // Large: what is buffered goes first, then the data straight to the file.
    if (c.filled > 0) c.hand_over();
    if (c.started) {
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
    const std::size_t bytes = size * sizeof(double);
    std::memcpy(channel_->reserve(channel::content{formatter, size}, bytes), values, bytes);
}

void buffered_output_file::close() {
    if (!is_open()) return;
    const int error = channel_->finish();
    if (error != 0) channel_->fail(error, channel_->failed_operation);
}
