#pragma once

#include <string>

#include "analysis/epoch_sink.h"
#include "buffered_output_file.h"
#include "input/tPVA_epoch.h"
#include "options/option_codes.h"

class run_plan;

/// Writes the gnuplot material of a run. This part holds the two data files that the scripts plot: the
/// input-trajectory data ("_TRAJ_DATA") and the reference-trajectory data ("_REF_DATA"), each ".txt"
/// (banner, column header, one line per epoch) or ".bin" (bare little-endian doubles) by the output type,
/// named after the options' output file path. The processor feeds them epoch by epoch, as one of its epoch
/// sinks.
/// It also writes the gnuplot scripts that plot them and the record files: the main script "_PLOT.plt",
/// the residuals script "_RES_PLOT.plt" and the redundancies script "_RED_PLOT.plt" (texts in
/// plot_script_text). Each script is created with its banner at initialize when its plotting switches are
/// on, and receives its plot commands from write_scripts after processing.
class pathscore_plot_script_writer : public epoch_sink {
public:
    pathscore_plot_script_writer() = default;

    /// Keeps the plan link, chooses the data-file names and headers from the output type and frame, and
    /// opens the data files: the input-trajectory data always, the reference data when any plotting switch
    /// of the external assessment (position, velocity, attitude) is on. An output type other than
    /// "PS_text_file" and "PS_binary_file" opens nothing. Then creates the scripts whose plotting switches
    /// are on, whatever the output type, and writes their banners. Throws e_IO naming the path of a file
    /// that cannot be created.
    void initialize(const run_plan& plan);

    /// An analysed input epoch: its record in the trajectory data, when the plan sends the analysed epochs
    /// there (run_plan::trajectory_plot_data).
    void trajectory_epoch(const tPVA_epoch& E, std::optional<double> speed) override;
    /// A reference epoch of the comparison: its record in the reference data.
    void reference_epoch(const tPVA_epoch& R) override { write_reference_epoch(R); }

    /// One input-trajectory record from epoch e (output frame). Text: time, pos, vel, att as "%.12f", then
    /// std_pos, std_vel, std_att, cor_pos as "%+e", each value followed by three blanks. Binary: epoch
    /// fields 0-18 (19 doubles).
    void write_trajectory_epoch(const tPVA_epoch& e);
    /// One reference record from epoch r (output frame). Text: time, pos, vel, att as "%.12f" separated by
    /// three blanks. Binary: epoch fields 0-9 (10 doubles).
    void write_reference_epoch(const tPVA_epoch& r);

    /// Writes the plot commands into the scripts that are open (see plot_script_text): the main script's
    /// blocks for the plotting switches that are on, one block per residuals file and one per redundancies
    /// file of the options. Called once, after processing.
    void write_scripts();

    /// Closes every file still open, data files and scripts. Throws e_IO naming the first file whose
    /// content could not all be written; the other files are closed all the same.
    void close();

    /// Name of the input-trajectory data file as the scripts refer to it ("" before initialize or when the
    /// output type writes nothing).
    const std::string& get_trajectory_data_file_name() const { return trajectory_data_file_name_; }
    /// Name of the reference data file as the scripts refer to it ("" as above).
    const std::string& get_reference_data_file_name() const { return reference_data_file_name_; }
    /// Whether the input-trajectory data file is open.
    bool is_trajectory_data_open() const { return trajectory_data_.is_open(); }
    /// Whether the main script "_PLOT.plt" is open.
    bool is_main_script_open() const { return main_script_.is_open(); }
    /// Whether the residuals script "_RES_PLOT.plt" is open.
    bool is_residuals_script_open() const { return residuals_script_.is_open(); }
    /// Whether the redundancies script "_RED_PLOT.plt" is open.
    bool is_redundancies_script_open() const { return redundancies_script_.is_open(); }

private:
    /// Chooses the data-file names from the output type and opens the data files with their headers.
    void open_data_files();
    /// Creates the scripts whose plotting switches are on and writes their banners.
    void open_scripts();

    const run_plan* plan_ = nullptr;
    bool trajectory_epochs_ = false;  // the analysed epochs go to the trajectory data
    output_format format_ = output_format::unknown;
    std::string trajectory_data_file_name_;
    std::string reference_data_file_name_;
    buffered_output_file trajectory_data_;
    buffered_output_file reference_data_;
    buffered_output_file main_script_;
    buffered_output_file residuals_script_;
    buffered_output_file redundancies_script_;
};
