#include "output/figure_data_writer.h"

#include <Eigen/Core>

#include <cmath>
#include <limits>

#include "analysis/accuracy_accumulator.h"
#include "angles.h"
#include "input/tPVA_epoch.h"
#include "plan/run_plan.h"
#include "output/record_format.h"
#include "wgs84.h"

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

void line_of_values(const double* r, std::size_t n, fmt::memory_buffer& out) {
    for (std::size_t k = 0; k < n; ++k) record_format::fixed6(out, r[k]);
    out.push_back('\n');
}

void errors_text(const double* r, fmt::memory_buffer& out) { line_of_values(r, 9, out); }
void map_text(const double* r, fmt::memory_buffer& out) { line_of_values(r, 5, out); }

}  // namespace

figure_data_writer::figure_data_writer(const run_plan& plan) : plan_(&plan) {}
figure_data_writer::~figure_data_writer() = default;

void figure_data_writer::begin_comparison(const data_gap_rule& gaps) {
    const pathscore_options& options = plan_->options();
    prefix_ = options.get_output_file();
    lph_ = plan_->output_frame() == frame_code::LPH_ENU_HPR;
    velocity_on_ = options.ext_velocity_stat_ON_;
    attitude_on_ = options.ext_attitude_stat_ON_;
    gaps_ = gaps;
    contents_ = contents();
    contents_.velocity = velocity_on_;
    contents_.attitude = attitude_on_;

    const matrix_ge H = options.get_alarm_limit_matrix();
    const double horizontal_limit = std::sqrt(std::max(H(1, 1), H(2, 2)));
    const double vertical_limit = std::sqrt(H(3, 3));
    if (plan_->protection_levels().availability_test && !lph_ && horizontal_limit > 0.0 && vertical_limit > 0.0 &&
        std::isfinite(horizontal_limit) && std::isfinite(vertical_limit)) {
        stanford_h_ = std::make_unique<stanford_histogram>(horizontal_limit);
        stanford_v_ = std::make_unique<stanford_histogram>(vertical_limit);
        contents_.stanford = true;
    }
    errors_.open(plan_->names().figure_errors_data());
    errors_.write(std::string_view(
        "# time since the first compared epoch (s), horizontal error (m), vertical error (m), NEES, "
        "horizontal velocity error (m/s), vertical velocity error (m/s), heading, pitch, roll differences "
        "(deg)\n"));
    map_.open(plan_->names().figure_map_data());
    map_.write(std::string_view(
        "# reference East, North (m), input East, North (m) from the first compared epoch, horizontal error (m)\n"));
}

void figure_data_writer::break_lines() {
    if (broken_) return;
    errors_.write(std::string_view("\n"));
    map_.write(std::string_view("\n"));
    broken_ = true;
}

void figure_data_writer::not_compared(const tPVA_epoch& E) {
    (void)E;
    break_lines();
}

void figure_data_writer::compared(const compared_epoch& found) {
    const tPVA_epoch& E = *found.input;
    const tPVA_epoch& result = *found.differences;
    const double nees = found.position_nees;
    const protection_levels* levels = found.levels;
    if (contents_.epochs == 0) {
        contents_.time_origin_s = E.time;
        origin_[0] = E.pos[0];
        origin_[1] = E.pos[1];
    } else {
        if (gaps_.is_gap(E.time - last_time_s_)) break_lines();
    }
    last_time_s_ = E.time;
    ++contents_.epochs;

    const double dN = result.pos[0];
    const double dE = result.pos[1];
    const double dV = result.pos[2];
    const double horizontal = std::hypot(dN, dE);
    const double vertical = std::fabs(dV);

    double north = E.pos[0];
    double east = E.pos[1];
    if (lph_) {
        // On the ellipsoid at the first compared epoch's latitude.
        const wgs84::metres_per_degree metres = wgs84::metres_per_degree_at(origin_[0], 0.0);
        north = metres.latitude * (E.pos[0] - origin_[0]);
        east = metres.longitude * angles::longitude_difference(origin_[1], E.pos[1]);
    }
    if (!std::isnan(nees)) contents_.nees = true;

    if (stanford_h_) {
        stanford_h_->add(horizontal, levels ? levels->horizontal : 0.0);
        stanford_v_->add(vertical, levels ? levels->vertical : 0.0);
    }

    const double errors[9] = {E.time - contents_.time_origin_s,
                              horizontal,
                              vertical,
                              nees,
                              velocity_on_ ? std::hypot(result.vel[0], result.vel[1]) : not_a_number,
                              velocity_on_ ? result.vel[2] : not_a_number,
                              attitude_on_ ? result.att[0] : not_a_number,
                              attitude_on_ ? result.att[1] : not_a_number,
                              attitude_on_ ? result.att[2] : not_a_number};
    errors_.write_record(errors, 9, errors_text);
    const double map[5] = {east - dE, north - dN, east, north, horizontal};
    map_.write_record(map, 5, map_text);
    broken_ = false;
}

void figure_data_writer::close(const accuracy_accumulator& accuracy) {
    errors_.close();
    map_.close();
    // A run without a comparison opened nothing and has no figure data.
    if (prefix_.empty()) return;

    buffered_output_file cdf;
    cdf.open(plan_->names().figure_cdf_data());
    cdf.write(std::string_view("# share of the epochs (0..1), horizontal error (m), vertical error (m) at or below\n"));
    fmt::memory_buffer line;
    const quantile_sketch& horizontal = accuracy.position_horizontal();
    const quantile_sketch& vertical = accuracy.position_vertical();
    if (horizontal.count() > 0) {
        for (int k = 0; k <= 1000; ++k) {
            const double p = 0.1 * k;
            line.clear();
            record_format::fixed6(line, p / 100.0);
            record_format::fixed6(line, horizontal.percentile(p));
            record_format::fixed6(line, vertical.count() > 0 ? vertical.percentile(p) : not_a_number);
            line.push_back('\n');
            cdf.write(line);
        }
    }
    cdf.close();

    if (!stanford_h_) return;
    const stanford_histogram* diagrams[2] = {stanford_h_.get(), stanford_v_.get()};
    const output_names& names = plan_->names();
    const std::string paths[2] = {names.figure_stanford_horizontal_data(), names.figure_stanford_vertical_data()};
    for (int k = 0; k < 2; ++k) {
        const stanford_histogram& s = *diagrams[k];
        buffered_output_file file;
        file.open(paths[k]);
        file.write(std::string_view("# error (m), protection level (m) of the bin's centre, half widths (m), epochs\n"));
        const double half = 0.5 * s.bin_size();
        for (int i = 0; i < stanford_histogram::bins; ++i)
            for (int j = 0; j < stanford_histogram::bins; ++j) {
                const std::uint64_t n = s.count(i, j);
                if (n == 0) continue;
                line.clear();
                record_format::fixed6(line, (i + 0.5) * s.bin_size());
                record_format::fixed6(line, (j + 0.5) * s.bin_size());
                record_format::fixed6(line, half);
                record_format::fixed6(line, half);
                fmt::format_to(std::back_inserter(line), "{}\n", n);
                file.write(line);
            }
        // gnuplot wants at least one point; an empty diagram gets none and is not drawn.
        file.close();
    }
}
