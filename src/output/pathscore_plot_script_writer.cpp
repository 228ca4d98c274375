/*
 * Writes a run's plot data files and gnuplot scripts. initialize must come first: it keeps the
 * plan, opens the trajectory and reference data files for the output format, and opens each wanted
 * script with its banner. trajectory_epoch then appends one record per epoch, as text or as raw
 * doubles. write_scripts appends each open script's commands after its banner. close closes all
 * five files.
 */
#include "output/pathscore_plot_script_writer.h"

#include "close_every.h"
#include "plan/run_plan.h"
#include "output/plot_script_text.h"
#include "output/record_file_headers.h"
#include "output/record_format.h"

// Binary records copy the doubles' bytes from memory, so the files' byte order is that of the
// host.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "binary data files hold little-endian doubles written from memory as they are");

void pathscore_plot_script_writer::initialize(const run_plan& plan) {
    plan_ = &plan;
    trajectory_epochs_ = plan.trajectory_plot_data();
    format_ = plan.options().get_output_format();
    open_data_files();
    open_scripts();
}

void pathscore_plot_script_writer::trajectory_epoch(const tPVA_epoch& E, std::optional<double> speed) {
    (void)speed;
    if (trajectory_epochs_) write_trajectory_epoch(E);
}

void pathscore_plot_script_writer::open_data_files() {
    trajectory_data_file_name_.clear();
    reference_data_file_name_.clear();
    // An unknown format opens no data file and leaves both names empty, so every later epoch write
    // returns at once.
    if (format_ == output_format::unknown) return;

    // Text files begin with a banner and a line naming the columns; binary files begin directly
    // with records.
    const bool text = format_ == output_format::PS_text_file;
    const output_names& names = plan_->names();
    const frame_code frame = plan_->output_frame();
    trajectory_data_file_name_ = names.trajectory_data();
    reference_data_file_name_ = names.reference_data();

    trajectory_data_.open(trajectory_data_file_name_);
    if (text) {
        trajectory_data_.write(std::string_view(record_file_headers::trajectory_data_banner));
        trajectory_data_.write(std::string_view(record_file_headers::long_data_columns(frame)));
        trajectory_data_.write(std::string_view("\n"));
    }

    // The reference data file is opened only when the plan asks for it; otherwise
    // write_reference_epoch returns at once.
    if (plan_->reference_plot_data()) {
        reference_data_.open(reference_data_file_name_);
        if (text) {
            reference_data_.write(std::string_view(record_file_headers::reference_data_banner));
            reference_data_.write(std::string_view(record_file_headers::short_data_columns(frame)));
            reference_data_.write(std::string_view("\n"));
        }
    }
}

namespace {

// Text of the data records, each a line; the values arrive as the epoch's fields, in file order.

void trajectory_text(const double* r, fmt::memory_buffer& out) {
    // trajectory data: time(1) + pos(3) + vel(3) + att(3) fixed, then std_pos(3) + std_vel(3)
    //                  + std_att(3) + cor_pos(3) signed scientific = 22 columns
    for (int k = 0; k <= 9; ++k) record_format::fixed12(out, r[k]);
    for (int k = 10; k <= 21; ++k) record_format::signed_scientific(out, r[k]);
    out.push_back('\n');
}

void reference_text(const double* r, fmt::memory_buffer& out) {
    // reference data: time(1) + pos(3) + vel(3) + att(3) = 10 columns, no trailing blanks
    static constexpr char separator[] = "   ";
    // Separators go only between values, so a reference line has no leading or trailing blanks.
    record_format::fixed12_bare(out, r[0]);
    for (int k = 1; k <= 9; ++k) {
        out.append(separator, separator + 3);
        record_format::fixed12_bare(out, r[k]);
    }
    out.push_back('\n');
}

}  // namespace

void pathscore_plot_script_writer::write_trajectory_epoch(const tPVA_epoch& e) {
    if (!trajectory_data_.is_open()) return;
    double fields[22];
    // All 22 fields are read in the column order that trajectory_text expects.
    for (int k = 0; k <= 21; ++k) fields[k] = e.field(k);
    if (format_ == output_format::PS_text_file) {
        trajectory_data_.write_record(fields, 22, trajectory_text);
    } else if (format_ == output_format::PS_binary_file) {
        // time(1) + pos(3) + vel(3) + att(3) + std_pos(3) + std_vel(3) + std_att(3) = 19 doubles
        trajectory_data_.write(reinterpret_cast<const char*>(fields), 19 * sizeof(double));
    }
}

void pathscore_plot_script_writer::write_reference_epoch(const tPVA_epoch& r) {
    if (!reference_data_.is_open()) return;
    double fields[10];
    for (int k = 0; k <= 9; ++k) fields[k] = r.field(k);
    if (format_ == output_format::PS_text_file) {
        reference_data_.write_record(fields, 10, reference_text);
    } else if (format_ == output_format::PS_binary_file) {
        // Each binary reference record is 10 doubles, 80 bytes, in the same order as the text
        // columns.
        reference_data_.write(reinterpret_cast<const char*>(fields), 10 * sizeof(double));
    }
}

void pathscore_plot_script_writer::open_scripts() {
    const output_names& names = plan_->names();
    // Only the banner is written now. The commands follow in write_scripts once the run is over.
    if (plot_script_text::main_script_wanted(*plan_)) {
        main_script_.open(names.main_script());
        main_script_.write(plot_script_text::main_banner(*plan_));
    }
    if (plot_script_text::residuals_script_wanted(*plan_)) {
        residuals_script_.open(names.residuals_script());
        residuals_script_.write(plot_script_text::residuals_banner(*plan_));
    }
    if (plot_script_text::redundancies_script_wanted(*plan_)) {
        redundancies_script_.open(names.redundancies_script());
        redundancies_script_.write(plot_script_text::redundancies_banner(*plan_));
    }
}

void pathscore_plot_script_writer::write_scripts() {
    // Before initialize there is no plan, so nothing is written.
    if (plan_ == nullptr) return;
    if (main_script_.is_open()) main_script_.write(plot_script_text::main_commands(*plan_));
    if (residuals_script_.is_open()) residuals_script_.write(plot_script_text::residuals_commands(*plan_));
    if (redundancies_script_.is_open()) {
        redundancies_script_.write(plot_script_text::redundancies_commands(*plan_));
    }
}

void pathscore_plot_script_writer::close() {
    close_every({&trajectory_data_, &reference_data_, &main_script_, &residuals_script_, &redundancies_script_});
}
