/*
 * Wraps one stdio stream with a 64 KiB buffer of its own and turns write, flush and close failures
 * into e_IO naming the path. open installs the buffer, write records the first failing errno, and
 * close reports that recorded error ahead of the flush's or the close's.
 */
#include "buffered_output_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "e_any.h"

namespace {

constexpr std::size_t buffer_size = 1 << 16;

std::string system_error_text(int error_number) {
    return error_number != 0 ? std::string(std::strerror(error_number)) : std::string("unknown error");
}

}  // namespace

buffered_output_file::~buffered_output_file() { release(); }

buffered_output_file::buffered_output_file(buffered_output_file&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      path_(std::move(other.path_)),
      buffer_(std::move(other.buffer_)),
      write_error_(other.write_error_) {}

// The current file is closed without reporting errors before the other's is taken over; the source
// is left not open.
buffered_output_file& buffered_output_file::operator=(buffered_output_file&& other) noexcept {
    if (this != &other) {
        release();
        file_ = std::exchange(other.file_, nullptr);
        path_ = std::move(other.path_);
        buffer_ = std::move(other.buffer_);
        write_error_ = other.write_error_;
    }
    return *this;
}

void buffered_output_file::open(const std::string& path) {
    close();
    path_ = path;
    write_error_ = 0;
    errno = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        throw e_IO("Unable to create the output file \"" + path + "\": " + system_error_text(errno),
                   "buffered_output_file", "open");
    }
    if (!buffer_) buffer_ = std::make_unique<char[]>(buffer_size);
    // setvbuf must precede any other operation on the stream; the buffer is kept across reopens
    // and moves along with the stream.
    std::setvbuf(file_, buffer_.get(), _IOFBF, buffer_size);
}

void buffered_output_file::write(const char* data, std::size_t size) {
    if (file_ == nullptr || size == 0) return;
    errno = 0;
    if (std::fwrite(data, 1, size, file_) != size) {
        if (write_error_ == 0) write_error_ = errno;
        throw e_IO("Error while writing the output file \"" + path_ + "\": " + system_error_text(errno),
                   "buffered_output_file", "write");
    }
}

void buffered_output_file::close() {
    if (file_ == nullptr) return;
    errno = 0;
    const bool flushed = std::fflush(file_) == 0;
    const int flush_error = errno;
    const bool clean = std::ferror(file_) == 0;
    errno = 0;
    const bool closed = std::fclose(file_) == 0;
    const int close_error = errno;
    file_ = nullptr;
    if (!flushed || !clean || !closed) {
        // The first failed write's errno wins, then the flush's, then the close's; file_ is
        // already null here, so the file counts as closed even when this throws.
        const int error_number = write_error_ != 0 ? write_error_ : (flush_error != 0 ? flush_error : close_error);
        throw e_IO("Error while writing the output file \"" + path_ + "\": " + system_error_text(error_number),
                   "buffered_output_file", "close");
    }
}

void buffered_output_file::release() noexcept {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}
