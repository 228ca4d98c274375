/*
 * Walks the input trajectory epoch by epoch inside the plan's time window, feeding each epoch to
 * the statistics and the outputs. When comparing, it pairs each epoch with the reference: by
 * interpolating between the two reference epochs R1 and R2 that bracket it, or with the nearest
 * reference epoch when nearest pairing is on. Both streams are first read ahead to find their
 * median intervals, which set the data-gap and reference-hole rules; read_input and
 * fetch_reference then hand out the buffered epochs before reading on. The reference bracket only
 * moves forward, keeping passed epochs in passed_ and peeked ones in upcoming_ so that a long
 * interval can be judged by the motion around it. link must come before run or walk_only, and
 * report_run turns the coverage counts into log items or a thrown error.
 */
#include "analysis/pathscore_processor.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "angles.h"
#include "e_any.h"
#include "geodesy.h"
#include "interpolation_bound.h"
#include "wgs84.h"
#include "monitoring/err_item.h"
#include "monitoring/err_report.h"
#include "monitoring/log_report.h"
#include "input/pathscore_input_manager.h"
#include "plan/run_plan.h"
#include "analysis/redundancies_reader.h"
#include "analysis/residuals_reader.h"

namespace {

// Source name of every log item and error item this processor adds.
constexpr const char* processor_name = "pathscore_processor";

}  // namespace

// Only stores the pointers and the plan's address: the caller keeps all four alive for the
// processor's use. walk_all refuses to run until this has set initialised_.
void pathscore_processor::link(log_report* log, err_report* errors, const run_plan& plan,
                               pathscore_input_manager* input) {
    log_ = log;
    errors_ = errors;
    plan_ = &plan;
    input_ = input;
    initialised_ = true;
}

// Without a log the message is dropped; every item goes to log level 1 with the given status and
// indent depth.
void pathscore_processor::log(const std::string& level, const std::string& message, int depth) {
    if (log_) log_->add_log_item(1, log_item(processor_name, level, message, depth));
}

// Any status other than "WARN" is logged as INFO, but the error report receives the status as
// given, under "pathscore_processor.run" with the failure code.
void pathscore_processor::add_item(const std::string& status, const std::string& message) {
    log(status == "WARN" ? "WARN" : "INFO", message, 2);
    if (errors_) errors_->add(status, std::string(processor_name) + ".run", message, err_item::failure_code);
}

// Fewer than two epochs give no interval, and then 0.0, which the data-gap and hole rules receive
// as "no median".
double pathscore_processor::read_ahead::median_interval() const {
    if (epochs.size() < 2) return 0.0;
    std::vector<double> intervals;
    intervals.reserve(epochs.size() - 1);
    for (std::size_t i = 1; i < epochs.size(); ++i) intervals.push_back(epochs[i].time - epochs[i - 1].time);
    // The lower middle of an even count, as interval_median takes it.
    const auto middle = intervals.begin() + static_cast<std::ptrdiff_t>((intervals.size() - 1) / 2);
    // nth_element only places the chosen rank, without sorting the rest. Example: intervals {0.1,
    // 0.3, 0.2, 0.5} give index (4 − 1) / 2 = 1, so the second smallest, 0.2.
    std::nth_element(intervals.begin(), middle, intervals.end());
    return *middle;
}

// Reads at most median_intervals + 1 epochs, so at most median_intervals intervals. read_input
// serves them again later, so the walk still sees every epoch from the first.
void pathscore_processor::read_ahead_input() {
    input_ahead_ = read_ahead();
    tPVA_epoch epoch;
    while (input_ahead_.epochs.size() <= median_intervals && input_->read_trajectory_epoch(&epoch))
        input_ahead_.epochs.push_back(epoch);
}

// Same look-ahead for the reference; fetch_reference serves these epochs before reading the file
// again.
void pathscore_processor::read_ahead_reference() {
    reference_ahead_ = read_ahead();
    tPVA_epoch epoch;
    while (reference_ahead_.epochs.size() <= median_intervals && input_->read_reference_epoch(&epoch))
        reference_ahead_.epochs.push_back(epoch);
}

// Buffered epochs come first, in order; once the buffer is used up, reading goes on from the input
// manager.
bool pathscore_processor::read_input(tPVA_epoch& E) {
    if (input_ahead_.next < input_ahead_.epochs.size()) {
        E = input_ahead_.epochs[input_ahead_.next++];
        return true;
    }
    return input_->read_trajectory_epoch(&E);
}

