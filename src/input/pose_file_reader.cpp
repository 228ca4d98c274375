/*
 * Shares the reading of one-pose-a-line files among the format readers, which supply comment
 * detection, field counts, a separator and fill. read_epoch skips blank and comment lines, splits
 * the next line into words or separator-delimited fields, and parses each as a finite double into
 * fixed arrays that every line reuses. It then checks the count against the format's bounds and
 * hands the values to fill, which calls back into set_attitude to check the orientation and turn
 * it into heading, pitch and roll in degrees. file_axes_ stays enu until check_metadata sets it.
 * Every failure throws e_any naming line_ and the file.
 */
#include "input/pose_file_reader.h"

#include <fmt/format.h>

#include <Eigen/Geometry>

#include <cmath>

#include "angles.h"
#include "contract.h"
#include "e_any.h"
#include "quaternion_attitude.h"

pose_file_reader::pose_file_reader(const std::string& data_path, const char* reader_name, const char* format_name)
    : data_path_(data_path), reader_name_(reader_name), format_name_(format_name) {}

input_contents pose_file_reader::check_metadata(frame_code frame) {
    if (frame != frame_code::ENU_ENU_HPR && frame != frame_code::NED_NED_HPR)
        throw e_any(fmt::format("A {} file holds positions on local Cartesian axes without a datum: its CS must be "
                                "ENU_ENU_HPR or NED_NED_HPR, not {} ({})",
                                format_name_, code_of(frame), data_path_),
                    reader_name_, "check_metadata");
    // A set_axes call wins; otherwise ENU_ENU_HPR reads enu axes and NED_NED_HPR reads ned axes.
    file_axes_ = axes_.value_or(frame == frame_code::ENU_ENU_HPR ? local_axes::enu : local_axes::ned);
    input_contents carried;
    carried.velocity = false;
    carried.attitude = true;
    // Zero columns: no position standard deviations are read from these files.
    carried.std_position_columns[0] = carried.std_position_columns[1] = carried.std_position_columns[2] = 0;
    carried.std_velocity = false;
    carried.std_attitude = false;
    carried.layout_file = data_path_;
    carried.reader = reader_name_;
    return carried;
}

void pose_file_reader::close() { stream_.close(); }

void pose_file_reader::open() {
    if (!stream_.open(data_path_)) {
        stream_.close();
        throw e_any("Unable to open the input stream of the trajectory data file (" + data_path_ + ": " +
                        stream_.failure() + ")",
                    reader_name_, "open");
    }
    // Counting restarts, so a reopened file numbers its lines from 1 again; open_more runs only
    // once the data file is open.
    line_ = 0;
    open_more();
}

void pose_file_reader::fail(const std::string& what) const {
    throw e_any(fmt::format("Error while reading the {} file: {} at line {} of {}", format_name_, what, line_,
                            data_path_),
                reader_name_, "read_epoch");
}

bool pose_file_reader::read_epoch(tPVA_epoch* out) {
    PS_REQUIRE(out != nullptr);
    std::string_view line;
    // Every physical line is counted, blank and comment ones too, so line_ names the file's own
    // line; is_comment only ever sees a non-empty first word.
    for (;;) {
        if (!stream_.next_line(line)) return false;
        ++line_;
        std::string_view rest = line;
        std::string_view first;
        if (!input_file_buffer::split_token(rest, first)) continue;  // blank
        if (is_comment(first)) continue;
        break;
    }
    int count = 0;
    std::string_view rest = line;
    const char sep = separator();
    while (!rest.empty()) {
        std::string_view field;
        // With a separator, each field between two separators must hold exactly one word once
        // blanks are split off: with ',' the line "1, 2" gives 1 and 2, while "1,,2" fails because
        // field 2 is empty.
        if (sep != '\0') {
            const std::size_t at = rest.find(sep);
            field = rest.substr(0, at);
            rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
            std::string_view token;
            std::string_view inside = field;
            if (!input_file_buffer::split_token(inside, token)) fail(fmt::format("field {} is empty", count + 1));
            std::string_view more;
            if (input_file_buffer::split_token(inside, more))
                fail(fmt::format("field {} holds more than one word (\"{}\")", count + 1, field));
            field = token;
        } else if (!input_file_buffer::split_token(rest, field)) {
            break;
        }
        // Checked before storing, so fields_ and texts_ are never overrun; most_fields defaults to
        // least_fields, so a fixed-width format rejects even one extra field.
        if (count == max_fields || count == most_fields())
            fail(fmt::format("the line has more than the {} fields of the format", most_fields()));
        double value = 0.0;
        // A field that does not parse, or parses to a non-finite value, stops the read with a
        // message naming its 1-based column and the line.
        const input_file_buffer::field_value kind = input_file_buffer::to_finite_double(field, value);
        if (kind != input_file_buffer::field_value::finite)
            throw e_any(input_file_buffer::unrecognised_value_text(field, count + 1, line_, data_path_, kind),
                        reader_name_, "read_epoch");
        // texts_ keeps each field as written, so fill can read a time stamp exactly.
        texts_[count] = field;
        fields_[count++] = value;
    }
    // A line passes only with least_fields to most_fields fields; for TUM that is exactly 8.
    if (count < least_fields())
        fail(fmt::format("the line has {} fields; the format has {}", count, least_fields()));
    fill(fields_, texts_, count, out);
    return true;
}

void pose_file_reader::set_attitude(double w, double x, double y, double z, tPVA_epoch* out) {
    // Eigen takes w first; a norm within the tolerance is accepted and then scaled to 1, so a
    // quaternion of norm 1.004 still gives a unit rotation.
    const Eigen::Quaterniond q(w, x, y, z);
    if (!quaternion_attitude::is_unit(q))
        fail(fmt::format("quaternion norm far from 1 (norm {:.6g} of (w, x, y, z) = ({}, {}, {}, {}))", q.norm(), w,
                         x, y, z));
    set_attitude(q.normalized().toRotationMatrix(), out);
}

void pose_file_reader::set_attitude(const Eigen::Matrix3d& R_file_from_body, tPVA_epoch* out) {
    if (!quaternion_attitude::is_rotation(R_file_from_body))
        fail("the rotation matrix is not a rotation (its columns are not orthonormal to 1 %, or it reflects)");
    // The result is written through a Map on the existing storage, so no matrix is allocated per
    // record.
    Eigen::Map<Eigen::Matrix3d>(R_ned_from_body_.eigen().data()) = ned_frd_from_axes(file_axes_, R_file_from_body);
    geodesy_.Lned_r_Bfrd_to_hpr(R_ned_from_body_, hpr_);
    // hpr_ is read from index 1 here: hpr_(1..3) become att[0..2] once converted to degrees.
    for (int i = 0; i < 3; ++i) out->att[i] = angles::to_degrees(hpr_(i + 1));
}

std::string pose_file_reader::last_record_position() const {
    return "line " + std::to_string(line_) + " of " + data_path_;
}

std::vector<read_file> pose_file_reader::files() const {
    return {{data_path_, stream_.identity_at_open(), stream_.identity_now()}};
}
