#pragma once

#include <string_view>

// The codes of the options that choose a frame or a file format, each turned into its enum once, when the
// option is set, so that no later step compares texts. A new code is one enumerator and one row of its
// table in option_codes.cpp.

/// Coordinate frames of the trajectories and of the outputs (attribute CS of a device). The codes are
/// matched without regard to case.
enum class frame_code {
    LPH_ENU_HPR,    ///< latitude, longitude (deg), height (m); ENU velocity; heading, pitch, roll (deg)
    NED_NED_HPR,    ///< North, East, Down offsets from the local origin on its tangent-plane axes
    ENU_ENU_HPR,    ///< the same with East, North, Up axes (input only)
    ECEF_ECEF_EXP,  ///< ECEF position and velocity, rotation vector of body-to-ECEF (input only)
    unknown,        ///< any other text
};

/// Record formats of the output files (attribute type of the output device), matched exactly.
enum class output_format {
    PS_text_file,    ///< text records with a banner and a column header
    PS_binary_file,  ///< little-endian doubles for the speed and differences files
    unknown,
};

/// Kinds of trajectory files (attribute type of a trajectory or reference device), matched exactly.
enum class input_device {
    general_text_file,    ///< general reader, text layout from the metadata file
    general_binary_file,  ///< general reader, binary layout from the metadata file
    LUMOto_text_file,     ///< fixed 19-column text, no metadata
    rtklib_pos_file,      ///< RTKLIB solution file, layout from its own header, no metadata
    tum_file,             ///< TUM trajectory: time, position, quaternion (x, y, z, w) a line
    euroc_csv,            ///< EuRoC MAV ground truth CSV: nanosecond stamps, position, quaternion (w, x, y, z)
    kitti_poses,          ///< KITTI odometry poses: [R | t] a line, times from a times file or the line index
    unknown,
};

/// How an input epoch is paired with the reference (`pairing/method` of the external assessment), matched
/// exactly.
enum class pairing_method {
    interpolate,  ///< the reference interpolated at the input epoch's time between the two epochs around it
    nearest,      ///< the reference epoch nearest the input epoch's time, within max_time_difference
    unknown,
};

/// The frame of a code, whatever its case; `unknown` for any other text.
frame_code frame_code_of(std::string_view code);
/// The output format of an output device type; `unknown` for any other text.
output_format output_format_of(std::string_view type);
/// The kind of a trajectory device type; `unknown` for any other text.
input_device input_device_of(std::string_view type);

/// The pairing method of a word (`interpolate`, `nearest`); `unknown` for any other text.
pairing_method pairing_method_of(std::string_view word);

/// The canonical (upper-case) code of a frame; "" for `unknown`.
const char* code_of(frame_code frame);

/// True for the frames of positions on local Cartesian axes (NED_NED_HPR, ENU_ENU_HPR).
inline bool is_local(frame_code frame) { return frame == frame_code::NED_NED_HPR || frame == frame_code::ENU_ENU_HPR; }

/// True for the general reader's kinds, which need a metadata file.
inline bool is_general(input_device device) {
    return device == input_device::general_text_file || device == input_device::general_binary_file;
}