// Leaves E_ at the first input epoch at or after epoch_first, counting every epoch read on the
// way. It throws when the input is empty or ends before the window.
void pathscore_processor::reach_window_input() {
    // An input without a single epoch cannot reach the window either.
    bool read = read_input(E_);
    if (!read)
        throw e_any("Unable to reach initial trajectory epoch before the end of the input file (" +
                    plan_->options().get_trajectory_input_file() + ": it holds no records)");
    // The first epoch read counts even when it falls before the window; its time is kept for the
    // window warning of report_run.
    ++coverage_.read;
    input_read_first_s_ = E_.time;
    // Comparison is epoch_first > time, so an epoch exactly at epoch_first already lies inside the
    // window.
    while (plan_->options().epoch_first_ > E_.time) {
        if (!read || !(read = read_input(E_)))
            throw e_any("Unable to reach initial trajectory epoch before the end of the input file");
        ++coverage_.read;
    }
    // The epoch that reached the window is the last one counted, so all earlier reads were before
    // the window. Example: 5 reads with the fifth inside give 4.
    before_window_ = coverage_.read - 1;
}

// Epochs taken by peek_reference come out first, so the bracket sees them in file order even after
// a look-ahead.
bool pathscore_processor::read_reference(tPVA_epoch& R) {
    if (upcoming_.count > 0) {
        R = upcoming_.at(0);
        upcoming_.pop_front();
        return true;
    }
    return fetch_reference(R);
}

// Returns the i-th reference epoch after R2 without consuming it, reading into upcoming_ as
// needed. It returns null at the end of the reference or when upcoming_ has no room, so the hole
// rule then sees fewer epochs.
const tPVA_epoch* pathscore_processor::peek_reference(std::size_t i) {
    // An epoch read ahead is never dropped: with no room left, there is none to look at.
    while (upcoming_.count <= i) {
        if (upcoming_.full()) return nullptr;
        tPVA_epoch R;
        if (!fetch_reference(R)) return nullptr;
        upcoming_.push_back(R);
    }
    return &upcoming_.at(i);
}

// The single point where reference epochs enter: it takes the read-ahead buffer, then the file,
// and keeps the count and first and last times that spans_text reports.
bool pathscore_processor::fetch_reference(tPVA_epoch& R) {
    // A failed read leaves R unusable: the callers drop it (R2 falls back on R1).
    if (reference_ended_) return false;
    if (reference_ahead_.next < reference_ahead_.epochs.size())
        R = reference_ahead_.epochs[reference_ahead_.next++];
    else if (!input_->read_reference_epoch(&R))
        return false;
    // Post-increment: only the first epoch counted since the last reset sets the first time.
    // reach_window_reference resets the count to 0, so the span starts at the first epoch inside
    // the window.
    if (reference_count_++ == 0) reference_first_s_ = R.time;
    reference_last_s_ = R.time;
    return true;
}

// Sets R1 to the first reference epoch at or after epoch_first, R2 to the next one, and then
// advances the bracket to E_. Failures are left in window_failure_ for report_run to put in front
// of its message.
void pathscore_processor::reach_window_reference() {
    // A reference that never reaches the input is not a failure here: the walk goes on, counts every
    // epoch as not compared, and the end of the run says why, with the time spans of both.
    bool read = read_reference(R1_);
    while (read && plan_->options().epoch_first_ > R1_.time) {
        reference_count_ = 0;  // only the epochs inside the window count for the span
        read = read_reference(R1_);
    }
    have_reference_ = read;
    if (!read) {
        reference_ended_ = reference_exhausted_ = true;
        window_failure_ = "Unable to reach initial reference trajectory epoch before the end of the input file";
        return;
    }
    // The first step reads the epoch after R1; a single reference epoch brackets only its own time.
    R2_ = R1_;
    // This first step pushes R1 into passed_, leaves R1 unchanged (R2 was set to it) and reads the
    // real successor into R2. With no successor, R2 stays equal to R1 and reference_ended_ is set.
    step_reference();
    if (!advance_reference())
        window_failure_ =
            "Error while trying to align reference and input trajectory. Check reference trajectory file.";
}

