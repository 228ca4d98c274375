#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "file_identity.h"
#include "options/option_codes.h"

/// Layout of a general trajectory data file, as told by its metadata file: rows to skip, columns per
/// record, which 1-based column holds which epoch field, and the units of the values.
///
/// A column number below 1 means that the file does not carry that field. The 28 column numbers follow
/// the field order of tPVA_epoch: `col_time` is field 0, then the nine triples are fields 1..27.
struct trajectory_metadata {
    file_identity source;  ///< the metadata file as parse read it
    std::int32_t no_header_rows = 0;
    std::int32_t no_footer_rows = 0;  ///< −1: read to the end of the file
    std::int32_t no_total_cols = -2;
    std::int32_t col_time = -1;
    std::int32_t cols_pos[3] = {-1, -1, -1};
    std::int32_t cols_vel[3] = {-1, -1, -1};
    std::int32_t cols_att[3] = {-1, -1, -1};
    std::int32_t cols_std_pos[3] = {-1, -1, -1};
    std::int32_t cols_std_vel[3] = {-1, -1, -1};
    std::int32_t cols_std_att[3] = {-1, -1, -1};
    std::int32_t cols_cor_pos[3] = {-1, -1, -1};
    std::int32_t cols_cor_vel[3] = {-1, -1, -1};
    std::int32_t cols_cor_att[3] = {-1, -1, -1};
    std::int32_t cols_quat[4] = {-1, -1, -1, -1};  ///< attitude as a quaternion, body to the local frame
    bool quat_scalar_first = true;                  ///< QUAT_ORDER wxyz (true) or xyzw (false)
    /// COL_QUALITY: the column of a solution-quality flag (a non-negative integer per record); below 1: none.
    std::int32_t col_quality = -1;
    /// QUALITY_NAMES 1=fix 2=float 5=single: the names of the flag values, in the file's order.
    std::vector<std::pair<std::int32_t, std::string>> quality_names;
    char separator = '\0';                          ///< between fields besides blanks; '\0': blanks only
    char comment = '\0';                            ///< first character of a comment line; '\0': none
    std::optional<std::string> units_time;
    std::optional<std::string> units_pos[3];
    std::string units_vel[3] = {"m*s-1", "m*s-1", "m*s-1"};
    std::string units_att[3] = {"rad", "rad", "rad"};
    // Whether the file gave UNITS_VEL and UNITS_ATT: without them the values are in the frame's own units,
    // whatever the texts above say.
    bool units_vel_given = false;
    bool units_att_given = false;

    /// How a time stamp is written: seconds in one column; GPS week in COL_TIME and seconds of the week in
    /// the next column; or a date in COL_TIME ("YYYY/MM/DD" or "YYYY-MM-DD") and the time of day
    /// ("hh:mm:ss.sss") in the next, or both in one ISO 8601 word ("YYYY-MM-DDThh:mm:ss.sss").
    enum class time_format { seconds, week_seconds, datetime };
    time_format time_stamps = time_format::seconds;  ///< TIME_FORMAT
    bool time_in_utc = false;        ///< TIME_SCALE UTC (true) or GPST (false)
    bool std_pos_in_metres = false;  ///< UNITS_STD_POS "m m m": North, East, Up metres, not "deg deg m"
    bool vel_ned = false;            ///< VEL_AXES NED: velocity columns are North, East, Down

    /// Whether a stamp spans two columns or is a calendar word (TIME_FORMAT other than seconds).
    bool has_calendar_stamps() const { return time_stamps != time_format::seconds; }

    /// How the values of each epoch field are brought into the units of the trajectory's frame.
    struct field_units {
        double scale[28];  ///< factor from the declared unit to the frame's unit (1 or degrees per radian)
        double limit[28];  ///< largest magnitude a value may have in its declared unit (infinity: no limit)
    };

    /// Checks the declared units against the trajectory's frame and gives the factors and limits of every
    /// epoch field. LPH_ENU_HPR: UNITS_POS latitude and longitude "deg" or "rad", height "m"; UNITS_VEL "m/s" or "m*s-1"; UNITS_ATT "deg" or "rad". ECEF_ECEF_EXP: UNITS_POS "m",
    /// UNITS_VEL "m/s" or "m*s-1", UNITS_ATT "rad". UNITS_TIME "s", or "ms", "us", "ns" (scaled to seconds;
    /// with TIME_FORMAT seconds only), whatever the frame. Radians are converted to degrees,
    /// standard deviations with their values. Limits: latitude ±90° (±π/2 in radians), any other angle
    /// declared in radians ±2π. Throws e_any "Unit not accepted in the trajectory metadata file" naming the
    /// tag, the word, the frame, the words accepted and `path`. An unknown frame: factors 1, no limits.
    field_units units_for_frame(frame_code trajectory_frame, const std::string& path) const;

    /// The tag and the declared unit of epoch field k (1..9 and their standard deviations), for messages:
    /// "UNITS_POS rad".
    std::string unit_of_field(int k) const;

    /// Whether the attitude is given as a quaternion (COLS_QUAT).
    bool has_quaternion() const { return cols_quat[0] >= 1; }

    /// The 1-based column of epoch field k (0..27, a precondition); below 1 when the file does not carry it.
    std::int32_t column_of_field(int k) const;

    /// The largest metadata file read: a few lines of tags, with room for comments.
    static constexpr std::size_t max_file_bytes = 16 * 1024;

    /// Reads the metadata file at `path` (a regular file of at most max_file_bytes) into this record (tags in any order, separated by any white
    /// space; a word starting with "#" begins a comment up to the end of its line). On success every
    /// field not named in the file has its default. Throws e_any:
    /// "Unable to open the input stream of the trajectory metadata file";
    /// "Error while parsing the trajectory metadata file. " + cause (an unrecognised tag, followed by the
    /// list of accepted tags; a SEPARATOR or COMMENT value that is not one character that cannot be part
    /// of a number; a QUAT_ORDER other than wxyz or xyzw; COLS_QUAT beside COLS_ATT or without QUAT_ORDER);
    /// "Error while parsing the trajectory metadata file" (a value that is not an integer or is out of
    /// the 32-bit range, or a missing value);
    /// "Incomplete metadata folder. All mandatory fields were not found" (the six mandatory tags
    /// NO_HEADER_ROWS, NO_TOTAL_COLS, COL_TIME, COLS_POS, UNITS_TIME, UNITS_POS are not each given exactly
    /// once);
    /// "Invalid column index found at metadata file." (a value, velocity, attitude, quaternion or
    /// standard-deviation column beyond NO_TOTAL_COLS, or the seconds column of TIME_FORMAT week_seconds).
    /// TIME_SCALE UTC with TIME_FORMAT seconds is refused (a count of seconds carries no date to convert). Descriptions name the file and the offending token after the text.
    void parse(const std::string& path);
};
