#pragma once

#include <string_view>

#include "options/option_codes.h"

// Text headers of the record files and of the plot data files: banner lines, an empty line, then the
// column header. Every line ends with a line end; trailing blanks are part of the texts.

namespace record_file_headers {

// The texts stay one source line per written line, so that they read as they appear in the files.
// clang-format off

/// Header of "_SPEED.txt".
inline constexpr const char speed[] =
    "#*********************************\n"
    "#**         SPEED VALUES        **\n"
    "#*********************************\n"
    "\n"
    "#  TIME(s)    |   SPEED(m/s) |\n";

/// Banner of "_DIFF.txt"; the frame's differences column header follows it.
inline constexpr const char differences_banner[] =
    "#*********************************\n"
    "#**  TRAJECTORIES DIFFERENCES   **\n"
    "#*********************************\n"
    "\n";

/// Header of "_DIFF_NORM_G.txt".
inline constexpr const char normalized_G[] =
    "#*****************************************************************\n"
    "#**  TRAJECTORIES G NORMALIZED DIFFERENCES (Protection Level)   **\n"
    "#*****************************************************************\n"
    "\n"
    "#  TIME (s)   |   N*inv[G](1/m)  |  E*inv[G](1/m) |  D*inv[G](1/m)  | DIST_POS*inv[G](1/m) |\n";

/// Header of "_DIFF_NORM_H.txt".
inline constexpr const char normalized_H[] =
    "#************************************************************\n"
    "#**  TRAJECTORIES H NORMALIZED DIFFERENCES (Alarm Limit)   **\n"
    "#************************************************************\n"
    "\n"
    "#  TIME (s)   |   N*inv[H](1/m)  |  E*inv[H](1/m) |  D*inv[H](1/m)  | DIST_POS*inv[H](1/m) |\n";

/// Header of "_INTEGRITY.txt".
inline constexpr const char integrity[] =
    "#************************************************************\n"
    "#**              TRAJECTORIES INTEGRITY VALUES             **\n"
    "#************************************************************\n"
    "\n"
    "# This file contains the dominant eigenvalues of the K Matrix. If this Matrix \n"
    "# dominant eigenvalue is lower or equal to 1, it is verified that the G Matrix\n"
    "# (Protection Levels) is contained by the H Matrix (Alarm Limits), thus our   \n"
    "# integrity specification is verified \n"
    "#\n"
    "# It also contains the estimates of error of the North, East and Down parameters,\n"
    "# and the North, East and Down differences if available.\n"
    "\n"
    "#     TIME(s) | NED Eig. (3D)   | NE Eig.(Horiz.)|D Eig.(Vertical)|N Error Estim. | E Error Estim. | D Error Estim. | N Ref. Diff.   | E Ref. Diff.   | D Ref. Diff.   |\n";

/// Banner of "_TRAJ_DATA.txt"; the frame's long data column header follows it.
inline constexpr const char trajectory_data_banner[] =
    "#*********************************\n"
    "#**      INPUT TRAJECTORY      **\n"
    "#*********************************\n"
    "\n";

/// Banner of "_REF_DATA.txt"; the frame's short data column header follows it.
inline constexpr const char reference_data_banner[] =
    "#*********************************\n"
    "#**    REFERENCE TRAJECTORY     **\n"
    "#*********************************\n"
    "\n";

// Column header lines of the two output frames, without their line end.

/// Differences columns, output frame LPH_ENU_HPR.
inline constexpr const char differences_LPH_ENU_HPR[] =
    "#     TIME(s) |      LAT(m)    |     LON(m)      |      HEI(m)    |     VE(m/s)    |     VN(m/s)    |     VU(m/s)    |    HEAD(deg)   |   PITCH(deg)   |    ROLL(deg)   |   DIST_POS(m)  |  DIST_VEL(m/s) |  DIST_ATT(deg) |";

/// Differences columns, output frame NED_NED_HPR.
inline constexpr const char differences_NED_NED_HPR[] =
    "#     TIME(s) |      N(m)      |      E(m)       |       D(m)     |     VN(m/s)    |     VE(m/s)    |     VD(m/s)    |    HEAD(deg)   |   PITCH(deg)   |    ROLL(deg)   |   DIST_POS(m)  |  DIST_VEL(m/s) |  DIST_ATT(deg) |";

/// Input-trajectory data columns, output frame LPH_ENU_HPR.
inline constexpr const char long_data_LPH_ENU_HPR[] =
    "#     TIME(s)       |     LAT(deg)   |    LON(deg)     |      HEI(m)    |     VE(m/s)    |     VN(m/s)    |     VU(m/s)    |    HEAD(deg)   |   PITCH(deg)   |    ROLL(deg)   |  STD_LAT(deg) |  STD_LON(deg) |  STD_HEI(m)   |  STD_VE(m/s)  |  STD_VN(m/s)  |  STD_VU(m/s)  |  STD_HEAD(deg)| STD_PITCH(deg)| STD_ROLL(deg) | COR_lat_vs_lon| COR_lat_vs_h  |  COR_lon_vs_h|";

/// Input-trajectory data columns, output frame NED_NED_HPR.
inline constexpr const char long_data_NED_NED_HPR[] =
    "#     TIME(s)       |      N(m)      |      E(m)       |       D(m)     |     VN(m/s)    |     VE(m/s)    |     VD(m/s)    |    HEAD(deg)   |   PITCH(deg)   |    ROLL(deg)   |    STD_N(m)   |    STD_E(m)   |   STD_D(m)    |  STD_VN(m/s)  |  STD_VE(m/s)  |  STD_VD(m/s)  |  STD_HEAD(deg)| STD_PITCH(deg)| STD_ROLL(deg) | COR_nor_vs_eas| COR_nor_vs_d  |  COR_eas_vs_d|";

/// Reference data columns, output frame LPH_ENU_HPR.
inline constexpr const char short_data_LPH_ENU_HPR[] =
    "#     TIME(s)      |     LAT(deg)     |    LON(deg)     |     HEI(m)      |     VE(m/s)      |     VN(m/s)     |     VU(m/s)     |    HEAD(deg)    |   PITCH(deg)    |    ROLL(deg)    |";

/// Reference data columns, output frame NED_NED_HPR.
inline constexpr const char short_data_NED_NED_HPR[] =
    "#     TIME(s)       |      N(m)      |      E(m)       |       D(m)     |     VN(m/s)    |     VE(m/s)    |     VD(m/s)    |    HEAD(deg)   |   PITCH(deg)   |    ROLL(deg)   |";

// clang-format on

/// The differences column header of an output frame ("" for a frame other than the two output frames).
inline const char* differences_columns(frame_code output_frame) {
    if (output_frame == frame_code::LPH_ENU_HPR) return differences_LPH_ENU_HPR;
    if (output_frame == frame_code::NED_NED_HPR) return differences_NED_NED_HPR;
    return "";
}

/// The input-trajectory data column header of an output frame ("" for any other frame).
inline const char* long_data_columns(frame_code output_frame) {
    if (output_frame == frame_code::LPH_ENU_HPR) return long_data_LPH_ENU_HPR;
    if (output_frame == frame_code::NED_NED_HPR) return long_data_NED_NED_HPR;
    return "";
}

/// The reference data column header of an output frame ("" for any other frame).
inline const char* short_data_columns(frame_code output_frame) {
    if (output_frame == frame_code::LPH_ENU_HPR) return short_data_LPH_ENU_HPR;
    if (output_frame == frame_code::NED_NED_HPR) return short_data_NED_NED_HPR;
    return "";
}

}  // namespace record_file_headers