// Shifts the bracket one reference epoch forward: the old R1 goes to passed_, where the
// interpolation bound looks for earlier epochs. At the end of the reference, R2 repeats R1, so the
// last bracket has an interval of 0.
void pathscore_processor::step_reference() {
    passed_.push_back(R1_);
    R1_ = R2_;
    if (!read_reference(R2_)) {
        R2_ = R1_;
        reference_ended_ = true;
    }
}

// Steps until R2 is at or after E_. It fails only when the reference has ended with R2 still
// before E_, and marks that as final, so later epochs are not read for again.
bool pathscore_processor::advance_reference() {
    while (E_.time > R2_.time) {
        if (reference_ended_) {
            reference_exhausted_ = true;
            return false;
        }
        step_reference();
    }
    return true;
}

// Each epoch that reaches this point ends in exactly one count, or in compared by way of
// compare_between: after_reference, before_reference or in_reference_gap.
void pathscore_processor::compare_or_count(epoch_sink& outputs) {
    if (nearest_pairing_) {
        compare_nearest(outputs);
        return;
    }
    // Once the reference is exhausted, the short-circuit skips advance_reference for every later
    // epoch.
    if (reference_exhausted_ || !advance_reference()) {
        ++coverage_.after_reference;
        outputs.not_compared(E_);
        return;
    }
    // Only possible while E_ precedes the first reference epoch, because the bracket never moves
    // back.
    if (E_.time < R1_.time) {
        ++coverage_.before_reference;
        outputs.not_compared(E_);
        return;
    }
    // No interpolation across a hole of the reference: on a curve it would invent the error. An epoch at
    // a reference epoch's time (within at_reference_epoch_s) needs none: it is compared with that epoch.
    const reference_hole_rule& holes = coverage_.reference_holes;
    // 0 when R2 repeats R1 at the end of the reference.
    const double interval = R2_.time - R1_.time;
    // An epoch within at_reference_epoch_s of either end is compared with that epoch alone, passed
    // as both before and after, so that no interpolation spans the hole.
    if (reference_hole(interval)) {
        if (std::fabs(E_.time - R1_.time) <= reference_hole_rule::at_reference_epoch_s) {
            compare_between(R1_, R1_, outputs);
        } else if (std::fabs(R2_.time - E_.time) <= reference_hole_rule::at_reference_epoch_s) {
            compare_between(R2_, R2_, outputs);
        } else {
            ++coverage_.in_reference_gap;
            outputs.not_compared(E_);
        }
        return;
    }
    // Intervals below the hole limit but still long are interpolated and only counted, for the
    // note in coverage_text.
    if (holes.is_long(interval)) ++coverage_.interpolated_over_long_interval;
    compare_between(R1_, R2_, outputs);
}

// The comparer's record is copied so that the reference pointers can be set on the copy; before
// and after must stay valid for as long as the outputs use the record.
void pathscore_processor::compare_between(const tPVA_epoch& before, const tPVA_epoch& after, epoch_sink& outputs) {
    // The outputs hear what the comparison found with the reference epochs it was made with.
    compared_epoch c = comparer_.compare(E_, before, after, result_);
    c.reference_before = &before;
    c.reference_after = &after;
    outputs.compared(c);
    // Post-increment: the first comparison also sets the start of the compared span.
    if (coverage_.compared++ == 0) coverage_.first_compared_s = E_.time;
    coverage_.last_compared_s = E_.time;
    // From the second comparison on, the outputs also receive the current R1_ after each
    // comparison.
    if (first_comparison_)
        first_comparison_ = false;
    else
        outputs.reference_epoch(R1_);
}

