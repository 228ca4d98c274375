/*
 * Writes the text data behind the report's figures as a run goes through its epochs, and the
 * cumulative distributions and Stanford diagrams when it closes. begin_comparison opens the
 * errors, map and signed files, writes their headers and resets the state of the comparison;
 * compared and not_compared then feed each epoch. begin_walk and trajectory_epoch do the same for
 * the trajectory file. Rows go into min_max_decimator instances and reach the files only in close,
 * which must come last. Along the way contents_ and trajectory_ gather counts, ranges, origins and
 * which columns carry values.
 */
#include "output/figure_data_writer.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/accuracy_accumulator.h"
#include "analysis/quantile_sketch.h"
#include "angles.h"
#include "input/tPVA_epoch.h"
#include "close_every.h"
#include "options/pathscore_options.h"
#include "plan/run_plan.h"
#include "output/record_format.h"
#include "wgs84.h"

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// One row per line, each value through record_format::fixed6.
void line_of_values(const double* r, std::size_t n, fmt::memory_buffer& out) {
    for (std::size_t k = 0; k < n; ++k) record_format::fixed6(out, r[k]);
    out.push_back('\n');
}

void errors_text(const double* r, fmt::memory_buffer& out) { line_of_values(r, figure_data_writer::errors_columns, out); }
void map_text(const double* r, fmt::memory_buffer& out) { line_of_values(r, figure_data_writer::map_columns, out); }
// The column counts here must match the arrays that compared and trajectory_epoch pass to the
// decimators: 13 signed values and 7 trajectory values.
void signed_text(const double* r, fmt::memory_buffer& out) { line_of_values(r, 13, out); }
void trajectory_text(const double* r, fmt::memory_buffer& out) { line_of_values(r, 7, out); }

// A stated σ (m or m/s) from a variance or a standard deviation; NaN where none is stated.
double sigma_or_nan(double sigma) { return sigma > 0.0 && std::isfinite(sigma) ? sigma : not_a_number; }

}  // namespace

// The sketch is allocated once so that begin_walk can reset it by assignment.
figure_data_writer::figure_data_writer(const run_plan& plan)
    : plan_(&plan), horizontal_sigma_(std::make_unique<quantile_sketch>()) {}
figure_data_writer::~figure_data_writer() = default;

// Resets every piece of comparison state, so each call starts a fresh set of files. prefix_ set
// from the options is what close later tests to tell whether a comparison took place.
void figure_data_writer::begin_comparison(const data_gap_rule& gaps) {
    const pathscore_options& options = plan_->options();
    prefix_ = options.get_output_file();
    // For latitude and longitude output, positions and σ are converted from degrees to metres
    // further on.
    lph_ = plan_->output_frame() == frame_code::LPH_ENU_HPR;
    velocity_on_ = options.ext_velocity_stat_ON_;
    attitude_on_ = options.ext_attitude_stat_ON_;
    gaps_ = gaps;
    contents_ = contents();
    // Each decimator is rebuilt with the column count of the rows it will receive.
    errors_rows_ = min_max_decimator(errors_columns);
    map_rows_ = min_max_decimator(map_columns);
    signed_rows_ = min_max_decimator(13);
    contents_.velocity = velocity_on_;
    contents_.attitude = attitude_on_;
    contents_.ned = !lph_;

    const matrix_ge H = options.get_alarm_limit_matrix();
    // The limits are the square roots of the variances on the matrix's diagonal, the horizontal
    // one from the larger of (1,1) and (2,2): for example 4 and 9 give 3 m.
    const double horizontal_limit = std::sqrt(std::max(H(1, 1), H(2, 2)));
    const double vertical_limit = std::sqrt(H(3, 3));
    // Stanford histograms are built only for an availability test on a non-LPH output with finite
    // positive limits; otherwise stanford_h_ stays null and close writes no diagrams.
    if (plan_->protection_levels().availability_test && !lph_ && horizontal_limit > 0.0 && vertical_limit > 0.0 &&
        std::isfinite(horizontal_limit) && std::isfinite(vertical_limit)) {
        stanford_h_ = std::make_unique<stanford_histogram>(horizontal_limit);
        stanford_v_ = std::make_unique<stanford_histogram>(vertical_limit);
        contents_.stanford = true;
    }
    // Headers are written at once; the row columns must keep the order these headers state.
    errors_.open(plan_->names().figure_errors_data());
    errors_.write(std::string_view(
        "# time since the first compared epoch (s), horizontal error (m), vertical error (m), NEES, "
        "horizontal velocity error (m/s), vertical velocity error (m/s), heading, pitch, roll differences "
        "(deg), solution quality flag\n"));
    map_.open(plan_->names().figure_map_data());
    map_.write(std::string_view(
        "# reference East, North (m), input East, North (m) from the first compared epoch, horizontal error (m), "
        "solution quality flag\n"));
    signed_.open(plan_->names().figure_signed_data());
    signed_.write(std::string_view(
        lph_ ? "# time since the first compared epoch (s), north, east, height differences (m), their stated sigma (m), "
               "east, north, up velocity differences (m/s), their stated sigma (m/s)\n"
             : "# time since the first compared epoch (s), north, east, down differences (m), their stated sigma (m), "
               "north, east, down velocity differences (m/s), their stated sigma (m/s)\n"));
}

