/*
 * Reads a trajectory data file, text with separated fields or binary records of little-endian
 * doubles, laid out by a metadata file, one epoch per call. open parses the metadata, opens the
 * data, skips the header and, for calendar stamps, looks at the first record before building the
 * column map. The map lists each used column once, sorted, with the field it fills, and is shared
 * by the text and binary readers. check_metadata then sets each target's scale and unit limit; it
 * must come after open, because build_column_map rewrites every target with scale 1.0 and no
 * limit. finish_record turns stamps into times and converts units common to both layouts.
 */
#include "input/pathscore_general_reader.h"

#include <fmt/format.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "angles.h"
#include "contract.h"
#include "e_any.h"
#include "monitoring/err_item.h"
#include "options/path_diagnosis.h"
#include "quaternion_attitude.h"
#include "wgs84.h"

namespace {

// A solution-quality flag: an integer from 0 up to the 32-bit range.
bool is_quality_flag(double value) {
    // The upper bound is the largest 32-bit signed integer, so the static_cast to std::int32_t in
    // the readers cannot overflow.
    return value >= 0.0 && value <= 2147483647.0 && value == std::floor(value);
}

constexpr const char* class_name = "pathscore_general_reader";
// A column's limit until check_metadata sets one, so no value is beyond it.
constexpr double no_limit = std::numeric_limits<double>::infinity();

// First two columns present (≥ 1) and the third present (> 0).
bool is_complete(const std::int32_t (&cols)[3]) { return cols[0] >= 1 && cols[1] >= 1 && cols[2] > 0; }

// A binary column is eight bytes of an IEEE double in little-endian order; on a big-endian host
// the bytes are reversed before the copy, on others they are copied as they are.
double little_endian_double(const char* bytes) {
    double value;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    char swapped[8];
    for (int i = 0; i < 8; ++i) swapped[i] = bytes[7 - i];
    std::memcpy(&value, swapped, sizeof value);
#else
    std::memcpy(&value, bytes, sizeof value);
#endif
    return value;
}

}  // namespace

// Any file type other than "text" or "binary" gives layout::unknown, which open and read_epoch
// refuse with an e_any.
pathscore_general_reader::pathscore_general_reader(const std::string& data_path, const std::string& file_type,
                                                   const std::string& metadata_path)
    : data_path_(data_path),
      metadata_path_(metadata_path),
      file_type_(file_type),
      layout_(file_type == "text"     ? layout::text
              : file_type == "binary" ? layout::binary
                                      : layout::unknown) {}

void pathscore_general_reader::open() {
    // The metadata is parsed before the layout is checked, so a metadata fault is reported even
    // for a bad file type.
    parse_metadata(metadata_path_);
    const bool is_text = layout_ == layout::text;
    if (layout_ == layout::unknown) throw e_any("Invalid trajectory file type (\"" + file_type_ + "\")");
    if (!stream_.open(data_path_)) {
        stream_.close();
        const std::string why = path_diagnosis::why_unreadable(data_path_);
        throw e_any("Unable to open the input stream of the trajectory data file (" + data_path_ + " " +
                    (why.empty() ? stream_.failure() : why) + ")");
    }
    // A quaternion is turned to North, East, Down from the file's local axes in
    // quaternion_to_attitude, so it is refused when quaternion_axes_ holds none.
    if (metadata_.has_quaternion() && !quaternion_axes_)
        throw e_any("COLS_QUAT gives the attitude relative to local axes: it needs the frame LPH_ENU_HPR, "
                    "NED_NED_HPR or ENU_ENU_HPR, not ECEF_ECEF_EXP (" + metadata_path_ + ")");
    if (metadata_.time_stamps == trajectory_metadata::time_format::datetime && !is_text)
        throw e_any("TIME_FORMAT datetime needs a text file: a binary record holds numbers only (" + metadata_path_ +
                    ")");
    stamps_.set_utc(metadata_.time_in_utc);
    iso_stamps_ = false;
    lines_consumed_ = 0;
    total_lines_ = 0;
    // Footer rows are found by counting the lines first; without them the data end with the file, and
    // the file is read once.
    if (is_text && metadata_.no_footer_rows > 0) total_lines_ = stream_.count_lines();
    // Counting the lines leaves the stream at the end; skip_header rewinds it before the header
    // rows are passed.
    skip_header();
    // Must run before the final build_column_map: it sets iso_stamps_, which decides whether the
    // column after COL_TIME is mapped as the time of day.
    if (metadata_.has_calendar_stamps()) look_at_first_record();
    build_column_map();
}