// The coverage count charged when no epoch is near enough defaults to in_reference_gap, the case
// of an epoch inside the reference span.
void pathscore_processor::compare_nearest(epoch_sink& outputs) {
    // The candidates: R1 and R2 around E, the first reference epoch before the reference starts, the last
    // after it ends. Of two equally near, the earlier.
    const tPVA_epoch* nearest = nullptr;
    std::uint64_t* missed = &coverage_.in_reference_gap;
    if (!have_reference_) {
        missed = &coverage_.after_reference;
    } else if (reference_exhausted_ || !advance_reference()) {
        nearest = &R2_;  // the last reference epoch
        missed = &coverage_.after_reference;
    } else if (E_.time < R1_.time) {
        nearest = &R1_;
        missed = &coverage_.before_reference;
    } else {
        // <= gives the tie to R1. Example: R1 at 10 s, E at 10.5 s, R2 at 11 s: 0.5 <= 0.5 picks
        // R1.
        nearest = E_.time - R1_.time <= R2_.time - E_.time ? &R1_ : &R2_;
    }
    // The negated <= also refuses a NaN time difference. Example: a difference of 0.3 s with
    // max_time_difference 0.2 s is counted as missed.
    if (nearest == nullptr || !(std::fabs(E_.time - nearest->time) <= max_time_difference_s_)) {
        ++*missed;
        outputs.not_compared(E_);
        return;
    }
    // No interpolation: the differences, and every output that takes the reference at E from the
    // comparison (the alignment's pairs, the relative errors, the systematic errors), are of that epoch.
    compare_between(*nearest, *nearest, outputs);
}

// True when the interval is a hole: always above the plan's limit, and also, in the band where
// motion decides, when the motion around it could make interpolation err beyond the tolerance.
bool pathscore_processor::reference_hole(double interval_s) {
    const reference_hole_rule& holes = coverage_.reference_holes;
    if (!holes.is_hole(interval_s)) return false;
    if (!holes.motion_decides(interval_s)) return true;
    // Consecutive input epochs mostly fall between the same two reference epochs: decided once.
    if (!any_hole_decided_ || hole_decided_for_s_ != R1_.time) {
        hole_decided_ = holes.beyond_tolerance(interpolation_error_bound(interval_s));
        hole_decided_for_s_ = R1_.time;
        any_hole_decided_ = true;
    }
    return hole_decided_;
}

// Bounds the error of linear interpolation over an interval of h seconds from the accelerations
// estimated on three epochs at least h apart on either side. It gives infinity when neither side
// has three such epochs.
double pathscore_processor::interpolation_error_bound(double interval_s) {
    const double h = interval_s;
    // Before R1: R1, the latest passed epoch at least h before it, and the latest at least h before that.
    const tPVA_epoch* before[3] = {&R1_, nullptr, nullptr};
    int found_before = 1;
    // Walks passed_ from the newest backwards. Example: h = 1 s and R1 at 100 s take the latest
    // epoch at ≤ 99 s, then the latest at ≤ its time − 1 s.
    for (std::size_t i = passed_.count; i-- > 0 && found_before < 3;) {
        const tPVA_epoch& p = passed_.at(i);
        if (p.time <= before[found_before - 1]->time - h) before[found_before++] = &p;
    }
    // After R2: R2, the first epoch at least h after it, and the first at least h after that.
    const tPVA_epoch* after[3] = {&R2_, nullptr, nullptr};
    int found_after = 1;
    // peek_reference may read new epochs into upcoming_; read_reference later gives them to the
    // bracket, so none is lost.
    for (std::size_t i = 0; found_after < 3; ++i) {
        const tPVA_epoch* u = peek_reference(i);
        if (u == nullptr) break;
        if (u->time >= after[found_after - 1]->time + h) after[found_after++] = u;
    }
    // In this frame pos holds latitude and longitude in degrees and height in metres; otherwise
    // the positions are already metres.
    const bool geodetic = plan_->output_frame() == frame_code::LPH_ENU_HPR;
    const bool attitude = plan_->reference_attitude_compared();
    // Positions on North, East, Down (or Up) metres about R1, so that latitude and longitude steps count as
    // lengths.
    const wgs84::metres_per_degree metres = wgs84::metres_per_degree_at(R1_.pos[0], R1_.pos[2]);
    const auto metres_of = [&](const tPVA_epoch& e) {
        if (!geodetic) return Eigen::Vector3d(e.pos[0], e.pos[1], e.pos[2]);
        return Eigen::Vector3d(metres.latitude * (e.pos[0] - R1_.pos[0]),
                               metres.longitude * angles::longitude_difference(R1_.pos[1], e.pos[1]),
                               e.pos[2] - R1_.pos[2]);
    };
    const auto rotation_of = [](const tPVA_epoch& e) {
        const double k = angles::degree;
        return ned_from_body_rotation(e.att[0] * k, e.att[1] * k, e.att[2] * k);
    };
    // −1 means no side has been measured yet: if both sides lack three epochs it stays −1 and the
    // bound is infinite.
    double acceleration = -1.0, angular_acceleration = 0.0;
    for (const auto& side : {std::make_pair(before, found_before), std::make_pair(after, found_after)}) {
        if (side.second < 3) continue;
        // In time order: the side before R1 was gathered backwards.
        const bool backwards = side.first == before;
        const tPVA_epoch& a = *side.first[backwards ? 2 : 0];
        const tPVA_epoch& b = *side.first[1];
        const tPVA_epoch& c = *side.first[backwards ? 0 : 2];
        acceleration = std::max(acceleration, interpolation_bound::acceleration(metres_of(a), metres_of(b),
                                                                                 metres_of(c), a.time, b.time, c.time));
        if (attitude)
            angular_acceleration =
                std::max(angular_acceleration,
                         interpolation_bound::angular_acceleration(rotation_of(a), rotation_of(b), rotation_of(c),
                                                                   a.time, b.time, c.time));
    }
    // An unknown bound is infinite, so beyond_tolerance receives the largest possible error.
    if (acceleration < 0.0) return std::numeric_limits<double>::infinity();
    // Attitude error counts as the lateral displacement of a point attitude_lever_m away, so that
    // it compares with the position error in metres.
    return std::max(interpolation_bound::linear_interpolation_error(acceleration, h),
                    reference_hole_rule::attitude_lever_m *
                        interpolation_bound::linear_interpolation_error(angular_acceleration, h));
}

