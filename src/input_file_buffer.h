#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// Reads a file through one large buffer allocated at open: white-space separated text tokens, whole
/// lines to skip, line counts, and fixed-size binary blocks. Nothing is allocated per token or block
/// (the buffer only grows for a single token or block larger than itself).
class input_file_buffer {
public:
    /// A closed buffer that will hold `capacity` bytes once a file is opened.
    explicit input_file_buffer(std::size_t capacity = std::size_t(1) << 20);

    /// Opens the file (bytes as they are; '\r' counts as white space). False when it cannot be opened.
    bool open(const std::string& path);
    /// Closes the file; a closed buffer reads nothing.
    void close();
    bool is_open() const { return file_ != nullptr; }

    /// Fields may also be separated by `separator` with blanks around it ('\0': blanks only). Two
    /// separators with nothing but blanks between them enclose an empty token.
    void set_separator(char separator);
    /// Lines whose first character other than a blank or tab is `comment` are skipped by next_token and
    /// skip_comment_lines ('\0': no comment lines).
    void set_comment(char comment);
    /// Comment lines skipped since the last take_comment_lines.
    std::int64_t pending_comment_lines() const { return comment_lines_; }
    /// Comment lines skipped since the last call (the count starts again at 0).
    std::int64_t take_comment_lines() {
        const std::int64_t n = comment_lines_;
        comment_lines_ = 0;
        return n;
    }
    /// At the start of a line: skips the comment lines that follow, and gives how many.
    std::int64_t skip_comment_lines();

    /// Goes back to the first byte of the file.
    void rewind();

    /// Number of lines from the present position to the end, as successive whole-line reads would count
    /// them (a last line without a line end counts). Leaves the position at the end of the file.
    std::int64_t count_lines();

    /// Discards everything up to and including the next line end. False when the file was already at
    /// its end.
    bool skip_line();

    /// The next token (a run of bytes other than blank, tab, line end, '\r', '\v', '\f' and the separator);
    /// false when only white space (and comment lines) is left. The view stays valid until the next call
    /// on this buffer.
    bool next_token(std::string_view& token);

    /// The next n bytes, or null when fewer than n are left (those are then consumed). The pointer stays
    /// valid until the next call on this buffer.
    const char* next_block(std::size_t n);

    /// Converts a whole token to a double in the classic decimal form (optional sign, digits with a "."
    /// point, optional exponent; "inf" and "nan" accepted). False when any part of the token is not a
    /// number.
    static bool to_double(std::string_view token, double& value);

private:
    struct file_closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    /// Keeps the unread bytes, moves them to the front and reads more after them; false when nothing
    /// more could be read.
    bool refill();

    std::unique_ptr<std::FILE, file_closer> file_;
    std::vector<char> buffer_;
    std::size_t capacity_;
    std::size_t begin_ = 0;  // first unread byte
    std::size_t end_ = 0;    // one past the last byte read from the file
    bool at_end_of_file_ = false;
    bool at_line_start_ = true;
    char separator_ = '\0';
    char comment_ = '\0';
    std::int64_t comment_lines_ = 0;
    // Per byte: what it is between tokens (kind_*), and whether it ends a token.
    std::array<unsigned char, 256> kind_{};
    std::array<bool, 256> ends_token_{};
};
