/*
 * Reads trajectory epochs from a text or binary data file whose layout is described by a metadata
 * file, and checks that metadata against the analyses the options ask for. open must come first:
 * it parses the metadata, opens the stream, builds a column map sorted by column and, for text,
 * counts the lines and skips the header rows. Each read_epoch then fills one epoch from the mapped
 * columns, turning quaternion columns into heading, pitch and roll in degrees. lines_consumed_ is
 * shared by the footer test, the error messages and last_record_position. check_metadata switches
 * off, with "WARN" items, the analyses whose columns are absent.
 */
#include "pathscore_general_reader.h"

#include <fmt/format.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "contract.h"
#include "e_any.h"
#include "err_item.h"
#include "err_report.h"
#include "path_diagnosis.h"
#include "pathscore_options.h"

namespace {

constexpr const char* class_name = "pathscore_general_reader";

// First two columns present (≥ 1) and the third present (> 0).
bool is_complete(const std::int32_t (&cols)[3]) { return cols[0] >= 1 && cols[1] >= 1 && cols[2] > 0; }

// A null report drops the warning silently, and every warning names check_metadata as its source.
void warn(err_report* report, const std::string& message) {
    if (report == nullptr) return;
    err_item item(e_any(message, class_name, "check_metadata"));
    item.set_status("WARN");
    report->add_err_item(item);
}

// Binary values are 8-byte little-endian doubles; big-endian hosts reverse the bytes first, and
// memcpy lets the source pointer sit at any alignment.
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

// Only stores the paths; nothing is read or opened until open.
pathscore_general_reader::pathscore_general_reader(const std::string& data_path, const std::string& file_type,
                                                   const std::string& metadata_path)
    : data_path_(data_path), metadata_path_(metadata_path), file_type_(file_type) {}

// The metadata is parsed before anything else because the file type checks, the column map and the
// separator all depend on it.
void pathscore_general_reader::open() {
    parse_metadata(metadata_path_);
    const bool is_text = file_type_ == "text";
    if (!is_text && file_type_ != "binary") throw e_any("Invalid trajectory file type (\"" + file_type_ + "\")");
    if (!stream_.open(data_path_)) {
        stream_.close();
        throw e_any("Unable to open the input stream of the trajectory data file (" + data_path_ + " " +
                    path_diagnosis::why_unreadable(data_path_) + ")");
    }
    // quaternion_to_attitude yields a rotation from body axes to local NED, so a quaternion in a
    // frame without local axes is refused here rather than at the first record.
    if (metadata_.has_quaternion() && quaternion_axes_ == quaternion_axes::none)
        throw e_any("COLS_QUAT gives the attitude relative to local axes: it needs the frame LPH_ENU_HPR, "
                    "NED_NED_HPR or ENU_ENU_HPR, not ECEF_ECEF_EXP (" + metadata_path_ + ")");
    build_column_map();
    // Reset so that a second open starts counting from the top of the file.
    lines_consumed_ = 0;
    total_lines_ = 0;
    if (is_text) {
        stream_.set_separator(metadata_.separator);
        stream_.set_comment(metadata_.comment);
        // The count feeds the footer test in read_text_record, and the rewind is needed because
        // counting has moved the stream to its end.
        total_lines_ = stream_.count_lines();
        stream_.rewind();
        // A header longer than the file stops at its end: the data are then empty. Comment lines are not
        // header rows.
        for (std::int32_t i = 0; i < metadata_.no_header_rows; ++i) {
            // Comment lines are added to lines_consumed_ so that later messages give true file
            // line numbers.
            lines_consumed_ += stream_.skip_comment_lines();
            if (!stream_.skip_line()) break;
            ++lines_consumed_;
        }
    }
}

void pathscore_general_reader::close() { stream_.close(); }

// Fields whose column is 0 or beyond no_total_cols are left out; when two fields name one column,
// the first keeps it. Sorting lets the text reader match columns with a single forward cursor:
// fields at columns 4, 1, 2 become 1, 2, 4.
void pathscore_general_reader::build_column_map() {
    mapped_count_ = 0;
    for (int k = 0; k < tPVA_epoch::field_count; ++k) {
        const std::int32_t column = metadata_.column_of_field(k);
        if (column < 1 || column > metadata_.no_total_cols) continue;
        const bool taken = std::any_of(mapped_.begin(), mapped_.begin() + mapped_count_,
                                       [column](const column_target& t) { return t.column == column; });
        if (!taken) mapped_[static_cast<std::size_t>(mapped_count_++)] = {column, k};
    }
    // Quaternion components map to the four fields after quaternion_field, in metadata order.
    for (int i = 0; i < 4 && metadata_.has_quaternion(); ++i) {
        const std::int32_t column = metadata_.cols_quat[i];
        if (column < 1 || column > metadata_.no_total_cols) continue;
        const bool taken = std::any_of(mapped_.begin(), mapped_.begin() + mapped_count_,
                                       [column](const column_target& t) { return t.column == column; });
        if (!taken) mapped_[static_cast<std::size_t>(mapped_count_++)] = {column, quaternion_field + i};
    }
    std::sort(mapped_.begin(), mapped_.begin() + mapped_count_,
              [](const column_target& x, const column_target& y) { return x.column < y.column; });
}

// Returns false at the end of the data. e_any passes through unchanged; any other exception
// becomes an e_any naming the data file, and its original type is lost.
bool pathscore_general_reader::read_epoch(tPVA_epoch* out) {
    PS_REQUIRE(out != nullptr, "out != NULL", class_name);
    try {
        if (file_type_ == "text") return read_text_record(out);
        if (file_type_ == "binary") return read_binary_record(out);
        throw e_any("Invalid file type found. (\"" + file_type_ + "\")");
    } catch (const e_any&) {
        throw;
    } catch (...) {
        throw e_any("Error while reading trajectory input data (" + data_path_ + ")");
    }
}

bool pathscore_general_reader::read_text_record(tPVA_epoch* out) {
    const std::int32_t footer = metadata_.no_footer_rows;
    // -1 turns the footer test off. With 100 lines, 97 consumed and a footer of 3, 3 <= 3 returns
    // false, so the last 3 lines are never parsed.
    if (footer != -1 && total_lines_ - lines_consumed_ <= footer) return false;

    const std::int32_t columns = metadata_.no_total_cols;
    if (columns < 1) return false;
    int next = 0;
    std::string_view token;
    // Every token is read, and unmapped ones are dropped. A line that runs out of tokens ends the
    // data without an error.
    for (std::int32_t c = 1; c <= columns; ++c) {
        if (!stream_.next_token(token)) return false;
        if (next < mapped_count_ && mapped_[static_cast<std::size_t>(next)].column == c) {
            const column_target& target = mapped_[static_cast<std::size_t>(next++)];
            double value = 0.0;
            const bool is_number = input_file_buffer::to_double(token, value);
            // "nan" and "inf" are refused with the malformed texts: they would poison every statistic.
            if (!is_number || !std::isfinite(value))
                throw e_any("Error while reading data file. Unrecognised value found (\"" + std::string(token) +
                            "\" in column " + std::to_string(c) + " of line " +
                            std::to_string(lines_consumed_ + stream_.pending_comment_lines() + 1) + " of " + data_path_ +
                            (is_number ? "; not a finite number)" : ")"));
            store(out, target.field, value);
        }
    }
    // Comment lines read inside this record are counted with it, keeping the line numbers of later
    // messages right.
    lines_consumed_ += 1 + stream_.take_comment_lines();
    // Runs only after the whole record, since it needs all four components.
    if (metadata_.has_quaternion()) quaternion_to_attitude(out);
    return true;
}

// QUAT_ORDER picks scalar first or last. A norm of 0.995 is accepted and normalized; 1.02 is
// refused, and so is a NaN norm, because the comparison is then false.
void pathscore_general_reader::quaternion_to_attitude(tPVA_epoch* out) {
    const double* q = quaternion_;
    const double w = metadata_.quat_scalar_first ? q[0] : q[3];
    const double x = metadata_.quat_scalar_first ? q[1] : q[0];
    const double y = metadata_.quat_scalar_first ? q[2] : q[1];
    const double z = metadata_.quat_scalar_first ? q[3] : q[2];
    const Eigen::Quaterniond rotation(w, x, y, z);
    const double norm = rotation.norm();
    // A norm far from 1 is a wrong column or order, not rounding: normalizing it would hide the mistake.
    if (!(std::abs(norm - 1.0) <= 0.01))
        throw e_any(fmt::format("Error while reading data file. Quaternion norm far from 1 (norm {:.6g} of "
                                "(w, x, y, z) = ({}, {}, {}, {}) at {}; check COLS_QUAT and QUAT_ORDER)",
                                norm, w, x, y, z, last_record_position()));
    Eigen::Matrix3d R = rotation.normalized().toRotationMatrix();
    // An ENU/FLU quaternion is turned into NED/FRD: the permutation on the left changes the
    // reference axes, and diag(1, -1, -1) on the right changes the body axes. Every other axes
    // setting uses R unchanged.
    if (quaternion_axes_ == quaternion_axes::enu_flu) {
        // NED from ENU swaps the first two axes and turns the third; FLU from FRD turns the last two.
        Eigen::Matrix3d ned_from_enu;
        ned_from_enu << 0, 1, 0, 1, 0, 0, 0, 0, -1;
        R = ned_from_enu * R * Eigen::Vector3d(1, -1, -1).asDiagonal();
    }
    // hpr_ is indexed from 1, and its three angles are stored in att[0..2] as degrees.
    Eigen::Map<Eigen::Matrix3d>(R_ned_from_body_.eigen().data()) = R;
    geodesist_.Lned_r_Bfrd_to_hpr(R_ned_from_body_, hpr_);
    constexpr double deg_per_rad = 180.0 / 3.14159265358979323846;
    for (int i = 0; i < 3; ++i) out->att[i] = hpr_(i + 1) * deg_per_rad;
}

// Each record is no_total_cols doubles; a null block ends the data. Binary files have no header or
// footer rows.
bool pathscore_general_reader::read_binary_record(tPVA_epoch* out) {
    const std::int32_t columns = metadata_.no_total_cols;
    if (columns < 1) return false;
    const char* record = stream_.next_block(static_cast<std::size_t>(columns) * 8u);
    if (record == nullptr) return false;
    for (int i = 0; i < mapped_count_; ++i) {
        const column_target& target = mapped_[static_cast<std::size_t>(i)];
        // Only mapped columns are decoded; the others are skipped by offset.
        const double value = little_endian_double(record + static_cast<std::size_t>(target.column - 1) * 8u);
        if (!std::isfinite(value))
            throw e_any(
                fmt::format("Error while reading data file. Value is not a finite number ({} in column {} of "
                            "record {} of {})",
                            value, target.column, lines_consumed_ + 1, data_path_));
        store(out, target.field, value);
    }
    // Counts records, so messages name the record just read, numbered from 1.
    ++lines_consumed_;
    if (metadata_.has_quaternion()) quaternion_to_attitude(out);
    return true;
}

// Called after the counter has moved past the current record, so it names that record; for text it
// is the file line number, since headers and comments are counted too.
std::string pathscore_general_reader::last_record_position() const {
    return (file_type_ == "text" ? "line " : "record ") + std::to_string(lines_consumed_) + " of " + data_path_;
}

// Time and all three position columns must lie within the record, or it throws. It returns true
// whenever it does not throw.
bool pathscore_general_reader::check_metadata(pathscore_options* options, err_report* report, bool is_reference) {
    if (options == nullptr) throw e_any("Options container not initialized yet.", class_name, "check_metadata");

    const trajectory_metadata& m = metadata_;
    const auto in_record = [&m](std::int32_t column) { return column >= 1 && column <= m.no_total_cols; };
    if (!in_record(m.col_time) || !in_record(m.cols_pos[0]) || !in_record(m.cols_pos[1]) ||
        !in_record(m.cols_pos[2]))
        throw e_any(
            "Time or position metadata indexes are not valid. Check the metadata file. (" + metadata_path_ + ")",
            class_name, "check_metadata");

    // Attitude needs only the first two angle columns (a positive index is enough) or a
    // quaternion; velocity needs all three columns.
    const bool has_attitude = (m.cols_att[0] > 0 && m.cols_att[1] > 0) || m.has_quaternion();
    const bool has_velocity = is_complete(m.cols_vel);

    // For the reference, only the comparison flags and its boresight are touched, and it returns
    // before the standard-deviation checks.
    if (is_reference) {
        if ((options->ext_attitude_stat_ON_ || options->ext_attitude_plotting_ON_) && !has_attitude) {
            warn(report,
                 "Comparision with reference attitude set ON, but there is a missing or incorrect attitude value "
                 "in "
                 "the metadata file.");
            options->ext_attitude_stat_ON_ = false;
            options->ext_attitude_plotting_ON_ = false;
            // The boresight is zeroed together with the flags that are switched off.
            for (double& angle : options->ref_sol_boresight_) angle = 0.0;
        }
        if ((options->ext_velocity_stat_ON_ || options->ext_velocity_plotting_ON_) && !has_velocity) {
            warn(report,
                 "Comparision with reference velocity set ON, but there is a missing or incorrect velocity value "
                 "in "
                 "the metadata file.");
            options->ext_velocity_stat_ON_ = false;
            options->ext_velocity_plotting_ON_ = false;
        }
        return true;
    }

    if ((options->attitude_stat_ON_ || options->attitude_plotting_ON_) && !has_attitude) {
        warn(report,
             "Attitude analysis set ON, but there is a missing or incorrect attitude value in the metadata file.");
        options->attitude_stat_ON_ = false;
        options->attitude_plotting_ON_ = false;
        for (double& angle : options->trajectory_boresight_) angle = 0.0;
    }
    if ((options->velocity_stat_ON_ || options->velocity_plotting_ON_) && !has_velocity) {
        warn(report,
             "Velocity analysis set ON, but there is a missing or incorrect velocity value in the metadata file.");
        options->velocity_stat_ON_ = false;
        options->velocity_plotting_ON_ = false;
    }

    const bool std_pos = is_complete(m.cols_std_pos);
    const bool std_vel = is_complete(m.cols_std_vel);
    const bool std_att = is_complete(m.cols_std_att);
    // The availability flags are cleared without a warning; "WARN" is added only when Cxx analysis
    // is on and all three groups are missing, so a single complete group keeps it on.
    if (!std_pos) options->position_available_ = false;
    if (!std_vel) options->velocity_available_ = false;
    if (!std_att) options->attitude_available_ = false;

    if (options->Cxx_analysis_ON_ && !std_pos && !std_vel && !std_att) {
        warn(report,
             "Standard deviations analysis requested, but no standard deviation metadata values were provided.");
        options->Cxx_analysis_ON_ = false;
    }
    return true;
}
