/*
 * Turns analysed and compared epochs into fixed-layout records in up to five files, which
 * initialize picks and opens from the run plan and options. initialize must run first: it sets the
 * enabled flag of each record_file and opens its file, and each write method drops its record
 * unless the file is both enabled and open. Per epoch the processor calls trajectory_epoch and
 * compared. These build a double array in file order and either pass it to a text formatter below
 * through write_record or, for speed and differences in binary output, write its bytes as they
 * are. close ends the run for all five files.
 */
#include "output/pathscore_record_file_writer.h"

#include <cmath>

#include "close_every.h"
#include "e_any.h"
#include "plan/run_plan.h"
#include "output/record_file_headers.h"
#include "output/record_format.h"

// The binary branches copy each record array's bytes straight from memory, so the files are
// little-endian only on a little-endian host; any other byte order stops the build.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "binary record files hold little-endian doubles written from memory as they are");

namespace {

constexpr const char* class_name = "pathscore_record_file_writer";

}  // namespace

void pathscore_record_file_writer::initialize(const run_plan& plan) {
    const pathscore_options& options = plan.options();
    output_type_ = options.get_output_type();
    format_ = options.get_output_format();
    const output_names& names = plan.names();
    const frame_code frame = plan.output_frame();
    // Headers are written only for PS_text_file, while any_file lets every format except unknown
    // open files, so other known formats open the speed and differences files with no header.
    const bool text = format_ == output_format::PS_text_file;
    const bool any_file = format_ != output_format::unknown;

    // The flag follows the option even when no file is opened, so is_speed_enabled reports the
    // request; write_speed still drops records while the file is closed.
    speed_.enabled = options.velocity_speed_ON_;
    if (speed_.enabled && any_file) {
        open_file(speed_, names.speed(), text ? record_file_headers::speed : nullptr);
    }

    // Without a reference comparison only the speed file can exist: the differences, normalized
    // and integrity files stay disabled and closed.
    if (!plan.comparing()) return;

    header_line_ = record_file_headers::differences_columns(frame);
    if (any_file) {
        if (text) {
            const std::string header = std::string(record_file_headers::differences_banner) + header_line_ + "\n";
            open_file(differences_, names.differences(), header.c_str());
        } else {
            open_file(differences_, names.differences(), nullptr);
        }
    }

    // The normalized files get their text headers in every format, since their records are always
    // text; each frame check runs before its file is opened.
    if (options.normalized_differences_G_ON_) {
        if (frame != frame_code::NED_NED_HPR) {
            throw e_any("Normalized differences are not allowed if the output CS is not NED_NED_HPR.", class_name,
                        "initialize");
        }
        if (any_file) open_file(normalized_G_, names.normalized_G(), record_file_headers::normalized_G);
        normalized_G_.enabled = true;
    }
    if (options.normalized_differences_H_ON_) {
        if (frame != frame_code::NED_NED_HPR) {
            throw e_any("Normalized differences are not allowed if the output CS is not NED_NED_HPR.", class_name,
                        "initialize");
        }
        if (any_file) open_file(normalized_H_, names.normalized_H(), record_file_headers::normalized_H);
        normalized_H_.enabled = true;
    }

    // Differences are enabled on both ways out; the integrity file is required by either the
    // availability test or Stanford plotting, and both need the NED_NED_HPR frame.
    if (!options.availability_test_ON_ && !options.stanford_plotting_ON_) {
        differences_.enabled = true;
        return;
    }
    if (frame != frame_code::NED_NED_HPR) {
        throw e_any("Integrity test is not allowed if the output CS is not NED_NED_HPR.", class_name, "initialize");
    }
    if (any_file) open_file(integrity_, names.integrity(), record_file_headers::integrity);
    integrity_.enabled = true;
    differences_.enabled = true;
}

void pathscore_record_file_writer::open_file(record_file& target, const std::string& path, const char* header) {
    target.file.open(path);
    // The header goes in as given, with no newline added; a null header leaves the file empty
    // until its first record.
    if (header != nullptr) target.file.write(std::string_view(header));
}

