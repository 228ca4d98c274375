#pragma once

#include <string>

#include "input/pose_file_reader.h"

/// Reads an EuRoC MAV ground-truth file (`euroc_csv`): comma-separated, a header line starting with `#`
/// (`#timestamp [ns]`, `p_RS_R_x [m]`, ..., `q_RS_w []`, ...), then one pose a line: the time stamp in
/// integer nanoseconds, the position (m), the quaternion scalar first (w, x, y, z); the velocity and the
/// biases that may follow (17 fields in all) are ignored.
class pathscore_euroc_reader : public pose_file_reader {
public:
    explicit pathscore_euroc_reader(const std::string& data_path);

private:
    bool is_comment(std::string_view first_word) const override { return first_word.front() == '#'; }
    char separator() const override { return ','; }
    int least_fields() const override { return 8; }
    int most_fields() const override { return 17; }
    void fill(const double* fields, const std::string_view* text, int count, tPVA_epoch* out) override;
};