// Resets the trajectory state and the σ sketch, so a second walk does not mix with the first.
void figure_data_writer::begin_walk(const data_gap_rule& gaps) {
    trajectory_lph_ = plan_->output_frame() == frame_code::LPH_ENU_HPR;
    trajectory_gaps_ = gaps;
    trajectory_ = trajectory_contents();
    trajectory_rows_ = min_max_decimator(7);
    *horizontal_sigma_ = quantile_sketch();
    trajectory_open_ = true;
    trajectory_file_.open(plan_->names().figure_trajectory_data());
    trajectory_file_.write(std::string_view(
        "# time since the first analysed epoch (s), East, North (m) from the first analysed epoch, stated horizontal "
        "and vertical sigma (m), interval since the previous epoch (s), solution quality flag\n"));
}

void figure_data_writer::trajectory_epoch(const tPVA_epoch& E, std::optional<double> speed) {
    (void)speed;
    // Without begin_walk the epochs are ignored.
    if (!trajectory_open_) return;
    trajectory_contents& t = trajectory_;
    // The first epoch has no interval and gets NaN in that column.
    double interval = not_a_number;
    if (t.epochs == 0) {
        t.time_origin_s = E.time;
        trajectory_origin_[0] = E.pos[0];
        trajectory_origin_[1] = E.pos[1];
    } else {
        interval = E.time - t.last_s;
        // The lines break at a gap; the interval that spans it is the first value after the break.
        if (trajectory_gaps_.is_gap(interval)) trajectory_rows_.break_line();
        // smallest_interval of 0 means none yet; an interval of 0 or less never becomes the
        // smallest.
        if (interval > 0.0 && (t.smallest_interval == 0.0 || interval < t.smallest_interval)) t.smallest_interval = interval;
        t.largest_interval = std::max(t.largest_interval, interval);
    }
    t.last_s = E.time;

    // North and East from the first epoch; for a latitude, longitude output, degrees to metres on the
    // ellipsoid at its latitude, for the position and its σ alike.
    double north = E.pos[0] - trajectory_origin_[0];
    double east = E.pos[1] - trajectory_origin_[1];
    double sigma_north = E.std_pos[0], sigma_east = E.std_pos[1];
    if (trajectory_lph_) {
        // One scale for the whole walk, taken at the first epoch's latitude on the ellipsoid at
        // height 0.
        const wgs84::metres_per_degree metres = wgs84::metres_per_degree_at(trajectory_origin_[0], 0.0);
        north *= metres.latitude;
        east = metres.longitude * angles::longitude_difference(trajectory_origin_[1], E.pos[1]);
        sigma_north *= metres.latitude;
        sigma_east *= metres.longitude;
    }
    // For example σ north 3 m and σ east 4 m give 5 m; a result of 0 or one that is not finite
    // becomes NaN.
    const double horizontal_sigma = sigma_or_nan(std::hypot(sigma_north, sigma_east));
    const double vertical_sigma = sigma_or_nan(E.std_pos[2]);
    // The first epoch seeds the extents and the start point, so the min and max below need no
    // sentinel values.
    if (t.epochs == 0) {
        t.east_min = t.east_max = t.start_east = east;
        t.north_min = t.north_max = t.start_north = north;
    }
    t.east_min = std::min(t.east_min, east);
    t.east_max = std::max(t.east_max, east);
    t.north_min = std::min(t.north_min, north);
    t.north_max = std::max(t.north_max, north);
    t.end_east = east;
    t.end_north = north;
    // Only a stated σ enters the sketch and largest_sigma, so epochs without one do not pull the
    // distribution towards zero.
    if (!std::isnan(horizontal_sigma)) {
        t.sigma = true;
        t.largest_sigma = std::max(t.largest_sigma, horizontal_sigma);
        horizontal_sigma_->add(horizontal_sigma);
    }
    ++t.epochs;
    // The solution quality flag; NaN where the epoch carries none.
    const double quality = E.quality != tPVA_epoch::no_quality ? static_cast<double>(E.quality) : not_a_number;
    // t.quality records whether any epoch carried a flag at all.
    if (E.quality != tPVA_epoch::no_quality) t.quality = true;
    // Same order as the trajectory header: time, East, North, two σ, interval, flag.
    const double record[7] = {E.time - t.time_origin_s, east, north, horizontal_sigma, vertical_sigma, interval, quality};
    trajectory_rows_.add(record);
}

