/*
 * Reads a regular file through a growable window buffer_[begin_, end_), where begin_ is the first
 * unread byte and offset_ the file offset of buffer_[0]. next_token, next_line, next_block,
 * skip_line and count_lines take bytes from the window and call refill when it runs out; refill
 * shifts unread bytes to the front, grows the buffer when one piece fills it, and reads more.
 * Returned views and pointers point into buffer_, so they hold only until the next call that may
 * refill.
 */
#include "input/input_file_buffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>

#include "e_any.h"
#include "fault_injection.h"
#include "input_file.h"
#include "monitoring/err_item.h"

input_file_buffer::input_file_buffer(std::size_t capacity)
    : capacity_(std::min(std::max<std::size_t>(capacity, 64), max_piece_bytes)) {}

bool input_file_buffer::open(const std::string& path) {
    close();
    failure_.clear();
    // Opened without waiting (a FIFO would wait for a writer) and checked before anything is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failure_ = std::strerror(errno);
        return false;
    }
    struct stat status {};
    // Directories, devices and FIFOs are rejected before any read; when fstat itself fails, the
    // kind text comes from the zeroed status.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        failure_ = std::string("is not a regular file (") + file_kind_text(status.st_mode) + ")";
        ::close(fd);
        return false;
    }
    identity_at_open_ = identity_of_descriptor(fd).value_or(file_identity());
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the stream owns fd; only on failure is fd closed here.
    file_.reset(::fdopen(fd, "rb"));
    if (!file_) {
        failure_ = std::strerror(errno);
        ::close(fd);
        return false;
    }
    path_ = path;
    try {
        if (buffer_.size() < capacity_) buffer_.resize(capacity_);
    } catch (const std::bad_alloc&) {
        file_.reset();
        throw e_mempager_not_enough_memory("Not enough memory for the buffer of the input file \"" + path + "\"");
    }
    begin_ = end_ = 0;
    offset_ = 0;
    token_line_ = 1;
    at_end_of_file_ = false;
    return true;
}

void input_file_buffer::close() {
    file_.reset();
    begin_ = end_ = 0;
    at_end_of_file_ = true;
}

std::optional<file_identity> input_file_buffer::identity_now() const {
    if (!file_) return std::nullopt;
    return identity_of_descriptor(::fileno(file_.get()));
}

void input_file_buffer::rewind() {
    begin_ = end_ = 0;
    offset_ = 0;
    token_line_ = 1;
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
        // With begin_ = 60000 and end_ = 65536, 5536 bytes move to the front and offset_ grows by
        // 60000, keeping buffer_[0]'s file offset.
        offset_ += static_cast<std::int64_t>(begin_);
        begin_ = 0;
    }
    if (end_ == buffer_.size()) {
        // One token, line or block fills the buffer: it may grow, up to a bound no real input reaches.
        if (buffer_.size() >= max_piece_bytes) fail_too_long();
        try {
            buffer_.resize(std::min(buffer_.size() * 2, max_piece_bytes));
        } catch (const std::bad_alloc&) {
            throw e_mempager_not_enough_memory("Not enough memory to read the input file \"" + path_ + "\"");
        }
    }
    // A read that fails (a failing disk, a lost network share) must not pass for the end of the file:
    // the data would end early without a word.
    if (const int injected = fault_injection::strike(fault_injection::operation::read, path_)) fail(injected);
    errno = 0;
    const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_.get());
    // fread returns 0 both at the end and on an error, and ferror tells them apart; EIO is
    // reported when fread left errno at zero.
    if (got == 0 && std::ferror(file_.get())) fail(errno != 0 ? errno : EIO);
    end_ += got;
    if (got == 0) at_end_of_file_ = true;
    return got > 0;
}

void input_file_buffer::fail(int error_number) {
    // Marks the end first, so a caller that catches the exception and reads again gets false
    // instead of another read.
    at_end_of_file_ = true;
    throw e_IO("Error while reading the input file \"" + path_ + "\": " + std::strerror(error_number),
               "input_file_buffer", "read");
}

void input_file_buffer::fail_too_long() const {
    throw e_any("Error while reading data file. A line or a word of the input file \"" + path_ + "\" from byte " +
                    std::to_string(offset_ + static_cast<std::int64_t>(begin_)) + " on is longer than " +
                    std::to_string(max_piece_bytes) + " bytes: this is no trajectory or estimator file",
                "input_file_buffer", "read");
}

// Counts the lines from the current position to the end, consuming them: "a\nb" gives 2, "a\n"
// gives 1 and an empty rest 0, since only a last byte other than '\n' adds one.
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
    // False only when no byte is left at all.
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
    // Skips blanks, adding each skipped line end to token_line_; false only when nothing but
    // blanks remains.
    for (;;) {
        while (begin_ < end_ && is_blank(buffer_[begin_])) token_line_ += buffer_[begin_++] == '\n';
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
        // refill has moved begin_ to 0, so the token's end is recomputed from the length already
        // scanned.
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
        // Resumes where the last search stopped, so a long line is scanned once rather than once
        // per refill.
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
            // With fewer than n bytes left, the rest is dropped and null returned; an n above
            // max_piece_bytes ends in fail_too_long.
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
    return "Error while reading data file. Unrecognised value found (\"" + err_item::quoted_value(token) + "\" in column " +
           std::to_string(column) + " of line " + std::to_string(line) + " of " + path +
           (kind == field_value::not_finite ? "; not a finite number)" : ")");
}

bool input_file_buffer::to_double(std::string_view token, double& value) {
    if (token.size() > max_number_length) return false;
    const char* first = token.data();
    const char* const last = token.data() + token.size();
    // from_chars takes no leading plus, so one is stripped here; "+-1", "++1" and a lone "+" are
    // rejected, and the whole token must be consumed.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && (*first == '-' || *first == '+')) return false;
    }
    if (first == last) return false;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    return result.ec == std::errc() && result.ptr == last;
}

bool input_file_buffer::split_number_field(std::string_view& text, char separator, std::string_view& token,
                                           double& value, field_value& kind) {
    if (separator == '\0') {
        const char* p = text.data();
        const char* const end = p + text.size();
        while (p < end && is_blank(*p)) ++p;
        // The usual field, a number starting with a digit or a minus sign and ended by a blank or the
        // line's end, is converted where it starts; the number's end is its token's end.
        if (p < end && ((*p >= '0' && *p <= '9') || *p == '-')) {
            // In "12.5 3" the number ends at the blank, giving token "12.5" and leaving " 3";
            // "12abc" fails the blank test and goes to split_field, and "-inf" is converted and
            // marked not_finite.
            const auto result = std::from_chars(p, end, value, std::chars_format::general);
            const auto length = static_cast<std::size_t>(result.ptr - p);
            if (result.ec == std::errc() && (result.ptr == end || is_blank(*result.ptr)) &&
                length <= max_number_length) {
                token = std::string_view(p, length);
                text = std::string_view(result.ptr, static_cast<std::size_t>(end - result.ptr));
                kind = std::isfinite(value) ? field_value::finite : field_value::not_finite;
                return true;
            }
        }
        text = std::string_view(p, static_cast<std::size_t>(end - p));
    }
    if (!split_field(text, token, separator)) return false;
    kind = to_finite_double(token, value);
    return true;
}
