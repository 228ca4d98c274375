#include "input/pathscore_LUMOto_reader.h"

#include <cmath>

#include "contract.h"
#include "e_any.h"

namespace {
constexpr const char* class_name = "pathscore_LUMOto_reader";
}

pathscore_LUMOto_reader::pathscore_LUMOto_reader(const std::string& data_path, const std::string& file_type,
                                                 const std::string& input_type)
    : data_path_(data_path), file_type_(file_type), input_type_(input_type) {}

void pathscore_LUMOto_reader::check_metadata(pathscore_options*, err_report*, bool) {}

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
    lines_consumed_ = 0;
}

bool pathscore_LUMOto_reader::read_epoch(tPVA_epoch* out) {
    PS_REQUIRE(out != nullptr, "out != NULL", class_name);
    try {
        std::string_view line;
        std::string_view token;
        std::string_view rest;
        int fields = 0;
        do {
            if (!stream_.next_line(line)) return false;
            ++lines_consumed_;
            rest = line;
            fields = 0;
            while (input_file_buffer::split_token(rest, token)) ++fields;
        } while (fields == 0);  // blank lines
        if (fields != no_total_cols)
            throw e_any("line " + std::to_string(lines_consumed_) + " has " + std::to_string(fields) +
                        " fields; the LUMOto format has " + std::to_string(no_total_cols) + " in " + data_path_);
        rest = line;
        for (int c = 1; c <= no_total_cols; ++c) {
            input_file_buffer::split_token(rest, token);
            double value = 0.0;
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
    return "line " + std::to_string(lines_consumed_) + " of " + data_path_;
}