// Residual and redundancy analyses run after the walk and feed the same statistics_. That is why
// the statistics are copied into the results only after them.
pathscore_processor::results pathscore_processor::run(epoch_sink& outputs) {
    walk_all(outputs);
    results found;
    if (plan_->residuals_analysed()) analyse_residuals(found);
    if (plan_->redundancies_analysed()) analyse_redundancies(found);
    found.statistics = statistics_;
    found.comparer = comparer_;
    found.coverage = coverage_;
    return found;
}

// Walk and report only, without residuals, redundancies or a copy of the statistics.
comparison_coverage pathscore_processor::walk_only(epoch_sink& outputs) {
    walk_all(outputs);
    return coverage_;
}

// Resets all state of an earlier walk, so a processor can walk again. It throws if link was not
// called.
void pathscore_processor::walk_all(epoch_sink& outputs) {
    if (!initialised_) throw e_any("Trying to start processing without initializing the processor");

    // window_failure_ is cleared here because report_run puts any message left in it in front of
    // its error.
    coverage_ = comparison_coverage();
    nearest_pairing_ = plan_->nearest_pairing();
    max_time_difference_s_ = plan_->options().pairing_max_time_difference_;
    have_reference_ = false;
    intervals_ = interval_median();
    reference_count_ = 0;
    reference_exhausted_ = false;
    reference_ended_ = false;
    window_failure_ = nullptr;

    log("DEBUG", "Aligning trajectory initial epochs ...", 2);
    const pathscore_options& options = plan_->options();
    const bool comparing = plan_->comparing();
    // The read-ahead must come before reach_window_input, because the gap and hole rules need the
    // medians; read_input then serves those same epochs again.
    read_ahead_input();
    coverage_.data_gaps =
        data_gap_rule::of(options.nominal_freq_, options.data_gap_threshold_, input_ahead_.median_interval());
    if (comparing) {
        read_ahead_reference();
        coverage_.reference_holes = reference_hole_rule::of(
            options.max_reference_gap_, reference_ahead_.median_interval(), options.interpolation_tolerance_);
    }
    // Room for the reference epochs the hole rule looks at: 2 × 2 s on each side of an interval.
    const reference_hole_rule& holes = coverage_.reference_holes;
    // Size of the passed_ and upcoming_ buffers, 0 when no motion test can run. For example, a
    // median of 0.5 s and a longest_default_s of 2 s would give 8 + ceil(8) = 16; the size is
    // capped at 65536.
    const std::size_t around =
        comparing && !nearest_pairing_ && holes.motion_decides(0.0) && holes.median_interval_s > 0.0
            ? static_cast<std::size_t>(std::min(65536.0, 8.0 + std::ceil(2.0 * reference_hole_rule::longest_default_s /
                                                                         holes.median_interval_s)))
            : 0;
    passed_.reset(around);
    upcoming_.reset(around);
    any_hole_decided_ = false;
    // E_ is the first epoch in the window from here on; the reference is aligned to it.
    reach_window_input();
    coverage_.in_window = 1;
    input_first_s_ = input_last_s_ = E_.time;
    if (comparing) reach_window_reference();

    log("DEBUG", "Begining trajectory processing...", 2);
    statistics_.initialize(*plan_);
    statistics_.set_data_gap_rule(coverage_.data_gaps);
    // The comparer is initialized only once the windows are reached, and again on each walk, so
    // its statistics start empty.
    comparer_.initialize(*plan_);
    outputs.begin_walk(coverage_.data_gaps);
    if (comparing) outputs.begin_comparison(coverage_.data_gaps);
    walk(outputs, comparing);
    report_run(comparing);
}

