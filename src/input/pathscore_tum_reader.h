#pragma once

#include <string>

#include "input/pose_file_reader.h"

/// Reads a TUM RGB-D or TUM-VI trajectory file (`tum_file`): one pose a line, `timestamp tx ty tz qx qy qz
/// qw` separated by blanks or tabs, the time in seconds, the position in metres, the quaternion (scalar
/// last) rotating the body into the file's axes; lines starting with `#` are comments.
class pathscore_tum_reader : public pose_file_reader {
public:
    explicit pathscore_tum_reader(const std::string& data_path);

private:
    bool is_comment(std::string_view first_word) const override { return first_word.front() == '#'; }
    int least_fields() const override { return 8; }
    void fill(const double* fields, const std::string_view* text, int count, tPVA_epoch* out) override;
};