// Leaves the stream at the first line after the header, with lines_consumed_ counting every line
// passed, comments included, so line numbers in messages match the file. Binary files have no
// header: only the rewind is done.
void pathscore_general_reader::skip_header() {
    stream_.rewind();
    lines_consumed_ = 0;
    if (layout_ != layout::text) return;
    // A header longer than the file stops at its end: the data are then empty. Comment lines are not
    // header rows (a file may open with comments and then a line of column names).
    std::string_view line;
    // i counts header rows only: with 2 header rows and a comment line between them, three lines
    // are consumed.
    for (std::int32_t i = 0; i < metadata_.no_header_rows && stream_.next_line(line);) {
        ++lines_consumed_;
        if (!input_file_buffer::is_comment_line(line, metadata_.comment)) ++i;
    }
}

// Reads ahead and rewinds through skip_header each time, so the first data line is still the next
// one returned after open.
void pathscore_general_reader::look_at_first_record() {
    if (layout_ == layout::text && metadata_.time_stamps == trajectory_metadata::time_format::datetime) {
        // A date with a "T" holds the time of day too: the column after it is then no part of the stamp.
        std::string_view line;
        std::string_view field;
        // Passes comment and blank lines; the first line with a field decides for the whole file
        // whether the date column holds an ISO stamp.
        while (stream_.next_line(line)) {
            if (input_file_buffer::is_comment_line(line, metadata_.comment)) continue;
            std::int32_t column = 0;
            while (column < metadata_.col_time && input_file_buffer::split_field(line, field, metadata_.separator))
                ++column;
            if (column == 0) continue;  // a blank line
            // True only when the line reached column COL_TIME and that field has a "T", e.g.
            // "2020-01-01T12:00:00" (iso), while "2020-01-01" alone leaves the time of day in the
            // next column.
            iso_stamps_ = column == metadata_.col_time && field.find('T') != std::string_view::npos;
            break;
        }
        skip_header();
    }
    // Both week/seconds and a date without "T" take a second stamp column, COL_TIME + 1, which
    // must fit in the record and be named for no other field; k starts at 1, skipping the time
    // field itself.
    if (metadata_.time_stamps == trajectory_metadata::time_format::week_seconds || !iso_stamps_) {
        if (metadata_.col_time + 1 > metadata_.no_total_cols)
            throw e_any("Invalid column index found at metadata file. (the time of day follows the date of COL_TIME "
                        "in column " + std::to_string(metadata_.col_time + 1) + ", beyond NO_TOTAL_COLS " +
                        std::to_string(metadata_.no_total_cols) + "; " + metadata_path_ + ")");
        for (int k = 1; k < tPVA_epoch::field_count; ++k)
            if (metadata_.column_of_field(k) == metadata_.col_time + 1)
                throw e_any("Invalid column index found at metadata file. (column " +
                            std::to_string(metadata_.col_time + 1) + " holds the second part of the time stamp "
                            "of COL_TIME and is named for another field too; " + metadata_path_ + ")");
    }
    // The first stamp sets the week its file counts from, unless the run chose one already.
    if (!stamps_.week_origin()) {
        // The map is needed for the read; open builds it again afterwards with the final
        // iso_stamps_.
        build_column_map();
        tPVA_epoch first{};
        // Reading the first stamp through the stamp converter is what sets its week origin; the
        // epoch itself is thrown away.
        const bool read = layout_ == layout::text ? read_text_record(&first) : read_binary_record(&first);
        (void)read;  // an empty file has no week: its first stamp, if ever, would set one
        // Rewinds so that the record just read is read again by the first read_epoch.
        skip_header();
    }
}

// Files with stamps in plain seconds carry no week, whatever the converter holds.
std::optional<std::int64_t> pathscore_general_reader::gps_week_origin() const {
    if (!metadata_.has_calendar_stamps()) return std::nullopt;
    return stamps_.week_origin();
}

void pathscore_general_reader::close() { stream_.close(); }