// E_ is the epoch being analysed and N_ its successor, read one step ahead so that add_epoch sees
// the step between them.
void pathscore_processor::walk(epoch_sink& outputs, bool comparing) {
    const double epoch_last = plan_->options().epoch_last_;
    first_comparison_ = true;
    // N_ starts as the first epoch, so the first pass analyses E_ and reads its successor.
    N_ = E_;
    statistics_.set_first_epoch_time(E_.time);
    double last_progress_time = E_.time;

    // The test is on the epoch just analysed, so the first epoch at or after epoch_last is still
    // analysed, as the last. Example: epoch_last 10 s and epochs at 9, 10 and 11 s analyse 9 and
    // 10; 11 is read but neither counted in the window nor analysed.
    while (epoch_last > E_.time) {
        E_ = N_;
        const bool has_successor = read_input(N_);
        std::optional<double> speed;
        if (has_successor) {
            ++coverage_.read;
            // N lies inside the window unless E already reached its end (E is then analysed last).
            if (E_.time < epoch_last) {
                ++coverage_.in_window;
                input_last_s_ = N_.time;
            }
            if (N_.time >= last_progress_time + progress_interval) {
                log("DEBUG", fmt::format("Processing epoch at time = {:f} s ...", N_.time), 3);
                last_progress_time = N_.time;
            }
            // Each analysed epoch with a successor adds its interval to the median checked in
            // report_run.
            speed = statistics_.add_epoch(E_, N_);
            intervals_.add(N_.time - E_.time);
        } else {
            // The final epoch of the input is analysed like the others, without a step to a successor.
            speed = statistics_.add_final_epoch(E_);
        }
        ++coverage_.analysed;
        outputs.trajectory_epoch(E_, speed);
        if (comparing) compare_or_count(outputs);
        // An input that ends inside the window stops after analysing its final epoch.
        if (!has_successor) break;
    }
    // E_ is the last epoch analysed here, either at or after epoch_last or the end of the input.
    statistics_.set_last_epoch_time(E_.time);
}

namespace {

// The hole limit of the coverage item: "max_reference_gap (2 s)" when given, the default's derivation else.
std::string hole_limit_text(const reference_hole_rule& rule, const std::optional<double>& max_reference_gap) {
    // max_reference_gap is read only when the rule came from it; an infinite limit is shown as "no
    // limit".
    if (rule.from_option)
        return fmt::format("max_reference_gap ({:g} s{})", *max_reference_gap,
                           std::isfinite(rule.max_interval_s) ? "" : ": no limit");
    if (rule.median_interval_s > 0.0)
        return fmt::format("{:g} s (max_reference_gap not given: 4 × the reference's median interval of {:g} s, at "
                           "most {:g} s{})",
                           rule.max_interval_s, rule.median_interval_s, reference_hole_rule::longest_default_s,
                           rule.motion_decides(rule.max_interval_s) && rule.max_interval_s < reference_hole_rule::longest_default_s
                               ? fmt::format("; up to {:g} s only where the reference's motion could make the "
                                             "interpolation wrong by more than interpolation_tolerance ({:g} m)",
                                             reference_hole_rule::longest_default_s, rule.interpolation_tolerance_m)
                               : std::string());
    return fmt::format("{:g} s (max_reference_gap not given, and no median interval of the reference)",
                       rule.max_interval_s);
}

}  // namespace

