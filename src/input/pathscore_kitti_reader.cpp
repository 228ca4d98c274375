/*
 * Fills epochs from the lines of a KITTI poses file for pose_file_reader, which splits each line
 * and hands its numbers to fill. open_more restarts the pose count and opens the times file, if
 * there is one, each time the file is opened. Times and poses are paired by order alone: the n-th
 * time of the times file goes with the n-th pose.
 */
#include "input/pathscore_kitti_reader.h"

#include <fmt/format.h>

#include "e_any.h"

pathscore_kitti_reader::pathscore_kitti_reader(const std::string& data_path, const std::string& times_path,
                                               double nominal_freq)
    : pose_file_reader(data_path, "pathscore_kitti_reader", "KITTI poses"),
      times_path_(times_path),
      nominal_freq_(nominal_freq) {}

void pathscore_kitti_reader::open_more() {
    index_ = 0;
    if (times_path_.empty()) return;
    if (!times_.open(times_path_)) {
        times_.close();
        throw e_any("Unable to open the times file of the KITTI poses (" + times_path_ + ": " + times_.failure() + ")",
                    "pathscore_kitti_reader", "open");
    }
}

void pathscore_kitti_reader::fill(const double* f, const std::string_view* text, int count, tPVA_epoch* out) {
    (void)text;
    (void)count;
    if (times_path_.empty()) {
        // Example: with nominal_freq 10 Hz, the 26th pose (index_ 25) gets 2.5 s; with no rate it
        // gets 25 s.
        out->time = nominal_freq_ > 0.0 ? static_cast<double>(index_) / nominal_freq_ : static_cast<double>(index_);
    } else {
        std::string_view token;
        // A times file shorter than the poses fails at the first pose left without a time; extra
        // times at its end are not read here.
        if (!times_.next_token(token))
            fail(fmt::format("pose {} has no time: the times file {} ends at its {} times", index_ + 1, times_path_,
                             index_));
        double time = 0.0;
        const input_file_buffer::field_value kind = input_file_buffer::to_finite_double(token, time);
        if (kind != input_file_buffer::field_value::finite)
            throw e_any(input_file_buffer::unrecognised_value_text(token, 1, times_.token_line(), times_path_, kind),
                        "pathscore_kitti_reader", "read_epoch");
        out->time = time;
    }
    ++index_;
    Eigen::Matrix3d R;
    // The 12 numbers are [R | t] row by row: fields 3, 7 and 11 hold t, and the other nine hold R.
    R << f[0], f[1], f[2], f[4], f[5], f[6], f[8], f[9], f[10];
    out->pos[0] = f[3];
    out->pos[1] = f[7];
    out->pos[2] = f[11];
    set_attitude(R, out);
}

std::vector<read_file> pathscore_kitti_reader::files() const {
    std::vector<read_file> read = pose_file_reader::files();
    if (!times_path_.empty()) read.push_back({times_path_, times_.identity_at_open(), times_.identity_now()});
    return read;
}