void pathscore_general_reader::map_column(std::int32_t column, int field) {
    // Columns outside 1..NO_TOTAL_COLS, and unset ones, are left out of the map.
    if (column < 1 || column > metadata_.no_total_cols) return;
    // The first field to claim a column keeps it; a later claim is dropped. Fields are claimed in
    // the order of build_column_map, so the quality column loses to a field of the epoch named on
    // the same column.
    const bool taken = std::any_of(mapped_.begin(), mapped_.begin() + mapped_count_,
                                   [column](const column_target& t) { return t.column == column; });
    // Each target starts with scale 1.0 and no limit; check_metadata sets the real ones.
    if (!taken) mapped_[static_cast<std::size_t>(mapped_count_++)] = {column, field, 1.0, no_limit};
}

// With calendar stamps, field 0 (time) maps to the first stamp part rather than to a number, e.g.
// COL_TIME 1 and week_seconds give column 1 the week and column 2 the seconds.
void pathscore_general_reader::build_column_map() {
    mapped_count_ = 0;
    const bool calendar = metadata_.has_calendar_stamps();
    for (int k = 0; k < tPVA_epoch::field_count; ++k)
        map_column(metadata_.column_of_field(k), k == 0 && calendar ? stamp_field : k);
    if (calendar && !iso_stamps_) map_column(metadata_.col_time + 1, stamp_field + 1);
    for (int i = 0; i < 4 && metadata_.has_quaternion(); ++i) map_column(metadata_.cols_quat[i], quaternion_field + i);
    map_column(metadata_.col_quality, quality_field);
    // Sorting by column lets read_text_record match targets in one pass over a line, comparing
    // only the next target with the field count.
    std::sort(mapped_.begin(), mapped_.begin() + mapped_count_,
              [](const column_target& x, const column_target& y) { return x.column < y.column; });
}

// Faults already reported as e_any pass unchanged; any other exception becomes an e_any naming the
// data file.
bool pathscore_general_reader::read_epoch(tPVA_epoch* out) {
    PS_REQUIRE(out != nullptr);
    try {
        if (layout_ == layout::text) return read_text_record(out);
        if (layout_ == layout::binary) return read_binary_record(out);
        throw e_any("Invalid file type found. (\"" + file_type_ + "\")");
    } catch (const e_any&) {
        throw;
    } catch (...) {
        throw e_any("Error while reading trajectory input data (" + data_path_ + ")");
    }
}

// Returns false at the end of data (end of file or footer reached) or when NO_TOTAL_COLS is below
// 1; a bad line throws rather than being skipped.
bool pathscore_general_reader::read_text_record(tPVA_epoch* out) {
    const std::int32_t footer = metadata_.no_footer_rows;
    const std::int32_t columns = metadata_.no_total_cols;
    if (columns < 1) return false;
    std::string_view line;
    std::string_view token;
    for (;;) {
        // Stops when the lines left are all footer: with 100 lines and 2 footer rows, after 98
        // consumed nothing is read.
        if (footer > 0 && total_lines_ - lines_consumed_ <= footer) return false;
        if (!stream_.next_line(line)) return false;
        ++lines_consumed_;  // the line of the file now read, header rows, blank and comment lines counted
        if (input_file_buffer::is_comment_line(line, metadata_.comment)) continue;

        // One pass over the line; a fault is reported once the width is known to be right, so that a
        // line of another width is reported as such and not by a value it shifted.
        std::int64_t fields = 0;
        int next = 0;
        std::int32_t bad_column = 0;  // first mapped field that is not a finite number
        std::string_view bad_token;
        input_file_buffer::field_value bad_kind = input_file_buffer::field_value::finite;
        const column_target* beyond_limit = nullptr;  // first value impossible in its unit
        double beyond_limit_value = 0.0;
        // Splits one field per pass until the line runs out; number fields are parsed during the
        // split, other fields are kept as text.
        for (;;) {
            const column_target* const mapped =
                next < mapped_count_ && mapped_[static_cast<std::size_t>(next)].column == fields + 1
                    ? &mapped_[static_cast<std::size_t>(next)]
                    : nullptr;
            double value = 0.0;
            input_file_buffer::field_value kind = input_file_buffer::field_value::finite;
            // Stamp parts are kept as text, since a date or time is not one number; unmapped
            // columns are only counted.
            const bool number = mapped != nullptr && mapped->field < stamp_field;
            if (number ? !input_file_buffer::split_number_field(line, metadata_.separator, token, value, kind)
                       : !input_file_buffer::split_field(line, token, metadata_.separator))
                break;
            ++fields;
            if (mapped == nullptr) continue;
            ++next;
            const column_target& target = *mapped;
            // A quality flag must parse to an integer 0 or more; otherwise it is reported as
            // malformed, unless an earlier column was bad.
            if (target.field == quality_field) {
                double flag = 0.0;
                if (input_file_buffer::to_finite_double(token, flag) == input_file_buffer::field_value::finite &&
                    is_quality_flag(flag)) {
                    out->quality = static_cast<std::int32_t>(flag);
                } else if (bad_column == 0) {
                    bad_column = target.column;
                    bad_token = token;
                    bad_kind = input_file_buffer::field_value::malformed;
                }
                continue;
            }
            if (target.field >= stamp_field) {
                // Kept as a view of the line, read by finish_record before the next line is read.
                stamp_text_[target.field - stamp_field] = token;
                continue;
            }
            // A non-finite or malformed value is recorded only if it is the first, so the report
            // names the leftmost bad column.
            if (kind != input_file_buffer::field_value::finite) {
                if (bad_column == 0) {
                    bad_column = target.column;
                    bad_token = token;
                    bad_kind = kind;
                }
                continue;
            }
            // The limit is checked on the value as written, before scaling, so a unit mismatch is
            // seen in the file's own unit.
            if (std::fabs(value) > target.limit && beyond_limit == nullptr) {
                beyond_limit = &target;
                beyond_limit_value = value;
            }
            // Quaternion components are collected here and turned into heading, pitch and roll
            // once the line is done.
            if (target.field >= quaternion_field)
                quaternion_[target.field - quaternion_field] = value;
            else
                out->field(target.field) = value * target.scale;
        }
        // A line with no field, e.g. an empty one, is skipped and does not count as a record.
        if (fields == 0) continue;  // a blank line
        // Width is checked first, so a line with a missing field is reported as short, not by the
        // value that moved into the wrong column.
        if (fields != columns)
            throw e_any(fmt::format("line {} has {} fields; the metadata declares {} (NO_TOTAL_COLS) in {}",
                                    lines_consumed_, fields, columns, data_path_));
        if (bad_column != 0)
            throw e_any(input_file_buffer::unrecognised_value_text(bad_token, bad_column, lines_consumed_,
                                                                   data_path_, bad_kind));
        if (beyond_limit != nullptr) throw_beyond_limit(*beyond_limit, beyond_limit_value, "line");
        if (metadata_.has_quaternion()) quaternion_to_attitude(out);
        finish_record(out);
        return true;
    }
}