// One-line summary of the counts of comparison_coverage. The "not compared" wording follows the
// pairing mode, because nearest pairing misses epochs by time difference and not by holes.
std::string pathscore_processor::coverage_text() const {
    const comparison_coverage& c = coverage_;
    const reference_hole_rule& holes = c.reference_holes;
    const std::string span =
        c.compared > 0 ? fmt::format(" from {} s to {} s", c.first_compared_s, c.last_compared_s) : std::string();
    const std::string missed =
        nearest_pairing_ ? fmt::format("without a reference epoch within max_time_difference ({:g} s)",
                                       max_time_difference_s_)
                         : "inside reference holes longer than " +
                               hole_limit_text(holes, plan_->options().max_reference_gap_);
    return fmt::format("{} input epochs read, {} inside the time window, {} analysed, {} compared with the "
                       "reference{}; not compared: {} before the reference starts, {} after it ends, {} {}",
                       c.read, c.in_window, c.analysed, c.compared, span, c.before_reference, c.after_reference,
                       c.in_reference_gap, missed) +
           (!nearest_pairing_ && holes.median_interval_s > 0.0
                ? fmt::format("; {} compared by interpolating over reference intervals longer than 2 × its median "
                              "interval ({:g} s)",
                              c.interpolated_over_long_interval, holes.long_interval_s)
                : std::string()) +
           (c.quality_left_out > 0
                ? fmt::format("; {} input records left out before the analysis for their quality flag "
                              "(rtklib_accept_quality \"{}\")",
                              c.quality_left_out, plan_->options().trajectory_rtklib_accept_quality_text_)
                : std::string()) +
           (c.gps_week >= 0 ? fmt::format("; times are seconds of GPS week {}", c.gps_week) : std::string());
}

// Reads the reference to its end, so it must come after the walk. report_run calls it only when it
// is about to throw.
std::string pathscore_processor::spans_text() {
    // The reference was read only as far as the input needed: its end is found now.
    tPVA_epoch unused;
    // Each remaining epoch passes through fetch_reference, which moves reference_last_s_ forward.
    while (read_reference(unused)) {
    }
    std::string reference = fmt::format("from {} s to {} s", reference_first_s_, reference_last_s_);
    // No epoch counted means the reference ended before the window; the message names epoch_first
    // only when it is above −1.
    if (reference_count_ == 0)
        reference = plan_->options().epoch_first_ > -1.0
                        ? fmt::format("without any epoch at or after epoch_first ({} s)", plan_->options().epoch_first_)
                        : std::string("without any epoch");
    return fmt::format("input from {} s to {} s, reference {}", input_first_s_, input_last_s_, reference);
}

