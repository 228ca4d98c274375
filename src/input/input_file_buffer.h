#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_identity.h"

/// Reads a file through one large buffer allocated at open: white-space separated text tokens, whole
/// lines to skip, line counts, and fixed-size binary blocks. Nothing is allocated per token or block
/// (the buffer only grows for a single token, line or block larger than itself, up to max_piece_bytes).
class input_file_buffer {
public:
    /// A closed buffer that will hold `capacity` bytes once a file is opened.
    explicit input_file_buffer(std::size_t capacity = std::size_t(1) << 20);

    /// Opens the file (bytes as they are; '\r' counts as white space). False when it cannot be opened or
    /// is not a regular file (a FIFO, a device, a socket: they cannot be read twice, and a device such as
    /// /dev/zero never ends); failure() then says why. Every reading operation below throws e_IO naming
    /// the file when the system fails a read (an error, not the end of the file), and e_any naming the file
    /// and the line when a token, a line or a block would exceed max_piece_bytes. Throws
    /// e_mempager_not_enough_memory naming the file when its buffer cannot be allocated. Several
    /// buffers may read one file.
    bool open(const std::string& path);
    /// Why the last open failed ("is not a regular file (a FIFO)", "No such file or directory"); empty
    /// after a successful open.
    const std::string& failure() const { return failure_; }

    /// The longest token, line or binary block a buffer holds: anything longer in a file is a fault of the
    /// file (no trajectory has a line of a megabyte), and the memory stays bounded whatever the file.
    static constexpr std::size_t max_piece_bytes = std::size_t(1) << 20;
    /// The longest token to_double reads as a number: longer ones are not numbers of any input.
    static constexpr std::size_t max_number_length = 320;
    /// Closes the file; a closed buffer reads nothing.
    void close();
    bool is_open() const { return file_ != nullptr; }

    /// The file as it was when opened (device, inode, size, times), so that a run reading it twice can tell
    /// it is the same file, unchanged.
    const file_identity& identity_at_open() const { return identity_at_open_; }
    /// The open file as it is now; none when the buffer is closed or the system cannot tell.
    std::optional<file_identity> identity_now() const;

    /// Goes back to the first byte of the file.
    void rewind();

    /// Number of lines from the present position to the end, as successive whole-line reads would count
    /// them (a last line without a line end counts). Leaves the position at the end of the file.
    std::int64_t count_lines();

    /// Discards everything up to and including the next line end. False when the file was already at
    /// its end.
    bool skip_line();

    /// The next token (a run of bytes other than blank, tab, line end, '\r', '\v', '\f'); false when only
    /// white space is left. The view stays valid until the next call on this buffer.
    bool next_token(std::string_view& token);
    /// The line (from 1) of the token next_token gave last, counting the line ends next_token passed since
    /// the open or the rewind; meaningful for a file read with next_token alone.
    std::int64_t token_line() const { return token_line_; }

    /// The next line, without its line end ('\n'; a '\r' before it stays, as white space); false when the
    /// file was already at its end. A last line without a line end is still delivered. The view stays
    /// valid until the next call on this buffer.
    bool next_line(std::string_view& line);

    /// Takes the first token (as next_token delimits it) off the front of `text`; false when `text` holds
    /// only white space.
    static bool split_token(std::string_view& text, std::string_view& token) {
        const char* p = text.data();
        const char* const end = p + text.size();
        while (p < end && is_blank(*p)) ++p;
        if (p == end) {
            text = std::string_view();
            return false;
        }
        const char* const first = p;
        while (p < end && !is_blank(*p)) ++p;
        token = std::string_view(first, static_cast<std::size_t>(p - first));
        text = std::string_view(p, static_cast<std::size_t>(end - p));
        return true;
    }

    /// Blank, tab, line end, '\r', '\v' and '\f' (character codes 9 to 13 and 32) separate tokens.
    static bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    /// Takes the first field off the front of a line `text`. Without a separator ('\0') a field is a token
    /// (split_token). With one, fields lie between separators, blanks around them are not part of them,
    /// and nothing between two separators is an empty field; a separator that ends the line opens no
    /// further field. False when `text` holds only white space.
    static bool split_field(std::string_view& text, std::string_view& token, char separator) {
        if (separator == '\0') return split_token(text, token);
        const char* p = text.data();
        const char* const end = p + text.size();
        while (p < end && is_blank(*p)) ++p;
        if (p == end) {
            text = std::string_view();
            return false;
        }
        const char* const first = p;
        while (p < end && *p != separator) ++p;
        const char* last = p;
        while (last > first && is_blank(last[-1])) --last;
        token = std::string_view(first, static_cast<std::size_t>(last - first));
        if (p < end) ++p;  // past the separator
        text = std::string_view(p, static_cast<std::size_t>(end - p));
        return true;
    }

    /// Whether the first character of `line` other than white space is `comment` (never for '\0').
    static bool is_comment_line(std::string_view line, char comment) {
        if (comment == '\0') return false;
        std::size_t first = 0;
        while (first < line.size() && is_blank(line[first])) ++first;
        return first < line.size() && line[first] == comment;
    }

    /// The next n bytes, or null when fewer than n are left (those are then consumed). The pointer stays
    /// valid until the next call on this buffer.
    const char* next_block(std::size_t n);

    /// Converts a whole token to a double in the classic decimal form (optional sign, digits with a "."
    /// point, optional exponent; "inf" and "nan" accepted). False when any part of the token is not a
    /// number, and for a token longer than max_number_length.
    static bool to_double(std::string_view token, double& value);

    /// What a data field holds: a finite number, a number that is not finite ("nan", "inf"), or no number.
    enum class field_value { finite, not_finite, malformed };
    /// Reads a data field as to_double does and tells whether it is a finite number; value is set only
    /// for a number. "nan" and "inf" are refused with the malformed texts: they would poison every
    /// statistic.
    static field_value to_finite_double(std::string_view token, double& value) {
        if (!to_double(token, value)) return field_value::malformed;
        return std::isfinite(value) ? field_value::finite : field_value::not_finite;
    }
    /// Takes the first field off the front of `text` as split_field does and reads it as to_finite_double
    /// does (kind, and value for a number), in one pass over the characters of a blank-separated number
    /// where the two would make two. False when `text` holds only white space.
    static bool split_number_field(std::string_view& text, char separator, std::string_view& token,
                                   double& value, field_value& kind);
    /// The readers' message for a text field that to_finite_double refused: "Error while reading data
    /// file. Unrecognised value found" with the token (as err_item::quoted_value shows it), its column
    /// (from 1), its line and the file.
    static std::string unrecognised_value_text(std::string_view token, std::int64_t column, std::int64_t line,
                                               const std::string& path, field_value kind);

private:
    struct file_closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    /// Keeps the unread bytes, moves them to the front and reads more after them; false when nothing
    /// more could be read.
    bool refill();
    [[noreturn]] void fail(int error_number);
    /// Throws e_any: a token, line or block longer than max_piece_bytes.
    [[noreturn]] void fail_too_long() const;

    std::unique_ptr<std::FILE, file_closer> file_;
    std::string path_;
    std::string failure_;
    file_identity identity_at_open_;
    std::vector<char> buffer_;
    std::size_t capacity_;
    std::size_t begin_ = 0;  // first unread byte
    std::size_t end_ = 0;    // one past the last byte read from the file
    std::int64_t offset_ = 0;  // the position in the file of buffer_[0], for messages
    std::int64_t token_line_ = 1;  // see token_line()
    bool at_end_of_file_ = false;
};
