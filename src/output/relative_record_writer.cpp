/*
 * Writes the relative-error text file: the constructor opens it and writes the column header, each
 * pair() packs one relative_pair into nine doubles in column order and hands them with
 * relative_text to the buffered file, and close() ends it, so calls go construct, pair any number
 * of times, then close.
 */
#include "output/relative_record_writer.h"

#include "output/record_format.h"

namespace {

constexpr const char header[] =
    "#*********************************\n"
    "#**       RELATIVE ERRORS       **\n"
    "#*********************************\n"
    "# One line a pair of epochs i (start) and j (end), in the order the pairs close. KIND: path (LENGTH in m of\n"
    "# reference path) or time (LENGTH in s). The relative pose error E = (Q_i^-1 Q_j)^-1 (P_i^-1 P_j) of the\n"
    "# reference poses Q and the input poses P: |t(E)| (m) and angle(E) (deg), nan without attitudes. The\n"
    "# relative position error r = (p_j - p_i) - (q_j - q_i): North, East, Down (m) at i.\n"
    "\n"
    "#  START(s)  |  END(s)  | KIND | LENGTH | POSE_TRANSLATION(m) | POSE_ROTATION(deg) | R_N(m) | R_E(m) | R_D(m) |\n";

// Both kind labels are seven characters, so appending sizeof path_kind - 1 characters fits either
// and keeps the columns aligned.
constexpr const char path_kind[] = "path   ";
constexpr const char time_kind[] = "time   ";

// record: start time(1) + end time(1) + kind(1: 1 path, 0 time) + length(1) + pose translation, rotation(2)
// + r North, East, Down(3) = 9
void relative_text(const double* r, fmt::memory_buffer& out) {
    record_format::fixed6(out, r[0]);
    record_format::fixed6(out, r[1]);
    const char* kind = r[2] != 0.0 ? path_kind : time_kind;
    out.append(kind, kind + sizeof path_kind - 1);
    record_format::fixed6(out, r[3]);
    // Columns 4 to 7 end in three blanks; the last, written bare, is followed only by the newline.
    for (int k = 4; k < 8; ++k) record_format::fixed12(out, r[k]);
    record_format::fixed12_bare(out, r[8]);
    out.push_back('\n');
}

}  // namespace

relative_record_writer::relative_record_writer(const output_names& names) {
    file_.open(names.relative_errors());
    file_.write(header);
}

void relative_record_writer::pair(const relative_pair& p) {
    // The order must match the indices relative_text reads; by_distance travels as 1.0 or 0.0
    // because the record holds only doubles.
    const double record[9] = {p.start_time_s,       p.end_time_s,          p.by_distance ? 1.0 : 0.0,
                              p.length,             p.pose_translation_m,  p.pose_rotation_deg,
                              p.position_ned_m[0],  p.position_ned_m[1],   p.position_ned_m[2]};
    file_.write_record(record, 9, relative_text);
}

void relative_record_writer::close() { file_.close(); }
