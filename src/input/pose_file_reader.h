#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <Eigen/Core>

#include <optional>

#include "geodesy.h"
#include "local_axes.h"
#include "input/input_file_buffer.h"
#include "input/pathscore_epoch_reader.h"
#include "matrix.h"

/// What the readers of the robotics pose files share: a text file of one pose a line (time, position on
/// local Cartesian axes, orientation), read without a metadata file in the frame ENU_ENU_HPR or NED_NED_HPR.
/// The orientation rotates the body's axes into the file's axes (local_axes): forward, left, up into East,
/// North, Up (enu, the axes of ENU_ENU_HPR), forward, right, down into North, East, Down (ned, those of
/// NED_NED_HPR), or camera axes into camera axes (camera); it becomes heading, pitch, roll of the body's
/// forward, right, down axes relative to the North, East, Down those axes map to.
/// A file of this kind carries no velocity and no standard deviation. Nothing is allocated per record.
class pose_file_reader : public pathscore_epoch_reader {
public:
    /// Time, position and attitude; the frame must be ENU_ENU_HPR or NED_NED_HPR, else throws e_any naming
    /// the file.
    input_contents check_metadata(frame_code frame) override;
    void close() override;
    /// Opens the data file; throws e_any "Unable to open the input stream of the trajectory data file".
    void open() override;
    /// Reads the next line that is neither blank nor a comment. False at the end of the file. Throws e_any
    /// naming the line and the file for a line with the wrong number of fields or a field that is not a
    /// finite number, and for an orientation that is not a rotation.
    bool read_epoch(tPVA_epoch* out) override;
    /// "line N of <data path>".
    std::string last_record_position() const override;
    /// The data file.
    std::vector<read_file> files() const override;
    /// The axes the file is written on; without a call, those of the frame given to check_metadata.
    void set_axes(local_axes axes) { axes_ = axes; }

protected:
    /// The most fields a line may have.
    static constexpr int max_fields = 24;

    pose_file_reader(const std::string& data_path, const char* reader_name, const char* format_name);

    /// Whether `line` (not blank) is a comment or a header line.
    virtual bool is_comment(std::string_view line) const = 0;
    /// The separator between fields besides blanks and tabs ('\0': blanks and tabs only).
    virtual char separator() const { return '\0'; }
    /// The count of fields a line must have (at least `least`, at most `most`).
    virtual int least_fields() const = 0;
    virtual int most_fields() const { return least_fields(); }
    /// Fills `out` from the line's fields (`text` the fields as written, for the exact reading of a stamp).
    virtual void fill(const double* fields, const std::string_view* text, int count, tPVA_epoch* out) = 0;
    /// Opens what the format reads besides its data file.
    virtual void open_more() {}

    /// The attitude (heading, pitch, roll in degrees) of a rotation body → file axes; throws e_any for a
    /// matrix that is not a rotation (its columns not orthonormal to 1 %, or a reflection).
    void set_attitude(const Eigen::Matrix3d& R_file_from_body, tPVA_epoch* out);
    /// The same from a quaternion (w, x, y, z) whose norm must be within 1 % of 1.
    void set_attitude(double w, double x, double y, double z, tPVA_epoch* out);
    /// A failure of the line being read, naming it and the file.
    [[noreturn]] void fail(const std::string& what) const;

    std::string data_path_;
    std::int64_t line_ = 0;  // the line of the last record read

private:
    const char* reader_name_;
    const char* format_name_;
    std::optional<local_axes> axes_;
    local_axes file_axes_ = local_axes::enu;  // as set, or those of the frame
    input_file_buffer stream_;
    double fields_[max_fields] = {};
    std::string_view texts_[max_fields];
    geodesy geodesy_;
    matrix_ge R_ned_from_body_{1, 3, 1, 3};
    vector_d hpr_{1, 3};
};
