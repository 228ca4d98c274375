/*
 * Implements the LUMOto epoch reader over one input_file_buffer. open checks the type word and
 * opens the file. Each read_epoch then pulls 19 tokens with next_token, whatever the line breaks,
 * and stores each as a finite double in consecutive epoch fields. The line of each number updates
 * lines_consumed_, and the line of a record's first number becomes record_line_, which
 * last_record_position reports.
 */
#include "input/pathscore_LUMOto_reader.h"

#include <fmt/format.h>

#include <cmath>

#include "contract.h"
#include "e_any.h"

namespace {
constexpr const char* class_name = "pathscore_LUMOto_reader";
}

pathscore_LUMOto_reader::pathscore_LUMOto_reader(const std::string& data_path, const std::string& file_type)
    : data_path_(data_path), file_type_(file_type) {}

input_contents pathscore_LUMOto_reader::check_metadata(frame_code frame) {
    (void)frame;
    input_contents carried;
    carried.layout_file = data_path_;
    carried.reader = class_name;
    return carried;
}

void pathscore_LUMOto_reader::close() { stream_.close(); }

void pathscore_LUMOto_reader::open() {
    // Text and binary opening differ only in line-end translation, which this reader does itself.
    if (file_type_ != "text" && file_type_ != "binary")
        throw e_any("Invalid trajectory file type (\"" + file_type_ + "\")");
    if (!stream_.open(data_path_)) {
        stream_.close();
        throw e_any("Unable to open the input stream of the trajectory data file (" + data_path_ + ": " +
                    stream_.failure() + ")");
    }
    // Both counters restart, so that messages after a reopen count lines from this open.
    lines_consumed_ = 0;
    record_line_ = 0;
}

bool pathscore_LUMOto_reader::read_epoch(tPVA_epoch* out) {
    PS_REQUIRE(out != nullptr);
    try {
        // Field by field: records may share a line or go on over the next. A record shifted by a missing
        // number is caught by its time going back, or at the end of the file.
        std::string_view token;
        for (int c = 1; c <= no_total_cols; ++c) {
            // Running out before the first number is the normal end of the data. Running out later
            // means a cut record: a file ending 7 numbers into a record reports 7 of the 19.
            if (!stream_.next_token(token)) {
                if (c == 1) return false;
                throw e_any(fmt::format("the last record, from line {}, is cut short: it has {} of the {} numbers of "
                                        "the LUMOto format (the file ends at line {}) in {}",
                                        record_line_, c - 1, no_total_cols, lines_consumed_, data_path_));
            }
            lines_consumed_ = static_cast<std::int32_t>(stream_.token_line());
            if (c == 1) record_line_ = lines_consumed_;
            double value = 0.0;
            // "nan" and "inf" are refused like text; c gives the column within the record, counted
            // from 1.
            const input_file_buffer::field_value kind = input_file_buffer::to_finite_double(token, value);
            if (kind != input_file_buffer::field_value::finite)
                throw e_any(input_file_buffer::unrecognised_value_text(token, c, lines_consumed_, data_path_, kind));
            out->field(c - 1) = value;
        }
        return true;
    } catch (const e_any&) {
        throw;
    } catch (...) {
        throw e_any("Error while reading trajectory input data (" + data_path_ + ")");
    }
}

std::string pathscore_LUMOto_reader::last_record_position() const {
    return "line " + std::to_string(record_line_) + " of " + data_path_;
}

std::vector<read_file> pathscore_LUMOto_reader::files() const {
    return {{data_path_, stream_.identity_at_open(), stream_.identity_now()}};
}