// The message names column, line or record number, file, the field's declared unit and its limit.
void pathscore_general_reader::throw_beyond_limit(const column_target& target, double value,
                                                  const char* where) const {
    // A file labelled in radians but written in degrees is caught here, not converted.
    throw e_any(
        fmt::format("Error while reading data file. Value impossible in its declared unit ({} in column "
                    "{} of {} {} of {}; {} allows at most {:g} in magnitude)",
                    value, target.column, where, lines_consumed_, data_path_,
                    metadata_.unit_of_field(target.field), target.limit));
}

// Writes out->att as heading, pitch, roll in degrees from the quaternion components read for this
// record.
void pathscore_general_reader::quaternion_to_attitude(tPVA_epoch* out) {
    const double* q = quaternion_;
    // QUAT_ORDER picks the scalar's position: first gives (w, x, y, z) from columns 0..3,
    // otherwise the scalar is the last column and x, y, z the first three.
    const double w = metadata_.quat_scalar_first ? q[0] : q[3];
    const double x = metadata_.quat_scalar_first ? q[1] : q[0];
    const double y = metadata_.quat_scalar_first ? q[2] : q[1];
    const double z = metadata_.quat_scalar_first ? q[3] : q[2];
    const Eigen::Quaterniond rotation(w, x, y, z);
    // A quaternion far from unit norm is refused rather than silently normalised; one close to it
    // is normalised below.
    if (!quaternion_attitude::is_unit(rotation))
        throw e_any(fmt::format("Error while reading data file. Quaternion norm far from 1 (norm {:.6g} of "
                                "(w, x, y, z) = ({}, {}, {}, {}) at {}; check COLS_QUAT and QUAT_ORDER)",
                                rotation.norm(), w, x, y, z, last_record_position()));
    // Turns the body attitude given on the file's local axes into a body-to-North-East-Down
    // rotation.
    const Eigen::Matrix3d R = ned_frd_from_axes(quaternion_axes_.value_or(local_axes::ned), rotation.normalized().toRotationMatrix());
    // Copies the Eigen result into the work matrix through its storage, which is read below as
    // R_ned_from_body_.
    Eigen::Map<Eigen::Matrix3d>(R_ned_from_body_.eigen().data()) = R;
    geodesy_.Lned_r_Bfrd_to_hpr(R_ned_from_body_, hpr_);
    // hpr_ is 1-based and in radians; att is 0-based and in degrees.
    for (int i = 0; i < 3; ++i) out->att[i] = angles::to_degrees(hpr_(i + 1));
}