// broken_ keeps a run of uncompared epochs down to a single break; compared clears it again.
void figure_data_writer::break_lines() {
    if (broken_) return;
    errors_rows_.break_line();
    map_rows_.break_line();
    signed_rows_.break_line();
    broken_ = true;
}

void figure_data_writer::not_compared(const tPVA_epoch& E) {
    (void)E;
    break_lines();
}

// Each compared epoch adds one row to the errors, signed and map files, and widens the ranges kept
// in contents_.
void figure_data_writer::compared(const compared_epoch& found) {
    const tPVA_epoch& E = *found.input;
    const tPVA_epoch& result = *found.differences;
    const double nees = found.position_nees;
    const protection_levels* levels = found.levels;
    // The first compared epoch fixes the time origin and the horizontal origin used for the LPH
    // conversion.
    if (contents_.epochs == 0) {
        contents_.time_origin_s = E.time;
        origin_[0] = E.pos[0];
        origin_[1] = E.pos[1];
    } else {
        // A gap between two compared epochs breaks the lines just as an uncompared epoch does.
        if (gaps_.is_gap(E.time - last_time_s_)) break_lines();
    }
    last_time_s_ = E.time;
    ++contents_.epochs;

    // The differences are read as north, east and vertical components on the output's axes.
    const double dN = result.pos[0];
    const double dE = result.pos[1];
    const double dV = result.pos[2];
    const double horizontal = std::hypot(dN, dE);
    const double vertical = std::fabs(dV);

    double north = E.pos[0];
    double east = E.pos[1];
    // The stated σ of the position on the output's axes (m).
    double sigma[3] = {E.std_pos[0], E.std_pos[1], E.std_pos[2]};
    // Without LPH the positions stay as given; with it they become metres from the first compared
    // epoch.
    if (lph_) {
        // On the ellipsoid at the first compared epoch's latitude.
        const wgs84::metres_per_degree metres = wgs84::metres_per_degree_at(origin_[0], 0.0);
        north = metres.latitude * (E.pos[0] - origin_[0]);
        east = metres.longitude * angles::longitude_difference(origin_[1], E.pos[1]);
        sigma[0] *= metres.latitude;
        sigma[1] *= metres.longitude;
    }
    if (!std::isnan(nees)) contents_.nees = true;

    if (stanford_h_) {
        // An epoch without protection levels is entered with a level of 0.
        stanford_h_->add(horizontal, levels ? levels->horizontal : 0.0);
        stanford_v_->add(vertical, levels ? levels->vertical : 0.0);
    }

    // The solution quality flag; NaN where the epoch carries none.
    const double quality = E.quality != tPVA_epoch::no_quality ? static_cast<double>(E.quality) : not_a_number;
    if (E.quality != tPVA_epoch::no_quality) contents_.quality = true;
    // Same order as the errors header; velocity and attitude columns are NaN when those statistics
    // are off.
    const double errors[errors_columns] = {E.time - contents_.time_origin_s,
                              horizontal,
                              vertical,
                              nees,
                              velocity_on_ ? std::hypot(result.vel[0], result.vel[1]) : not_a_number,
                              velocity_on_ ? result.vel[2] : not_a_number,
                              attitude_on_ ? result.att[0] : not_a_number,
                              attitude_on_ ? result.att[1] : not_a_number,
                              attitude_on_ ? result.att[2] : not_a_number,
                              quality};
    errors_rows_.add(errors);
    const double signed_errors[13] = {errors[0],
                                      dN,
                                      dE,
                                      dV,
                                      sigma_or_nan(sigma[0]),
                                      sigma_or_nan(sigma[1]),
                                      sigma_or_nan(sigma[2]),
                                      velocity_on_ ? result.vel[0] : not_a_number,
                                      velocity_on_ ? result.vel[1] : not_a_number,
                                      velocity_on_ ? result.vel[2] : not_a_number,
                                      velocity_on_ ? sigma_or_nan(E.std_vel[0]) : not_a_number,
                                      velocity_on_ ? sigma_or_nan(E.std_vel[1]) : not_a_number,
                                      velocity_on_ ? sigma_or_nan(E.std_vel[2]) : not_a_number};
    signed_rows_.add(signed_errors);
    // Largest absolute signed difference per axis; the velocity slots 3..5 grow only when velocity
    // is on.
    for (int k = 0; k < 3; ++k) {
        contents_.signed_extent[k] = std::max(contents_.signed_extent[k], std::fabs(signed_errors[1 + k]));
        if (velocity_on_)
            contents_.signed_extent[3 + k] = std::max(contents_.signed_extent[3 + k], std::fabs(signed_errors[7 + k]));
    }
    // Records whether any epoch stated a position or velocity σ, tested on the first of each three
    // columns.
    contents_.position_sigma = contents_.position_sigma || !std::isnan(signed_errors[4]);
    contents_.velocity_sigma = contents_.velocity_sigma || !std::isnan(signed_errors[10]);
    // The reference position is the input minus the difference: an east of 10 m with dE of 0.5 m
    // gives a reference east of 9.5 m.
    const double map[map_columns] = {east - dE, north - dN, east, north, horizontal, quality};
    // The count was already incremented above, so 1 means the first compared epoch.
    if (contents_.epochs == 1) {
        contents_.east_min = contents_.east_max = east;
        contents_.north_min = contents_.north_max = north;
        contents_.start_east = east;
        contents_.start_north = north;
    }
    // The ranges cover both the reference and the input points, so a map drawn from them holds
    // both tracks.
    contents_.east_min = std::min({contents_.east_min, map[0], east});
    contents_.east_max = std::max({contents_.east_max, map[0], east});
    contents_.north_min = std::min({contents_.north_min, map[1], north});
    contents_.north_max = std::max({contents_.north_max, map[1], north});
    contents_.end_east = east;
    contents_.end_north = north;
    map_rows_.add(map);
    // Cleared so that the next gap or uncompared epoch breaks the lines again.
    broken_ = false;
}

