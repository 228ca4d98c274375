#pragma once

#include <string>

#include "analysis/epoch_sink.h"
#include "buffered_output_file.h"
#include "input/tPVA_epoch.h"
#include "options/option_codes.h"

class run_plan;

/// Writes the per-epoch record files of a run: speed ("_SPEED"), differences ("_DIFF"), differences
/// normalized by the alarm-limit matrix H ("_DIFF_NORM_H") and by the protection-level matrix G
/// ("_DIFF_NORM_G"), and integrity values ("_INTEGRITY"), each file named by output_names. The output type
/// "PS_text_file" gives text files with a banner and a column header, "PS_binary_file" gives bare
/// little-endian doubles for the speed and differences files; the normalized and integrity files are text
/// in both cases. Any other output type writes nothing. Fed by the processor as one of its epoch sinks: the
/// speed of every analysed epoch, and the records of every compared one.
class pathscore_record_file_writer : public epoch_sink {
public:
    pathscore_record_file_writer() = default;

    /// Opens the record files that the run's plan asks for and writes the text headers. Throws e_any
    /// "Normalized differences are not allowed if the output CS is not NED_NED_HPR." or "Integrity test is
    /// not allowed if the output CS is not NED_NED_HPR." for the frame checks, and e_IO naming the path of
    /// a file that cannot be created. Files opened before a failure stay open until close.
    void initialize(const run_plan& plan);

    /// The speed record of E, when the speed is analysed.
    void trajectory_epoch(const tPVA_epoch& E, std::optional<double> speed) override;
    /// The differences record of a compared epoch, and its normalized and integrity records where it has them.
    void compared(const compared_epoch& c) override;

    /// Speed record: time (s) and speed (m/s). Text: "%.5f", five blanks, "%.10f". Binary: 2 doubles.
    void write_speed(double time, double speed);
    /// Differences record: result.time (s), the nine differences result.pos, .vel, .att (output-frame
    /// units, positions in metres) and the distances (DIST_POS m, DIST_VEL m/s, DIST_ATT deg). Text: "%.6f"
    /// then twelve "%.12f", each followed by three blanks. Binary: 13 doubles.
    void write_differences(const tPVA_epoch& result, const double (&distances)[3]);
    /// H-normalized record: time (s), the three components of n and the distance, all dimensionless.
    /// Always text: "%.6f" then four "%.12f", each followed by three blanks.
    void write_normalized_differences_H(double time, const double (&n)[3], double distance);
    /// G-normalized record, as write_normalized_differences_H.
    void write_normalized_differences_G(double time, const double (&n)[3], double distance);
    /// Integrity record: time (s); the dominant eigenvalues 3D, horizontal, vertical; the square roots of
    /// the three diagonal elements of the protection-level matrix (m); the three absolute position
    /// differences (m, North, East, Down). Always text: "%.6f" then nine "%.12f", each followed by three
    /// blanks.
    void write_integrity(double time, const double (&eigenvalues)[3], const double (&protection_diagonal)[3],
                         const double (&absolute_errors)[3]);

    /// Closes every open file. Throws e_IO naming the first file whose records could not all be written;
    /// the other files are closed all the same.
    void close();

    /// Whether the speed records are requested (also with an output type that writes nothing).
    bool is_speed_enabled() const { return speed_.enabled; }
    /// Whether the differences records are written.
    bool is_differences_enabled() const { return differences_.enabled; }
    /// Whether the H-normalized records are written.
    bool is_normalized_H_enabled() const { return normalized_H_.enabled; }
    /// Whether the G-normalized records are written.
    bool is_normalized_G_enabled() const { return normalized_G_.enabled; }
    /// Whether the integrity records are written.
    bool is_integrity_enabled() const { return integrity_.enabled; }
    /// The output type copied from the options.
    const std::string& get_output_type() const { return output_type_; }

private:
    struct record_file {
        bool enabled = false;
        buffered_output_file file;
    };

    /// Opens base + suffix and, when header is not null, writes it.
    void open_file(record_file& target, const std::string& path, const char* header);
    void write_normalized(record_file& target, double time, const double (&n)[3], double distance);

    std::string output_type_;
    output_format format_ = output_format::unknown;
    std::string header_line_;
    record_file speed_;
    record_file differences_;
    record_file normalized_G_;
    record_file normalized_H_;
    record_file integrity_;
};
