/*
 * Turns option texts into enums and back by a linear search of small constant tables, one per
 * enum, each row pairing a code with its enumerator. Frame codes are compared through
 * same_ignoring_case; the others compare exactly. A text with no row gives the enum's unknown. The
 * frame table serves both directions, so a frame's text and its enumerator stay paired in one
 * place.
 */
#include "options/option_codes.h"

#include "markup_text.h"

#include <cctype>

namespace {

template <typename Enum>
struct code_row {
    const char* code;
    Enum value;
};

// The first matching row wins in both directions, so each code and each enumerator should appear
// once.
constexpr code_row<frame_code> frame_codes[] = {
    {"LPH_ENU_HPR", frame_code::LPH_ENU_HPR},
    {"NED_NED_HPR", frame_code::NED_NED_HPR},
    {"ENU_ENU_HPR", frame_code::ENU_ENU_HPR},
    {"ECEF_ECEF_EXP", frame_code::ECEF_ECEF_EXP},
};

constexpr code_row<output_format> output_formats[] = {
    {"PS_text_file", output_format::PS_text_file},
    {"PS_binary_file", output_format::PS_binary_file},
};

constexpr code_row<input_device> input_devices[] = {
    {"general_text_file", input_device::general_text_file},
    {"general_binary_file", input_device::general_binary_file},
    {"LUMOto_text_file", input_device::LUMOto_text_file},
    {"rtklib_pos_file", input_device::rtklib_pos_file},
    {"tum_file", input_device::tum_file},
    {"euroc_csv", input_device::euroc_csv},
    {"kitti_poses", input_device::kitti_poses},
};

constexpr code_row<pairing_method> pairing_methods[] = {
    {"interpolate", pairing_method::interpolate},
    {"nearest", pairing_method::nearest},
};

}  // namespace

// "ned_ned_hpr" finds the NED_NED_HPR row, because case is ignored here.
frame_code frame_code_of(std::string_view code) {
    for (const auto& row : frame_codes)
        if (same_ignoring_case(code, row.code)) return row.value;
    return frame_code::unknown;
}

// Exact comparison: "ps_text_file" gives unknown.
output_format output_format_of(std::string_view type) {
    for (const auto& row : output_formats)
        if (type == row.code) return row.value;
    return output_format::unknown;
}

input_device input_device_of(std::string_view type) {
    for (const auto& row : input_devices)
        if (type == row.code) return row.value;
    return input_device::unknown;
}

pairing_method pairing_method_of(std::string_view word) {
    for (const auto& row : pairing_methods)
        if (word == row.code) return row.value;
    return pairing_method::unknown;
}

// The returned pointer is the table's string literal, valid for the whole run. Unknown has no row
// and so falls through to the last return.
const char* code_of(frame_code frame) {
    for (const auto& row : frame_codes)
        if (row.value == frame) return row.code;
    return "";
}
