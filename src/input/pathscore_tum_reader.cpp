/*
 * Maps a TUM line's eight fields to time, position and attitude, passing the quaternion scalar
 * first as f[7], then f[4..6].
 */
#include "input/pathscore_tum_reader.h"

pathscore_tum_reader::pathscore_tum_reader(const std::string& data_path)
    : pose_file_reader(data_path, "pathscore_tum_reader", "TUM") {}

void pathscore_tum_reader::fill(const double* f, const std::string_view* text, int count, tPVA_epoch* out) {
    (void)text;
    (void)count;
    out->time = f[0];
    for (int i = 0; i < 3; ++i) out->pos[i] = f[1 + i];
    set_attitude(f[7], f[4], f[5], f[6], out);
}
