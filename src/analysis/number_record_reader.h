#pragma once

#include <string>
#include <vector>

#include "input/input_file_buffer.h"

/// Reads a text file of numbers separated by any mix of blanks, tabs and line ends as records of a fixed
/// number of values, with no regard to lines: a record may span several lines and a line may hold several
/// records. Used by the residuals and redundancies analyses, whose files carry per record a time followed
/// by one value per parameter. The file buffer is allocated once and reused for every file; nothing is
/// allocated per value.
class number_record_reader {
public:
    /// How a record read ended.
    enum class record_status {
        complete,   ///< every value of the record was read
        end,        ///< no value left: end of the file, or text that is not a number where a record starts
        cut_short,  ///< the record started but the file (or its numbers) ended before its last value
    };

    number_record_reader() = default;

    /// Opens the file at path; false when it cannot be opened or is not a regular file (failure() tells
    /// why). A file already open is closed first.
    bool open(const std::string& path);
    /// Why the last open failed.
    const std::string& failure() const { return buffer_.failure(); }
    /// Closes the file; nothing happens when none is open.
    void close() { buffer_.close(); }
    /// Whether a file is open.
    bool is_open() const { return buffer_.is_open(); }

    /// Reads the next record of values.size() (at least 1) numbers into values, in file order. Text that is not a
    /// number ends the file's numbers as the end of the file does. values is left unspecified unless the
    /// result is complete.
    record_status read_record(std::vector<double>& values);

private:
    /// Reads one number; false at the end of the numbers (end of file or a token that is not a number,
    /// after which nothing more is read from this file).
    bool read_number(double& value);

    input_file_buffer buffer_;
    bool numbers_ended_ = false;
};
