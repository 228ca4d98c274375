#include "input/input_file_buffer.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "e_any.h"
#include "fault_injection.h"

input_file_buffer::input_file_buffer(std::size_t capacity) : capacity_(capacity < 64 ? 64 : capacity) {}

bool input_file_buffer::open(const std::string& path) {
    close();
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) return false;
    path_ = path;
    if (buffer_.size() < capacity_) buffer_.resize(capacity_);
    begin_ = end_ = 0;
    at_end_of_file_ = false;
    return true;
}

void input_file_buffer::close() {
    file_.reset();
    begin_ = end_ = 0;
    at_end_of_file_ = true;
}

void input_file_buffer::rewind() {
    begin_ = end_ = 0;
    if (!file_) return;
    std::fseek(file_.get(), 0, SEEK_SET);
    std::clearerr(file_.get());
    at_end_of_file_ = false;
}

bool input_file_buffer::refill() {
    if (at_end_of_file_ || !file_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);  // one token or block fills the buffer
    // A read that fails (a failing disk, a lost network share) must not pass for the end of the file:
    // the data would end early without a word.
    if (const int injected = fault_injection::strike(fault_injection::operation::read, path_)) fail(injected);
    errno = 0;
    const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_.get());
    if (got == 0 && std::ferror(file_.get())) fail(errno != 0 ? errno : EIO);
    end_ += got;
    if (got == 0) at_end_of_file_ = true;
    return got > 0;
}

void input_file_buffer::fail(int error_number) {
    at_end_of_file_ = true;
    throw e_IO("Error while reading the input file \"" + path_ + "\": " + std::strerror(error_number),
               "input_file_buffer", "read");
}

std::int64_t input_file_buffer::count_lines() {
    std::int64_t lines = 0;
    bool any = false;
    char last = '\n';
    for (;;) {
        const char* p = buffer_.data() + begin_;
        const char* const stop = buffer_.data() + end_;
        if (p < stop) {
            any = true;
            last = stop[-1];
            while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(stop - p))))) {
                ++lines;
                ++p;
            }
        }
        begin_ = end_;
        if (!refill()) break;
    }
    if (any && last != '\n') ++lines;
    return lines;
}

bool input_file_buffer::skip_line() {
    if (begin_ == end_ && !refill()) return false;
    for (;;) {
        const void* nl = std::memchr(buffer_.data() + begin_, '\n', end_ - begin_);
        if (nl) {
            begin_ = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data()) + 1;
            return true;
        }
        begin_ = end_;
        if (!refill()) return true;  // a last line without a line end
    }
}

bool input_file_buffer::next_token(std::string_view& token) {
    for (;;) {
        while (begin_ < end_ && is_blank(buffer_[begin_])) ++begin_;
        if (begin_ < end_) break;
        if (!refill()) return false;
    }
    std::size_t p = begin_;
    for (;;) {
        while (p < end_ && !is_blank(buffer_[p])) ++p;
        if (p < end_) break;
        const std::size_t length = p - begin_;
        // refill() moves the unread bytes to the front even when it then meets the end of the file.
        const bool more = refill();
        p = begin_ + length;
        if (!more) break;  // the token ends with the file
    }
    token = std::string_view(buffer_.data() + begin_, p - begin_);
    begin_ = p;
    return true;
}

bool input_file_buffer::next_line(std::string_view& line) {
    if (begin_ == end_ && !refill()) return false;
    std::size_t scanned = 0;  // bytes after begin_ already known to hold no line end
    for (;;) {
        const void* nl = std::memchr(buffer_.data() + begin_ + scanned, '\n', end_ - begin_ - scanned);
        if (nl) {
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data());
            line = std::string_view(buffer_.data() + begin_, at - begin_);
            begin_ = at + 1;
            return true;
        }
        scanned = end_ - begin_;
        // refill() moves the unread bytes to the front even when it then meets the end of the file.
        if (!refill()) {
            line = std::string_view(buffer_.data() + begin_, end_ - begin_);
            begin_ = end_;
            return true;
        }
    }
}

const char* input_file_buffer::next_block(std::size_t n) {
    while (end_ - begin_ < n) {
        if (!refill()) {
            begin_ = end_;
            return nullptr;
        }
    }
    const char* block = buffer_.data() + begin_;
    begin_ += n;
    return block;
}

std::string input_file_buffer::unrecognised_value_text(std::string_view token, std::int64_t column,
                                                       std::int64_t line, const std::string& path,
                                                       field_value kind) {
    return "Error while reading data file. Unrecognised value found (\"" + std::string(token) + "\" in column " +
           std::to_string(column) + " of line " + std::to_string(line) + " of " + path +
           (kind == field_value::not_finite ? "; not a finite number)" : ")");
}

bool input_file_buffer::to_double(std::string_view token, double& value) {
    const char* first = token.data();
    const char* const last = token.data() + token.size();
    if (first != last && *first == '+') {
        ++first;
        if (first != last && (*first == '-' || *first == '+')) return false;
    }
    if (first == last) return false;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    return result.ec == std::errc() && result.ptr == last;
}
