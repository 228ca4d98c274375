#pragma once

#include <string>

#include "input/input_file_buffer.h"
#include "input/pose_file_reader.h"

/// Reads a KITTI odometry poses file (`kitti_poses`): one pose a line, 12 numbers separated by blanks, the
/// 3×4 matrix [R | t] row by row (R rotating the body into the file's axes, t in metres). The times come
/// from a times file (`times_file`: KITTI's times.txt, one time in seconds a line, the n-th for the n-th
/// pose; blank lines skipped), else from the line index: index / `nominal_freq` when a rate is given,
/// else the index itself (s).
class pathscore_kitti_reader : public pose_file_reader {
public:
    /// `times_path` empty: no times file; `nominal_freq` 0 or less: no rate.
    pathscore_kitti_reader(const std::string& data_path, const std::string& times_path, double nominal_freq);

private:
    bool is_comment(std::string_view first_word) const override { (void)first_word; return false; }
    int least_fields() const override { return 12; }
    void fill(const double* fields, const std::string_view* text, int count, tPVA_epoch* out) override;
    void open_more() override;
    /// The poses file and the times file, when there is one.
    std::vector<read_file> files() const override;

    std::string times_path_;
    double nominal_freq_;
    input_file_buffer times_;
    std::int64_t index_ = 0;  // poses read
};
