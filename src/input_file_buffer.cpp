/*
 * Reads a file through one reusable buffer in which begin_ and end_ bound the unread bytes. Every
 * reader (skip_line, count_lines, skip_comment_lines, next_token, next_block) consumes input by
 * advancing begin_. When a reader runs short it calls refill, which moves the unread bytes to the
 * front and reads more after them. Views and pointers handed out therefore last only until the
 * next call. Two 256-entry tables built by set_separator say what each byte is between tokens and
 * whether it ends one.
 */
#include "input_file_buffer.h"

#include <array>
#include <charconv>
#include <cstring>

namespace {

// What a byte is between tokens; 0 is a byte of a token.
constexpr unsigned char kind_blank = 1;
constexpr unsigned char kind_line_end = 2;
constexpr unsigned char kind_separator = 4;
constexpr unsigned char kind_comment = 8;

inline unsigned char byte(char c) { return static_cast<unsigned char>(c); }

}  // namespace

// A capacity below 64 is raised to 64; the tables first know only blanks and line ends, since
// comment_ is still '\0'.
input_file_buffer::input_file_buffer(std::size_t capacity) : capacity_(capacity < 64 ? 64 : capacity) {
    set_separator('\0');
}

void input_file_buffer::set_separator(char separator) {
    separator_ = separator;
    kind_.fill(0);
    for (char c : {' ', '\t', '\r', '\v', '\f'}) kind_[byte(c)] = kind_blank;
    kind_[byte('\n')] = kind_line_end;
    if (separator_ != '\0') kind_[byte(separator_)] = kind_separator;
    // ends_token_ is taken before the comment kind is set, so a comment character never ends a
    // token; it only starts a comment line when it opens one.
    for (std::size_t i = 0; i < kind_.size(); ++i) ends_token_[i] = kind_[i] != 0;
    // A comment character that is also a blank, line end or separator keeps that kind and never
    // starts a comment.
    if (comment_ != '\0' && kind_[byte(comment_)] == 0) kind_[byte(comment_)] = kind_comment;
}

void input_file_buffer::set_comment(char comment) {
    comment_ = comment;
    // The comment kind depends on the separator table, so both tables are rebuilt together.
    set_separator(separator_);
}

bool input_file_buffer::open(const std::string& path) {
    close();
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) return false;
    if (buffer_.size() < capacity_) buffer_.resize(capacity_);
    begin_ = end_ = 0;
    at_end_of_file_ = false;
    at_line_start_ = true;
    comment_lines_ = 0;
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
    at_line_start_ = true;
    comment_lines_ = 0;
}

bool input_file_buffer::refill() {
    if (at_end_of_file_ || !file_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // After the move, begin_ is 0, so a full buffer holds one unread token or block; doubling it
    // (64 to 128) lets that run be read whole.
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);  // one token or block fills the buffer
    const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_.get());
    end_ += got;
    // A read of no bytes marks the end, and every later refill returns false without reading.
    if (got == 0) at_end_of_file_ = true;
    return got > 0;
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
            // The last byte seen decides whether a final line lacks its line end: "a\nb" gives 1 +
            // 1 = 2 lines, "a\n" gives 1, an empty rest gives 0.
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
            at_line_start_ = true;
            return true;
        }
        begin_ = end_;
        // The partial last line has still been discarded, so this counts as a skipped line.
        if (!refill()) return true;  // a last line without a line end
    }
}

std::int64_t input_file_buffer::skip_comment_lines() {
    if (comment_ == '\0') return 0;
    std::int64_t lines = 0;
    for (;;) {
        // The first byte of the line other than a blank or tab, refilling as needed.
        std::size_t p = begin_;
        for (;;) {
            while (p < end_ && (buffer_[p] == ' ' || buffer_[p] == '\t')) ++p;
            if (p < end_) break;
            const std::size_t skipped = p - begin_;
            if (!refill()) return lines;
            // refill moved the unread bytes to the front, so p is rebuilt from its offset past
            // begin_.
            p = begin_ + skipped;
        }
        // On a line that is not a comment, begin_ stays at the line start, so the leading blanks
        // are left for next_token.
        if (buffer_[p] != comment_) return lines;
        begin_ = p;
        skip_line();
        ++lines;
    }
}

bool input_file_buffer::next_token(std::string_view& token) {
    bool separator_seen = false;
    for (;;) {
        bool token_found = false;
        while (begin_ < end_) {
            const unsigned char kind = kind_[byte(buffer_[begin_])];
            if (kind == 0) {
                token_found = true;
                break;
            }
            if (kind == kind_blank) {
                ++begin_;
            } else if (kind == kind_line_end) {
                ++begin_;
                at_line_start_ = true;
            } else if (kind == kind_separator) {
                if (separator_seen) {  // nothing between two separators: an empty field
                    // The second separator is left unread for the next call to consume, so "1,,2"
                    // with ',' gives "1", an empty token, then "2".
                    token = std::string_view(buffer_.data() + begin_, 0);
                    at_line_start_ = false;
                    return true;
                }
                separator_seen = true;
                ++begin_;
            } else if (at_line_start_) {  // a comment line
                // Counted so the caller can learn through take_comment_lines how many lines were
                // passed over.
                comment_lines_ += 1;
                skip_line();
            } else {  // the comment character inside a line is part of a token
                token_found = true;
                break;
            }
        }
        if (token_found) break;
        if (!refill()) return false;
    }
    at_line_start_ = false;
    std::size_t p = begin_;
    for (;;) {
        while (p < end_ && !ends_token_[byte(buffer_[p])]) ++p;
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

const char* input_file_buffer::next_block(std::size_t n) {
    while (end_ - begin_ < n) {
        if (!refill()) {
            // Fewer than n bytes remain; they are consumed so the next call also fails.
            begin_ = end_;
            return nullptr;
        }
    }
    const char* block = buffer_.data() + begin_;
    begin_ += n;
    return block;
}

bool input_file_buffer::to_double(std::string_view token, double& value) {
    const char* first = token.data();
    const char* const last = token.data() + token.size();
    if (first != last && *first == '+') {
        ++first;
        // from_chars accepts no leading '+', so it is stripped here; "+-1" and "++1" are refused.
        if (first != last && (*first == '-' || *first == '+')) return false;
    }
    // An empty token or a lone "+" is not a number.
    if (first == last) return false;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    return result.ec == std::errc() && result.ptr == last;
}