// Each record is NO_TOTAL_COLS doubles with no header, footer or separator; only mapped columns
// are read.
bool pathscore_general_reader::read_binary_record(tPVA_epoch* out) {
    const std::int32_t columns = metadata_.no_total_cols;
    if (columns < 1) return false;
    // A null block ends the data, including a trailing part shorter than one record.
    const char* record = stream_.next_block(static_cast<std::size_t>(columns) * 8u);
    if (record == nullptr) return false;
    ++lines_consumed_;  // the record now read
    for (int i = 0; i < mapped_count_; ++i) {
        const column_target& target = mapped_[static_cast<std::size_t>(i)];
        // Column c starts at byte (c − 1)·8, e.g. column 3 at byte 16.
        const double value = little_endian_double(record + static_cast<std::size_t>(target.column - 1) * 8u);
        // Unlike text, there is no width to check first, so a non-finite value is reported at
        // once.
        if (!std::isfinite(value))
            throw e_any(
                fmt::format("Error while reading data file. Value is not a finite number ({} in column {} of "
                            "record {} of {})",
                            value, target.column, lines_consumed_, data_path_));
        // Quality and stamp columns are also limit-checked, but their limit stays infinite because
        // check_metadata skips them.
        if (std::fabs(value) > target.limit) throw_beyond_limit(target, value, "record");
        if (target.field == quality_field) {
            if (!is_quality_flag(value))
                throw e_any(fmt::format("Error while reading data file. A quality flag is an integer 0 or more ({} in "
                                        "column {} of record {} of {})",
                                        value, target.column, lines_consumed_, data_path_));
            out->quality = static_cast<std::int32_t>(value);
        } else if (target.field >= stamp_field)
            stamp_value_[target.field - stamp_field] = value;
        else if (target.field >= quaternion_field)
            quaternion_[target.field - quaternion_field] = value;
        else
            out->field(target.field) = value * target.scale;
    }
    if (metadata_.has_quaternion()) quaternion_to_attitude(out);
    finish_record(out);
    return true;
}

// Runs on every record, text or binary, after its fields are stored.
void pathscore_general_reader::finish_record(tPVA_epoch* out) {
    using format = trajectory_metadata::time_format;
    // Plain-second stamps are already in out->time; the other formats fill it here from the stamp
    // parts.
    if (metadata_.time_stamps != format::seconds) {
        bool is_stamp = false;
        // A binary file always has week/seconds stamps here, since open refuses datetime for
        // binary files.
        if (layout_ == layout::binary) {
            is_stamp = stamps_.from_week_seconds(stamp_value_[0], stamp_value_[1], out->time);
        } else if (metadata_.time_stamps == format::datetime) {
            is_stamp = iso_stamps_ ? stamps_.from_iso(stamp_text_[0], out->time)
                                   : stamps_.from_date_time(stamp_text_[0], stamp_text_[1], out->time);
        } else {
            // Week and seconds are parsed here, not while splitting, so an unreadable stamp gets
            // the time-stamp message below.
            double week = 0.0;
            double seconds = 0.0;
            is_stamp = input_file_buffer::to_double(stamp_text_[0], week) &&
                       input_file_buffer::to_double(stamp_text_[1], seconds) &&
                       stamps_.from_week_seconds(week, seconds, out->time);
        }
        if (!is_stamp) {
            const std::string stamp =
                layout_ == layout::binary ? fmt::format("{} {}", stamp_value_[0], stamp_value_[1])
                : iso_stamps_             ? err_item::quoted_value(stamp_text_[0])
                                          : err_item::quoted_value(stamp_text_[0]) + " " +
                                    err_item::quoted_value(stamp_text_[1]);
            throw e_any(fmt::format(
                "Error while reading data file. Unrecognised value found (time stamp \"{}\" in column {} of {}; "
                "TIME_FORMAT {} takes {})",
                stamp, metadata_.col_time, last_record_position(),
                metadata_.time_stamps == format::datetime ? "datetime" : "week_seconds",
                metadata_.time_stamps == format::datetime
                    ? "a date YYYY/MM/DD or YYYY-MM-DD and a time hh:mm:ss.sss, or YYYY-MM-DDThh:mm:ss.sss"
                    : "a whole GPS week and seconds of the week from 0 to 604800"));
        }
    }
    // Set by check_metadata only for LPH_ENU_HPR input whose position deviations are in metres;
    // only North and East are converted, the height deviation stays in metres.
    if (std_pos_to_degrees_) {
        // North and East metres into degrees of latitude and longitude at the epoch's latitude and height.
        const wgs84::metres_per_degree metres = wgs84::metres_per_degree_at(out->pos[0], out->pos[2]);
        out->std_pos[0] /= metres.latitude;
        out->std_pos[1] /= metres.longitude;
    }
    // Converts the velocity, its deviations and its correlations; the position is not touched.
    if (metadata_.vel_ned) {
        // North, East, Down into East, North, Up; the correlations (N,E), (N,D), (E,D) become (E,N), (E,U),
        // (N,U), a sign turning with Down.
        std::swap(out->vel[0], out->vel[1]);
        out->vel[2] = -out->vel[2];
        std::swap(out->std_vel[0], out->std_vel[1]);
        // Index 0, (N,E), keeps its value as (E,N); indices 1 and 2 swap and change sign: new
        // (E,U) is −old (E,D) and new (N,U) is −old (N,D).
        const double north_down = out->cor_vel[1];
        out->cor_vel[1] = -out->cor_vel[2];
        out->cor_vel[2] = -north_down;
    }
}