namespace {

// The percentiles 0, 0.1, ..., 100 of the two distributions, one line each.
void write_cdf_lines(buffered_output_file& cdf, const quantile_sketch& horizontal, const quantile_sketch& vertical) {
    // 1001 lines from 0 to 100 percent in steps of 0.1; k = 950 gives p = 95 and a first column of
    // 0.95. An empty vertical sketch gives NaN, but the horizontal one must have samples, which
    // both callers check.
    fmt::memory_buffer line;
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

}  // namespace

// Flags without horizontal samples are skipped; when none remain no file is written and false is
// returned.
bool figure_data_writer::write_quality_cdf(const std::string& path,
                                           const std::map<std::int32_t, trajectory_overview::quality_share>& by_quality) {
    std::string flags;
    for (const auto& [flag, share] : by_quality)
        if (share.errors.position_horizontal().count() > 0) flags += fmt::format(" {}", flag);
    if (flags.empty()) return false;
    buffered_output_file cdf;
    cdf.open(path);
    cdf.write(std::string_view(fmt::format("# one block per solution-quality flag ({}): share of its compared epochs "
                                           "(0..1), horizontal error (m), vertical error (m) at or below\n",
                                           flags.substr(1))));
    bool first = true;
    for (const auto& [flag, share] : by_quality) {
        if (share.errors.position_horizontal().count() == 0) continue;
        // Two blank lines separate the blocks, so gnuplot can pick each flag's block by its index.
        if (!first) cdf.write(std::string_view("\n\n"));
        first = false;
        write_cdf_lines(cdf, share.errors.position_horizontal(), share.errors.position_vertical());
    }
    cdf.close();
    return true;
}

// The header is always written; the lines follow only when there are horizontal samples.
void figure_data_writer::write_cdf(const std::string& path, const quantile_sketch& horizontal,
                                   const quantile_sketch& vertical) {
    buffered_output_file cdf;
    cdf.open(path);
    cdf.write(std::string_view("# share of the epochs (0..1), horizontal error (m), vertical error (m) at or below\n"));
    if (horizontal.count() > 0) write_cdf_lines(cdf, horizontal, vertical);
    cdf.close();
}

// The decimated rows reach their files only here, so close must follow the last epoch.
void figure_data_writer::close(const accuracy_accumulator& accuracy) {
    // The drawn lines go out first; every file is closed even when one fails.
    try {
        if (errors_.is_open()) {
            errors_rows_.write(errors_, errors_text);
            map_rows_.write(map_, map_text);
            signed_rows_.write(signed_, signed_text);
            // The figure's row count and epochs per bucket come from the errors decimator, which
            // receives the same epochs as map and signed.
            contents_.rows = errors_rows_.rows_written();
            contents_.epochs_per_bucket = errors_rows_.epochs_per_bucket();
        }
        if (trajectory_file_.is_open()) trajectory_rows_.write(trajectory_file_, trajectory_text);
    } catch (...) {
        try {
            close_every({&errors_, &map_, &signed_, &trajectory_file_});
        } catch (...) {
        }
        throw;
    }
    close_every({&errors_, &map_, &signed_, &trajectory_file_});
    // A run without a comparison has no figure data of the comparison.
    if (prefix_.empty()) return;

    write_cdf(plan_->names().figure_cdf_data(), accuracy.position_horizontal(),
              accuracy.position_vertical());
    fmt::memory_buffer line;

    // Diagrams exist only when begin_comparison created the histograms.
    if (!stanford_h_) return;
    const stanford_histogram* diagrams[2] = {stanford_h_.get(), stanford_v_.get()};
    const output_names& names = plan_->names();
    const std::string paths[2] = {names.figure_stanford_horizontal_data(), names.figure_stanford_vertical_data()};
    for (int k = 0; k < 2; ++k) {
        const stanford_histogram& s = *diagrams[k];
        buffered_output_file file;
        file.open(paths[k]);
        file.write(std::string_view(
            "# error (m), protection level (m) of the bin's centre on logarithmic axes, the bin's lower and upper "
            "error (m), its lower and upper protection level (m), epochs\n"));
        // Only non-empty bins are written, one line each.
        for (int i = 0; i < stanford_histogram::bins; ++i)
            for (int j = 0; j < stanford_histogram::bins; ++j) {
                const std::uint64_t n = s.count(i, j);
                if (n == 0) continue;
                line.clear();
                // The centre is the geometric mean of a bin's edges, as fits the logarithmic axes:
                // edges 1 and 4 give 2.
                const double e[2] = {stanford_histogram::edge(i), stanford_histogram::edge(i + 1)};
                const double p[2] = {stanford_histogram::edge(j), stanford_histogram::edge(j + 1)};
                for (const double v : {std::sqrt(e[0] * e[1]), std::sqrt(p[0] * p[1]), e[0], e[1], p[0], p[1]})
                    fmt::format_to(std::back_inserter(line), "{:.7g} ", v);
                fmt::format_to(std::back_inserter(line), "{}\n", n);
                file.write(line);
            }
        // gnuplot wants at least one point; an empty diagram gets none and is not drawn.
        file.close();
    }
}
