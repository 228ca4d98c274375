/*
 * Reads whole records of numbers through the reused file buffer. The end of the file, or a token
 * that is not a number, latches numbers_ended_ so that every later read fails until open resets
 * it.
 */
#include "analysis/number_record_reader.h"

#include <string_view>

#include "contract.h"

bool number_record_reader::open(const std::string& path) {
    numbers_ended_ = false;
    return buffer_.open(path);
}

number_record_reader::record_status number_record_reader::read_record(std::vector<double>& values) {
    PS_REQUIRE(!values.empty());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A failure at the first value means no record began (end); a failure at any later value
        // leaves it cut_short.
        if (!read_number(values[i])) return i == 0 ? record_status::end : record_status::cut_short;
    }
    return record_status::complete;
}

bool number_record_reader::read_number(double& value) {
    if (numbers_ended_) return false;
    std::string_view token;
    if (!buffer_.next_token(token) || !input_file_buffer::to_double(token, value)) {
        numbers_ended_ = true;
        return false;
    }
    return true;
}