std::string pathscore_general_reader::last_record_position() const {
    return (layout_ == layout::text ? "line " : "record ") + std::to_string(lines_consumed_) + " of " + data_path_;
}

// The data file with its identity when opened and now; the metadata file with its recorded source
// twice.
std::vector<read_file> pathscore_general_reader::files() const {
    return {{data_path_, stream_.identity_at_open(), stream_.identity_now()},
            {metadata_path_, metadata_.source, metadata_.source}};
}

// Checks the time and three position columns first, then sets each mapped field's unit scale and
// limit for the given frame.
input_contents pathscore_general_reader::check_metadata(frame_code frame) {
    const trajectory_metadata& m = metadata_;
    const auto in_record = [&m](std::int32_t column) { return column >= 1 && column <= m.no_total_cols; };
    if (!in_record(m.col_time) || !in_record(m.cols_pos[0]) || !in_record(m.cols_pos[1]) ||
        !in_record(m.cols_pos[2]))
        throw e_any(
            "Time or position metadata indexes are not valid. Check the metadata file. (" + metadata_path_ + ")",
            class_name, "check_metadata");

    const trajectory_metadata::field_units units = m.units_for_frame(frame, metadata_path_);
    // Decides whether finish_record turns North and East position deviations from metres into
    // degrees.
    std_pos_to_degrees_ = m.std_pos_in_metres && frame == frame_code::LPH_ENU_HPR;
    // Updates the targets built by open; a later open resets them to scale 1.0 and no limit.
    for (int i = 0; i < mapped_count_; ++i) {
        column_target& target = mapped_[static_cast<std::size_t>(i)];
        if (target.field >= quaternion_field) continue;  // a quaternion or a stamp part has no unit
        target.scale = units.scale[target.field];
        target.limit = units.limit[target.field];
    }
    return contents_of(m, metadata_path_);
}

// Reports which optional fields the file carries, judged from the metadata's columns alone.
input_contents pathscore_general_reader::contents_of(const trajectory_metadata& m, const std::string& metadata_path) {
    input_contents carried;
    // All three velocity columns must be given; deviation columns of velocity and attitude follow
    // the same rule.
    carried.velocity = is_complete(m.cols_vel);
    // Heading and pitch columns suffice for attitude, roll being optional, and a quaternion gives
    // all three.
    carried.attitude = (m.cols_att[0] > 0 && m.cols_att[1] > 0) || m.has_quaternion();
    for (int i = 0; i < 3; ++i) carried.std_position_columns[i] = m.cols_std_pos[i];
    carried.std_velocity = is_complete(m.cols_std_vel);
    carried.std_attitude = is_complete(m.cols_std_att);
    carried.quality = m.col_quality >= 1;
    carried.quality_names = m.quality_names;
    carried.layout_file = metadata_path;
    carried.reader = class_name;
    return carried;
}