namespace {

// Text of the records, each a line; the values arrive as the record's doubles, in file order.

void speed_text(const double* r, fmt::memory_buffer& out) {
    // speed file: time(1) + speed(1), no trailing blanks
    record_format::speed_record(out, r[0], r[1]);
    out.push_back('\n');
}

void differences_text(const double* r, fmt::memory_buffer& out) {
    // differences file: time(1) + pos(3) + vel(3) + att(3) + DIST_POS, DIST_VEL, DIST_ATT(3) = 13
    record_format::fixed6(out, r[0]);
    // Time with 6 decimals, then indices 1-12 with 12 decimals: 13 values, matching the array
    // built by write_differences.
    for (int k = 1; k <= 12; ++k) record_format::fixed12(out, r[k]);
    out.push_back('\n');
}

void normalized_text(const double* r, fmt::memory_buffer& out) {
    // normalized file: time(1) + normalized difference vector(3) + normalized distance(1) = 5
    record_format::fixed6(out, r[0]);
    for (int k = 1; k <= 4; ++k) record_format::fixed12(out, r[k]);
    out.push_back('\n');
}

void integrity_text(const double* r, fmt::memory_buffer& out) {
    // integrity file: time(1) + eigenvalues 3D, 2D, 1D(3) + N, E, D error estimates(3)
    //                 + N, E, D reference differences(3) = 10
    record_format::fixed6(out, r[0]);
    for (int k = 1; k <= 9; ++k) record_format::fixed12(out, r[k]);
    out.push_back('\n');
}

}  // namespace

void pathscore_record_file_writer::write_speed(double time, double speed) {
    // Both checks matter: the flag can be on with no file open when the output type opens none,
    // and a format other than text or binary writes nothing here.
    if (!speed_.enabled || !speed_.file.is_open()) return;
    const double record[2] = {time, speed};
    if (format_ == output_format::PS_text_file) {
        speed_.file.write_record(record, 2, speed_text);
    } else if (format_ == output_format::PS_binary_file) {
        // sizeof record is 16 bytes: two 8-byte doubles, with no separator or header.
        speed_.file.write(reinterpret_cast<const char*>(record), sizeof record);
    }
}

void pathscore_record_file_writer::trajectory_epoch(const tPVA_epoch& E, std::optional<double> speed) {
    if (speed) write_speed(E.time, *speed);
}

// The differences record is always attempted and writes only when enabled; the other three follow
// the comparer's per-epoch flags, in the order H, G, integrity.
void pathscore_record_file_writer::compared(const compared_epoch& c) {
    const double time = c.differences->time;
    write_differences(*c.differences, c.distances);
    if (c.has_normalized_H) write_normalized_differences_H(time, c.normalized_H, c.normalized_H_distance);
    if (c.has_normalized_G) write_normalized_differences_G(time, c.normalized_G, c.normalized_G_distance);
    if (c.has_integrity) write_integrity(time, c.eigenvalues, c.protection_diagonal, c.absolute_errors);
}

void pathscore_record_file_writer::write_differences(const tPVA_epoch& result, const double (&distances)[3]) {
    if (!differences_.enabled || !differences_.file.is_open()) return;
    double record[13];
    // Epoch fields 0-9 give time, position, velocity and attitude, so record[10..12] hold the
    // three distances.
    for (int k = 0; k <= 9; ++k) record[k] = result.field(k);
    for (int k = 0; k < 3; ++k) record[10 + k] = distances[k];
    if (format_ == output_format::PS_text_file) {
        differences_.file.write_record(record, 13, differences_text);
    } else if (format_ == output_format::PS_binary_file) {
        differences_.file.write(reinterpret_cast<const char*>(record), sizeof record);
    }
}

void pathscore_record_file_writer::write_normalized(record_file& target, double time, const double (&n)[3],
                                                    double distance) {
    if (!target.enabled || !target.file.is_open()) return;
    const double record[5] = {time, n[0], n[1], n[2], distance};
    // There is no binary branch: normalized records are text whenever their file is open.
    target.file.write_record(record, 5, normalized_text);
}

void pathscore_record_file_writer::write_normalized_differences_H(double time, const double (&n)[3],
                                                                  double distance) {
    write_normalized(normalized_H_, time, n, distance);
}

void pathscore_record_file_writer::write_normalized_differences_G(double time, const double (&n)[3],
                                                                  double distance) {
    write_normalized(normalized_G_, time, n, distance);
}

void pathscore_record_file_writer::write_integrity(double time, const double (&eigenvalues)[3],
                                                   const double (&protection_diagonal)[3],
                                                   const double (&absolute_errors)[3]) {
    if (!integrity_.enabled || !integrity_.file.is_open()) return;
    double record[10];
    record[0] = time;
    for (int k = 0; k < 3; ++k) {
        record[1 + k] = eigenvalues[k];
        // The file holds square roots, not the diagonal values: an element of 4.0 is written as
        // 2.0, and a negative one would give NaN.
        record[4 + k] = std::sqrt(protection_diagonal[k]);
        record[7 + k] = absolute_errors[k];
    }
    integrity_.file.write_record(record, 10, integrity_text);
}

void pathscore_record_file_writer::close() {
    // All five files are passed, including any that were never opened.
    close_every({&speed_.file, &differences_.file, &normalized_G_.file, &normalized_H_.file, &integrity_.file});
}