// Adds the run's warnings and summary items; when comparing, no compared epoch is an error.
void pathscore_processor::report_run(bool comparing) {
    // A window that starts after much of the data (epoch_first -1 s of s="r" with times made negative by a
    // time offset) would otherwise change every figure without a word.
    if (static_cast<double>(before_window_) > window_warning_share * static_cast<double>(coverage_.read))
        add_item("WARN", fmt::format("The time window leaves out {} of the {} input epochs read ({:.1f} %, more "
                                     "than {:g} %): the input starts at {} s, before epoch_first ({} s); check "
                                     "the time_interval of the options and the time offsets",
                                     before_window_, coverage_.read,
                                     100.0 * static_cast<double>(before_window_) / static_cast<double>(coverage_.read),
                                     100.0 * window_warning_share, input_read_first_s_,
                                     plan_->options().epoch_first_));
    // Repeated times are reported before the throw too, so the error report holds them even when
    // the run fails.
    if (comparing && coverage_.compared == 0) {
        // Statistics of nothing would read as a perfect match.
        std::string message = window_failure_ ? std::string(window_failure_) + " " : std::string();
        message += "No input epoch was compared with the reference (" + spans_text() + "): " + coverage_text();
        input_->report_repeated_times(errors_);
        throw e_any(message, processor_name, "run");
    }
    input_->report_repeated_times(errors_);
    coverage_.quality_left_out = input_->get_quality_left_out();
    // −1 marks an input without a GPS week, which coverage_text then leaves out.
    coverage_.gps_week = input_->get_gps_week().value_or(-1);

    coverage_.data_gap_count = static_cast<std::uint64_t>(statistics_.get_data_gaps().get_count());

    if (comparing) {
        coverage_.no_protection_level = static_cast<std::uint64_t>(comparer_.get_no_protection_level_epochs());
        // Epochs left out for their quality flag were not compared either.
        const double share = coverage_.compared_share();
        const char* const left_out =
            coverage_.quality_left_out > 0 ? " and of those left out for their quality flag" : "";
        if (share < coverage_warning_share)
            add_item("WARN", fmt::format("Only {:.1f} % of the analysed input epochs{} were compared with the "
                                         "reference (fewer than {:g} %): {}",
                                         100.0 * share, left_out, 100.0 * coverage_warning_share, coverage_text()));
        else
            add_item("SUCCESS", fmt::format("Comparison coverage, {:.1f} % of the analysed input epochs{}: {}",
                                            100.0 * share, left_out, coverage_text()));
        // Warns when every compared distance is at rounding level, meaning the input is likely the
        // reference file itself.
        if (input_equals_reference())
            add_item("WARN",
                     fmt::format("The input equals the reference at every compared epoch ({} epochs): every "
                                 "difference is zero, so there is no error to assess, nor to judge the "
                                 "stated σ by; check that the input is not the reference itself",
                                 coverage_.compared));
        if (coverage_.no_protection_level > 0)
            add_item(
                "WARN",
                fmt::format("{} of {} compared epochs have no protection level (their position covariance is "
                            "not positive definite{}): each counts as a protection level of zero, never "
                            "normal operation unless its error is zero, and is left out of the G-normalized "
                            "differences",
                            coverage_.no_protection_level, coverage_.compared,
                            plan_->options().Cxx_analysis_ON_
                                ? ""
                                : "; Cxx_analysis_ON is NO, so no standard deviation reaches the NED output"));
    }

    // Checked only with a nominal frequency and at least one measured interval. Example: 10 Hz
    // gives 0.1 s; a median of 0.25 s exceeds 0.2 s and warns.
    if (plan_->options().nominal_freq_ > 0.0 && intervals_.count() > 0) {
        const double nominal = 1.0 / plan_->options().nominal_freq_;
        const double median = intervals_.median();
        if (median > 2.0 * nominal || median < 0.5 * nominal)
            add_item("WARN", fmt::format("The median interval between input epochs, {:g} s, differs from "
                                         "1/nominal_freq = {:g} s (nominal_freq {:g} Hz) by more than a factor of "
                                         "2: the data gaps are counted against the nominal interval",
                                         median, nominal, plan_->options().nominal_freq_));
    }
}

// True only if at least one of the position, velocity and attitude distances was accumulated and
// every accumulated one stays at rounding level.
bool pathscore_processor::input_equals_reference() const {
    // Differences below a nanometre (and a nano-unit of velocity and attitude) are the rounding of equal
    // values: the interpolation at a reference epoch's own time gives back its values to the last bits only.
    constexpr double rounding = 1e-9;
    bool compared = false;
    for (const statistics_accumulator& distance :
         {comparer_.get_DIST_POS(), comparer_.get_DIST_VEL(), comparer_.get_DIST_ATT()}) {
        // A block that was switched off has no samples and does not decide.
        if (distance.get_count() == 0) continue;
        // The negation also returns false for a NaN maximum.
        if (!(distance.get_max() <= rounding)) return false;
        compared = true;
    }
    // With no distance accumulated at all, nothing is claimed equal.
    return compared;
}

// Each file is analysed into statistics_ with the dimension at the same index, so dims needs at
// least as many entries as files.
void pathscore_processor::analyse_residuals(results& found) {
    log("INFO", "Processing residuals ...", 2);
    const std::vector<std::string> files = plan_->options().get_residuals_files();
    const std::vector<int> dims = plan_->options().get_residuals_dims();
    residuals_reader reader;
    // A copy of the residual statistics is kept after each file, one entry per file in file order.
    for (std::size_t i = 0; i < files.size(); ++i) {
        reader.analyse(files[i], dims[i], statistics_);
        found.residuals.push_back(statistics_.get_residuals());
    }
}

// Same per-file pattern for redundancies; the reader takes the plan.
void pathscore_processor::analyse_redundancies(results& found) {
    log("INFO", "Processing redundancies ...", 2);
    const std::vector<std::string> files = plan_->options().get_redundancies_files();
    const std::vector<int> dims = plan_->options().get_redundancies_dims();
    redundancies_reader reader(*plan_);
    for (std::size_t i = 0; i < files.size(); ++i) {
        reader.analyse(files[i], dims[i], statistics_);
        found.redundancies.push_back(statistics_.get_redundancies());
    }
}
