/*
 * Builds a JSON document of one run's accuracy figures and renders it as a text report and as a
 * few console lines. The constructor fills json_ from the run plan, the coverage counts, the
 * comparer's accumulators and the walk figures, section by section. check_requirements then reads
 * back sections already written (position errors, consistency, systematic errors), so it runs
 * last. The text, console and requirement methods read only json_ and requirements_. That lets
 * from_document rebuild a summary from a saved document and print it the same way. Absent sections
 * are simply left out, and each renderer tests for a key before reading it.
 */
#include "output/accuracy_summary.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "analysis/accuracy_accumulator.h"
#include "analysis/pathscore_comparer.h"
#include "output/drift_summary.h"
#include "analysis/signed_error_statistics.h"
#include "analysis/trajectory_overview.h"
#include "analysis/trajectory_statistics.h"
#include "output/gps_time_text.h"
#include "output/json_lookup.h"
#include "output/table_text.h"
#include "plan/run_plan.h"
#include "analysis/quantile_sketch.h"

namespace {

using json = nlohmann::json;

// Beyond this factor between the stated σ and the errors the verdict says which way the σ is off.
constexpr double consistency_tolerance = 1.1;

// The order is the axis index of within_sigma: 0 north, 1 east, 2 vertical; the constructor and
// text() both index by it.
const char* const axis_keys[] = {"north", "east", "vertical"};

// Every caller here checks that whole is above zero first; a zero whole would give NaN or infinity
// rather than a share.
double share(std::uint64_t part, std::uint64_t whole) {
    return static_cast<double>(part) / static_cast<double>(whole);
}

// The distributions of a group that hold samples, under their keys; none when all are empty.
template <std::size_t N>
void add_group(json& summary, json& sketches, const char* group, const char* const (&keys)[N],
               const quantile_sketch* const (&groups)[N]) {
    // Only distributions that hold samples are written, under the same key in figures and in
    // group_sketches, so each figure has the sketch it came from.
    json figures = json::object();
    json group_sketches = json::object();
    for (std::size_t i = 0; i < N; ++i) {
        if (groups[i]->count() == 0) continue;
        figures[keys[i]] = accuracy_summary::distribution(*groups[i]);
        group_sketches[keys[i]] = groups[i]->to_json();
    }
    // Leaving the group key out when every sketch is empty is what the later json_.contains tests
    // rely on; a present group always has at least one member.
    if (figures.empty()) return;
    summary[group] = figures;
    sketches[group] = group_sketches;
}

// An empty unit marks a share, printed bare with four decimals; a distance or time gets three
// decimals and its unit, e.g. 0.5 "m" gives the figure and " m".
std::string metres_or_share(double value, const char* unit) {
    return *unit ? accuracy_summary::figure_text(value, 3) + " " + unit : accuracy_summary::figure_text(value, 4);
}

// A share (0..1) as a percentage of at least four significant digits, e.g. "87.50".
std::string percent(double share, int decimals = 1) {
    // The share is scaled to percent before formatting, e.g. 0.875 becomes 87.5 at the given
    // number of decimals.
    return accuracy_summary::figure_text(100.0 * share, decimals);
}

// A figure of an object, or none.
std::optional<double> figure(const json& object, const char* key) {
    // A missing key and a non-number (such as a null) both give none, so a requirement whose
    // figure is absent is reported without a value.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

}  // namespace

// The percentile_keys and percentiles arrays are read in parallel by index, one key per
// percentile. An empty sketch gives an empty object, not zeros.
json accuracy_summary::distribution(const quantile_sketch& sketch) {
    json d = json::object();
    if (sketch.count() == 0) return d;
    d["count"] = sketch.count();
    d["mean"] = sketch.mean();
    d["rms"] = sketch.rms();
    d["max"] = sketch.max();
    for (std::size_t i = 0; i < std::size(percentiles); ++i) d[percentile_keys[i]] = sketch.percentile(percentiles[i]);
    return d;
}

// column_largest lets table_text align a figure with the largest value of its column.
std::string accuracy_summary::figure_text(double value, int decimals, double column_largest) {
    return table_text::figure(value, decimals, column_largest);
}

// Without a unit the value is a share, shown as a percentage with one decimal, e.g. 0.95 shows as
// 95.0 followed by " %".
std::string accuracy_summary::requirement_figure(double value, const char* unit) {
    return *unit ? figure_text(value, 3) + " " + unit : figure_text(100.0 * value, 1) + " %";
}

// Recovers a requirement's unit from its name when a saved document is read back. The names must
// stay in step with check_requirements: "s" for max_time_offset, "m" for the names check_distance
// pushes, and "" for the shares.
const char* accuracy_summary::requirement_unit(const std::string& name) {
    if (name == "max_time_offset") return "s";
    return name == "horizontal_95" || name == "vertical_95" || name == "horizontal_max" || name == "vertical_max" ||
                   name == "max_lever_arm"
               ? "m"
               : "";
}

// The negated comparison also sends a NaN mean to the no-error text. k is the factor between the
// errors and the stated σ. For example, NEES mean 12 gives k = 2, above 1.1, so σ is too
// optimistic by about 2.0. NEES mean 0.75 gives k = 0.5, below 1/1.1 ≈ 0.909, so σ is too
// pessimistic by 2.0. Means from about 2.48 to 3.63 count as consistent.
std::string accuracy_summary::consistency_verdict(double nees_mean) {
    // Errors of zero (the input is the reference) say nothing of the σ; a ratio to them would be infinite.
    if (!(nees_mean >= no_error_nees)) return "no error to judge the stated σ by (NEES mean 0)";
    const double k = std::sqrt(nees_mean / 3.0);
    if (k > consistency_tolerance) return fmt::format("stated σ too optimistic by a factor of about {:.1f}", k);
    if (k < 1.0 / consistency_tolerance)
        return fmt::format("stated σ too pessimistic by a factor of about {:.1f}", 1.0 / k);
    return "stated σ consistent with the errors";
}

// The sections are added in a fixed order because check_requirements, called near the end, reads
// position_error_m, consistency and systematic_errors from json_. Sketches are gathered alongside
// and written last.
accuracy_summary::accuracy_summary(const run_plan& plan, const comparison_coverage& coverage,
                                   const pathscore_comparer& comparer, const std::string& version,
                                   const walk_figures& walk) {
    const pathscore_options& options = plan.options();
    const bool comparing = plan.comparing();
    json_["format"] = 1;
    json_["version"] = version;
    json_["input"] = {{"file", options.get_trajectory_input_file()}, {"frame", options.get_trajectory_input_CRF()}};
    // The reference entry exists only when comparing; text() prints the Reference line only when
    // the key is present.
    if (comparing)
        json_["reference"] = {{"file", options.get_ref_sol_file()}, {"frame", options.get_ref_sol_CRF()}};
    json_["output_frame"] = options.get_output_CRF();
    // A taken origin carries latitude, longitude, height and its source. Local axes without an
    // origin carry only a source. text() tells the two apart by the presence of latitude.
    if (const auto& taken = plan.taken_local_origin())
        json_["local_origin"] = {{"latitude", taken->llh[0]},
                                 {"longitude", taken->llh[1]},
                                 {"height", taken->llh[2]},
                                 {"source", taken->source}};
    else if (plan.on_local_axes())
        json_["local_origin"] = {{"source", "none: local axes"}};

    // compared and not_compared are added only when comparing. text() and console_lines branch on
    // the presence of "compared".
    json epochs = {{"read", coverage.read}, {"in_window", coverage.in_window}, {"analysed", coverage.analysed}};
    if (comparing) {
        epochs["compared"] = coverage.compared;
        epochs["not_compared"] = {{"before_reference", coverage.before_reference},
                                  {"after_reference", coverage.after_reference},
                                  {"in_reference_gap", coverage.in_reference_gap},
                                  {"total", coverage.not_compared()}};
        // Compared, but interpolated over a reference interval longer than twice the reference's median.
        epochs["interpolated_over_long_interval"] = coverage.interpolated_over_long_interval;
        // Counted where a protection level is used: the availability test and the G-normalized differences.
        if (plan.protection_levels().formed())
            epochs["no_protection_level"] = coverage.no_protection_level;
    }
    // quality_left_out appears only when some epoch was dropped for its flag; a zero count is not
    // written.
    if (coverage.quality_left_out > 0) epochs["quality_left_out"] = coverage.quality_left_out;
    json_["epochs"] = epochs;
    // The data gaps of the input and the rule they were counted by (the report's NUMBER OF GAPS).
    const data_gap_rule& gaps = coverage.data_gaps;
    // The gap count is always written. The interval and threshold are written only when the rule
    // had a nominal interval to measure by, and text() tests nominal_interval_s for that.
    json data_gaps = {{"count", coverage.data_gap_count}};
    if (gaps.nominal_from != data_gap_rule::origin::none) {
        data_gaps["nominal_interval_s"] = gaps.nominal_interval_s;
        data_gaps["nominal_interval_from"] = gaps.nominal_source();
        data_gaps["threshold_s"] = gaps.threshold_s;
        data_gaps["threshold_from"] = gaps.threshold_source();
    }
    json_["data_gaps"] = data_gaps;
    // The span needs at least one compared epoch and finite first and last times. Otherwise it is
    // left out rather than written with infinite bounds.
    if (comparing && coverage.compared > 0 && std::isfinite(coverage.first_compared_s) &&
        std::isfinite(coverage.last_compared_s))
        json_["compared_span"] = {{"first", coverage.first_compared_s},
                                  {"last", coverage.last_compared_s},
                                  {"seconds", coverage.last_compared_s - coverage.first_compared_s}};
    // Times of week- or date-stamped files are seconds of this GPS week, continuing past its end.
    if (coverage.gps_week >= 0) json_["gps_week"] = coverage.gps_week;
    // The trajectory section depends only on the trajectory statistics; its optional figures
    // further depend on walk.overview.
    if (walk.trajectory != nullptr) add_trajectory(plan, coverage, walk);

    // Each add_group call writes both the figures under json_ and the matching sketches under the
    // local sketches object.
    const accuracy_accumulator& a = comparer.get_accuracy();
    json sketches = json::object();
    add_group(json_, sketches, "position_error_m", {"horizontal", "vertical", "3d", "north", "east"},
              {&a.position_horizontal(), &a.position_vertical(), &a.position_3d(), &a.position_north(),
               &a.position_east()});
    // The presence of position_error_m only shows that some member has samples. The derived
    // figures copy the horizontal p50 and p95 and double its RMS, e.g. an RMS of 0.4 m gives 2DRMS
    // 0.8 m.
    if (json_.contains("position_error_m")) {
        // The names users know: CEP is the horizontal 50 %, R95 its 95 %, 2DRMS twice its RMS.
        json& horizontal = json_["position_error_m"]["horizontal"];
        horizontal["cep"] = horizontal["p50"];
        horizontal["r95"] = horizontal["p95"];
        horizontal["2drms"] = 2.0 * a.position_horizontal().rms();
    }
    add_group(json_, sketches, "velocity_error_mps", {"horizontal", "vertical", "3d"},
              {&a.velocity_horizontal(), &a.velocity_vertical(), &a.velocity_3d()});
    add_group(json_, sketches, "attitude_error_deg", {"heading", "pitch", "roll", "total"},
              {&a.attitude_heading(), &a.attitude_pitch(), &a.attitude_roll(), &a.attitude_total()});
    // Signed errors and the per-flag breakdown are added only when the walk produced them.
    if (walk.signed_errors != nullptr) add_signed_errors(plan, *walk.signed_errors);
    if (walk.overview != nullptr) add_by_quality(plan, coverage, *walk.overview);

    // The section is written when any epoch was used or any was left out for a covariance that is
    // not positive definite. The NEES figures and shares exist only when at least one epoch was
    // used.
    const covariance_consistency& c = a.consistency();
    if (c.epochs > 0 || c.not_positive_definite > 0) {
        json consistency = {{"epochs", c.epochs}, {"not_positive_definite", c.not_positive_definite}};
        if (c.epochs > 0) {
            consistency["nees_mean"] = c.nees_mean();
            consistency["nees_within_95"] = c.fraction(c.nees_within_95);
            consistency["horizontal_nees_mean"] = c.horizontal_nees_mean();
            consistency["horizontal_nees_within_95"] = c.fraction(c.horizontal_nees_within_95);
            json within = json::object();
            json within_counts = json::object();
            // Each axis gets the shares within 1, 2 and 3 σ, plus the raw counts in within_counts,
            // in the same order.
            for (int axis = 0; axis < 3; ++axis) {
                within[axis_keys[axis]] = {{"1", c.fraction(c.within_sigma[axis][0])},
                                           {"2", c.fraction(c.within_sigma[axis][1])},
                                           {"3", c.fraction(c.within_sigma[axis][2])}};
                within_counts[axis_keys[axis]] = {c.within_sigma[axis][0], c.within_sigma[axis][1],
                                                  c.within_sigma[axis][2]};
            }
            consistency["within_sigma"] = within;
            // No factor without an error to take it from.
            if (c.nees_mean() >= no_error_nees) consistency["sigma_factor"] = std::sqrt(c.nees_mean() / 3.0);
            // The verdict is written even for a zero NEES mean, where consistency_verdict returns
            // its no-error text.
            consistency["verdict"] = consistency_verdict(c.nees_mean());
            // The sums and counts behind the figures, so that summaries of several runs combine.
            consistency["counts"] = {{"nees_sum", c.nees_sum},
                                     {"nees_within_95", c.nees_within_95},
                                     {"horizontal_nees_sum", c.horizontal_nees_sum},
                                     {"horizontal_nees_within_95", c.horizontal_nees_within_95},
                                     {"within_sigma", within_counts}};
        }
        json_["consistency"] = consistency;
    }

    // Integrity is reported only when the availability test runs and counted at least one epoch.
    // Each rate is the mean of its accumulator.
    if (plan.protection_levels().availability_test && comparer.get_normal_operation().get_count() > 0)
        json_["integrity"] = {{"test", availability_test_name},
                              {"epochs", comparer.get_normal_operation().get_count()},
                              {"normal_operation", comparer.get_normal_operation().get_mean()},
                              {"false_alarm", comparer.get_false_alarm().get_mean()},
                              {"fault_detection", comparer.get_fault_detection().get_mean()},
                              {"loss_of_integrity", comparer.get_loss_of_integrity().get_mean()},
                              {"missed_detection", comparer.get_missed_detection().get_mean()}};

    if (walk.systematic != nullptr) add_systematic_errors(*walk.systematic);
    // Corrections read from the options are added on every run, but only when one is nonzero.
    add_applied_corrections(options);

    // Must follow every section it reads; an earlier call would find no figures and mark each set
    // requirement as not met.
    check_requirements(plan, coverage);
    json list = json::array();
    // A requirement with no value is written without a "value" key, which from_document's figure()
    // turns back into none.
    for (const requirement& r : requirements_) {
        json item = {{"name", r.name}, {"limit", r.limit}};
        if (r.value) item["value"] = *r.value;
        item["met"] = r.met;
        list.push_back(item);
    }
    json_["requirements"] = list;
    // Always written, and true when no requirement is set.
    json_["requirements_met"] = requirements_met();
    // Sketches go last, after every group that feeds them.
    json_["sketches"] = sketches;
}

namespace {

// The data-gap rule in words, as the summary states it.
std::string gap_rule_text(const data_gap_rule& gaps) {
    // Without a nominal interval no gap can be measured, so the text states that none were
    // counted.
    if (gaps.nominal_from == data_gap_rule::origin::none) return "no interval to measure gaps by: none counted";
    return fmt::format("an interval between consecutive epochs longer than the nominal interval {} s ({}) by more "
                       "than {} s ({})",
                       accuracy_summary::figure_text(gaps.nominal_interval_s, 3), gaps.nominal_source(),
                       accuracy_summary::figure_text(gaps.threshold_s, 3), gaps.threshold_source());
}

// Mean, p50, p95 and max of a sketch; an empty object for an empty one.
json mean_p50_p95_max(const quantile_sketch& sketch) {
    // A shorter distribution than distribution(): mean, 50 %, 95 % and max only, for speed and
    // stated σ.
    json d = json::object();
    if (sketch.count() == 0) return d;
    d["mean"] = sketch.mean();
    d["p50"] = sketch.percentile(50.0);
    d["p95"] = sketch.percentile(95.0);
    d["max"] = sketch.max();
    return d;
}

}  // namespace

// Returns one of four static arrays of three names, indexed by component k of
// signed_error_statistics. Attitude is always heading, pitch, roll. The NED frame gives north,
// east, down. Otherwise, position is north, east, up and velocity is east, north, up. Both
// add_signed_errors and signed_error_text call it, so keys written and keys read match.
const char* const* accuracy_summary::signed_axis_keys(const std::string& group, bool ned) {
    static const char* const ned_keys[3] = {"north", "east", "down"};
    static const char* const lph_position[3] = {"north", "east", "up"};
    static const char* const lph_velocity[3] = {"east", "north", "up"};
    static const char* const attitude[3] = {"heading", "pitch", "roll"};
    if (group == "attitude_deg") return attitude;
    if (ned) return ned_keys;
    return group == "velocity_mps" ? lph_velocity : lph_position;
}

void accuracy_summary::add_trajectory(const run_plan& plan, const comparison_coverage& coverage,
                                      const walk_figures& walk) {
    // Only called when walk.trajectory is set; the dereference relies on that check in the
    // constructor.
    const trajectory_statistics& t = *walk.trajectory;
    json trajectory = json::object();
    const double first = t.get_first_epoch_time();
    const double last = t.get_last_epoch_time();
    json span = {{"first", first}, {"last", last}, {"seconds", last - first}};
    // UTC texts are added only with a known GPS week, because the times are seconds of that week.
    if (coverage.gps_week >= 0) {
        span["gps_week"] = coverage.gps_week;
        span["first_utc"] = gps_time_text::utc(coverage.gps_week, first);
        span["last_utc"] = gps_time_text::utc(coverage.gps_week, last);
    }
    trajectory["time_span"] = span;
    trajectory["epochs"] = coverage.analysed;
    // The median interval needs the overview and at least one counted interval.
    if (walk.overview != nullptr && walk.overview->intervals().count() > 0)
        trajectory["median_interval_s"] = walk.overview->intervals().median();
    // The epochs of the span (the last one, without a successor, ends it but is not analysed) over its length.
    if (coverage.in_window > 1 && last > first)
        trajectory["mean_rate_hz"] = static_cast<double>(coverage.in_window - 1) / (last - first);
    // The total time in gaps is recovered as mean × count, e.g. 3 gaps averaging 2 s give 6 s.
    // With no gaps, both figures are written as 0 so the text always finds them.
    const statistics_accumulator gaps = t.get_data_gaps();
    json gap_figures = {{"count", gaps.get_count()}, {"rule", gap_rule_text(coverage.data_gaps)}};
    if (gaps.get_count() > 0) {
        gap_figures["longest_s"] = gaps.get_max();
        gap_figures["total_s"] = gaps.get_mean() * gaps.get_count();
    } else {
        gap_figures["longest_s"] = 0.0;
        gap_figures["total_s"] = 0.0;
    }
    trajectory["gaps"] = gap_figures;
    trajectory["length_m"] = t.get_trajectory_length();
    if (walk.overview != nullptr) {
        // The speed and stated σ figures appear only when their sketches hold samples; stated σ is
        // keyed on the horizontal count alone.
        const trajectory_overview& o = *walk.overview;
        if (o.speed().count() > 0) trajectory["speed_mps"] = mean_p50_p95_max(o.speed());
        if (o.sigma_horizontal().count() > 0)
            trajectory["stated_sigma_m"] = {{"horizontal", mean_p50_p95_max(o.sigma_horizontal())},
                                            {"vertical", mean_p50_p95_max(o.sigma_vertical())}};
    }
    (void)plan;
    json_["trajectory"] = trajectory;
}

void accuracy_summary::add_signed_errors(const run_plan& plan, const signed_error_statistics& signed_errors) {
    // signed_error_text derives the same choice from the output_frame string "NED_NED_HPR", so the
    // axis names written here are the ones it looks up.
    const bool ned = plan.output_frame() == frame_code::NED_NED_HPR;
    const std::pair<signed_error_statistics::group, const char*> groups[] = {
        {signed_error_statistics::position, "position_m"},
        {signed_error_statistics::velocity, "velocity_mps"},
        {signed_error_statistics::attitude, "attitude_deg"}};
    json all = json::object();
    for (const auto& [g, key] : groups) {
        if (!signed_errors.has(g)) continue;
        const char* const* axes = signed_axis_keys(key, ned);
        json group = json::object();
        for (int k = 0; k < 3; ++k) {
            const signed_error_statistics::component c = signed_errors.get(g, k);
            // Components without samples are skipped. A group with none is dropped, and with no
            // groups the whole signed_error section is left out.
            if (c.count == 0) continue;
            group[axes[k]] = {{"count", c.count},
                              {"mean", c.mean},
                              {"std", c.std},
                              {"rms", c.rms},
                              {"min", c.min},
                              {"max", c.max},
                              {"lag1_autocorrelation", c.lag1_autocorrelation},
                              {"effective_count", c.effective_count},
                              {"bias", c.bias}};
        }
        if (!group.empty()) all[key] = group;
    }
    if (!all.empty()) json_["signed_error"] = all;
}

void accuracy_summary::add_by_quality(const run_plan& plan, const comparison_coverage& coverage,
                                      const trajectory_overview& overview) {
    // Nothing is written unless the input trajectory carries quality flags.
    if (!plan.trajectory().quality) return;
    json flags = json::object();
    for (const auto& [flag, share_of] : overview.by_quality()) {
        // The share is of the analysed epochs, e.g. 40 of 160 gives 0.25; it is 0 when nothing was
        // analysed.
        json item = {{"epochs", share_of.epochs},
                     {"share", coverage.analysed > 0 ? share(share_of.epochs, coverage.analysed) : 0.0}};
        // The loop keeps the last name listed for a flag value, if any.
        for (const auto& [value, name] : plan.trajectory().quality_names)
            if (value == flag) item["name"] = name;
        const accuracy_accumulator& a = share_of.errors;
        json unused = json::object();
        // The per-flag sketches go into a discarded object; only the figures are kept, under the
        // same key as the run-wide group.
        add_group(item, unused, "position_error_m", {"horizontal", "vertical", "3d", "north", "east"},
                  {&a.position_horizontal(), &a.position_vertical(), &a.position_3d(), &a.position_north(),
                   &a.position_east()});
        // Flags are keyed by their decimal text, because JSON object keys are strings.
        flags[std::to_string(flag)] = item;
    }
    json by_quality = {{"flags", flags}};
    if (coverage.quality_left_out > 0)
        by_quality["left_out"] = {{"epochs", coverage.quality_left_out},
                                  {"accepted", plan.options().trajectory_rtklib_accept_quality_text_}};
    json_["by_quality"] = by_quality;
}

// A limit left unset adds no requirement. A set limit whose figure the run lacks is recorded with
// no value and as not met.
void accuracy_summary::check_requirements(const run_plan& plan, const comparison_coverage& coverage) {
    const accuracy_requirements& limits = plan.options().requirements_;
    const json& position = json_.contains("position_error_m") ? json_["position_error_m"] : json::object();
    const json horizontal = position.value("horizontal", json::object());
    const json vertical = position.value("vertical", json::object());

    // A distance must not exceed its limit; a share must reach it. A figure the run does not have fails.
    const auto check_distance = [this](const char* name, const std::optional<double>& limit,
                                       std::optional<double> value) {
        // A distance meets its limit when at or below it, and is stamped "m".
        if (!limit) return;
        requirements_.push_back({name, *limit, value, value && *value <= *limit, "m"});
    };
    const auto check_share = [this](const char* name, const std::optional<double>& limit, std::optional<double> value) {
        if (!limit) return;
        // A share meets its limit when it reaches it, and has no unit.
        requirements_.push_back({name, *limit, value, value && *value >= *limit, ""});
    };

    check_distance("horizontal_95", limits.horizontal_95, figure(horizontal, "p95"));
    check_distance("vertical_95", limits.vertical_95, figure(vertical, "p95"));
    check_distance("horizontal_max", limits.horizontal_max, figure(horizontal, "max"));
    check_distance("vertical_max", limits.vertical_max, figure(vertical, "max"));
    std::optional<double> compared_fraction;
    // The compared fraction exists only when comparing with analysed epochs, e.g. 150 of 200 gives
    // 0.75.
    if (plan.comparing() && coverage.analysed > 0)
        compared_fraction = share(coverage.compared, coverage.analysed);
    check_share("min_compared_fraction", limits.min_compared_fraction, compared_fraction);
    std::optional<double> nees_within;
    // Reads the share within the 95 % bound written by the consistency section; it is none when no
    // epoch was used.
    if (json_.contains("consistency")) nees_within = figure(json_["consistency"], "nees_within_95");
    check_share("nees_within_95_min", limits.nees_within_95_min, nees_within);

    // The estimated time offset and lever-arm mismatch, as far as the drive determines them.
    std::optional<double> time_offset, lever_arm;
    // Only components the fit determined count. The time offset is also skipped when it is for
    // information only, and it is taken as an absolute value.
    if (json_.contains("systematic_errors") && json_["systematic_errors"].contains("determined")) {
        const json& found = json_["systematic_errors"];
        const json& determined = found["determined"];
        if (determined["time_offset_s"].get<bool>() && !found.contains("time_offset_information_only"))
            time_offset = std::fabs(found["time_offset_s"].get<double>());
        double squares = 0.0;
        bool any = false;
        // The lever-arm mismatch is the length of its determined components only, e.g. 0.3 and 0.4
        // m with down not determined give 0.5 m.
        for (int i = 0; i < 3; ++i) {
            if (!determined["lever_arm_m"][i].get<bool>()) continue;
            const double component = found["lever_arm_m"][i].get<double>();
            squares += component * component;
            any = true;
        }
        if (any) lever_arm = std::sqrt(squares);
    }
    // Pushed directly, because check_distance would stamp the unit "m" on a time.
    if (limits.max_time_offset)
        requirements_.push_back({"max_time_offset", *limits.max_time_offset, time_offset,
                                 time_offset && *time_offset <= *limits.max_time_offset, "s"});
    check_distance("max_lever_arm", limits.max_lever_arm, lever_arm);
}

void accuracy_summary::add_systematic_errors(const systematic_error_estimator::results& found) {
    const systematic_errors& f = found.fit;
    // A copy of the fit is kept for the residual-correlation line in systematic_errors_text; a
    // summary from from_document has none.
    fit_ = f;
    json s = {{"epochs", f.epochs}, {"axes", {found.axes[0], found.axes[1], found.axes[2]}}};
    s["method"] = f.robust ? "robust" : "least_squares";
    s["lever_arm_axes"] = found.lever_arm_axes;
    // Without a solution only epochs, axes, method and lever-arm axes are written. The text tests
    // offset_m to report that the model could not be fitted.
    if (f.solved) {
        s["offset_m"] = {f.offset[0], f.offset[1], f.offset[2]};
        s["offset_std_m"] = {f.offset_std[0], f.offset_std[1], f.offset_std[2]};
        // A time offset that is not observable is marked with an explicit false, which the text
        // reads as a velocity that does not change.
        if (f.time_offset_observable) {
            s["time_offset_s"] = f.time_offset;
            s["time_offset_std_s"] = f.time_offset_std;
            if (found.time_offset_information_only) s["time_offset_information_only"] = true;
        } else {
            s["time_offset_observable"] = false;
        }
        // The text has three cases: lever_arm_m present means estimated; lever_arm_observable
        // present means not observable; neither means not in the model.
        if (f.lever_arm_in_model) {
            if (f.lever_arm_observable) {
                // On the course over ground, down is not in the model: null.
                const auto down = [&f](double value) { return f.lever_arm_down_in_model ? json(value) : json(); };
                s["lever_arm_m"] = {f.lever_arm[0], f.lever_arm[1], down(f.lever_arm[2])};
                s["lever_arm_std_m"] = {f.lever_arm_std[0], f.lever_arm_std[1], down(f.lever_arm_std[2])};
            } else {
                s["lever_arm_observable"] = false;
            }
        }
        // The determined flags decide which figures the requirements and the text treat as known;
        // they are written for every solved fit.
        s["determined"] = {
            {"time_offset_s", f.time_offset_determined},
            {"offset_m", {f.offset_determined[0], f.offset_determined[1], f.offset_determined[2]}},
            {"lever_arm_m", {f.lever_arm_determined[0], f.lever_arm_determined[1], f.lever_arm_determined[2]}}};
        s["rms_before_m"] = f.rms_before;
        s["rms_after_m"] = f.rms_after;
        s["down_weighted"] = f.down_weighted;
        if (f.robust) s["robust_epochs"] = f.robust_epochs;
    }
    // The whole-second offset is written even when the fit is not solved; the text marks it as not
    // applied.
    if (found.whole_seconds) s["whole_second_offset_s"] = found.whole_seconds->offset_s;
    json_["systematic_errors"] = s;
}

// An all-zero time offset and lever arm count as no correction. The reference corrections are
// considered only when an external assessment is on.
void accuracy_summary::add_applied_corrections(const pathscore_options& options) {
    json applied = json::object();
    const auto add = [&applied](const char* key, double time_offset, const double (&lever_arm)[3]) {
        if (time_offset == 0.0 && lever_arm[0] == 0.0 && lever_arm[1] == 0.0 && lever_arm[2] == 0.0) return;
        applied[key] = {{"time_offset_s", time_offset}, {"lever_arm_m", {lever_arm[0], lever_arm[1], lever_arm[2]}}};
    };
    add("input", options.trajectory_time_offset_, options.trajectory_lever_arm_);
    if (options.external_assessment_ON_) add("reference", options.ref_sol_time_offset_, options.ref_sol_lever_arm_);
    if (!applied.empty()) json_["applied"] = applied;
}

// Renders into a line callback, so text() passes its own buffer writer. The applied corrections
// come first, then the fit.
void accuracy_summary::systematic_errors_text(const std::function<void(const std::string&)>& line) const {
    if (json_.contains("applied")) {
        line("Known corrections applied as the epochs were read");
        for (const char* key : {"input", "reference"}) {
            if (!json_["applied"].contains(key)) continue;
            const json& a = json_["applied"][key];
            line(fmt::format("  {:<10} time_offset {} s, lever_arm {} {} {} m (forward, right, down)", key,
                             figure_text(a["time_offset_s"].get<double>(), 3),
                             figure_text(a["lever_arm_m"][0].get<double>(), 3),
                             figure_text(a["lever_arm_m"][1].get<double>(), 3),
                             figure_text(a["lever_arm_m"][2].get<double>(), 3)));
        }
        line("");
    }
    if (!json_.contains("systematic_errors")) return;
    const json& s = json_["systematic_errors"];
    const json& axes = s["axes"];
    // The robust-epochs clause is added only when the robust fit kept fewer epochs than were
    // compared.
    const bool robust = s["method"] == "robust";
    line(fmt::format("Systematic errors ({} over {} compared epochs{}; axes {}, {}, {})",
                     robust ? "robust fit, Huber weights," : "least squares", s["epochs"].get<std::uint64_t>(),
                     robust && s["robust_epochs"] != s["epochs"]
                         ? fmt::format(", {} of them kept for the robust fit", s["robust_epochs"].get<std::uint64_t>())
                         : std::string(),
                     axes[0].get<std::string>(), axes[1].get<std::string>(), axes[2].get<std::string>()));
    line(std::string("  model ") + systematic_convention);
    // An estimate with its standard error, or "not determined (± σ)" when the data could not show its
    // warning threshold at three standard errors.
    const auto with_std = [](const json& value, const json& std_dev, bool determined) {
        if (!determined) return "not determined (± " + figure_text(std_dev.get<double>(), 4) + ")";
        return figure_text(value.get<double>(), 4) + " ± " + figure_text(std_dev.get<double>(), 4);
    };
    if (!s.contains("offset_m")) {
        line("  too few compared epochs to fit the model");
    } else {
        const json& determined = s["determined"];
        // A null component (lever-arm down on the course over ground) prints as not in the model,
        // not as a number.
        const auto component = [&](const char* key, const char* std_key, int i) {
            if (s[key][i].is_null()) return std::string("not in the model");
            return with_std(s[key][i], s[std_key][i], determined[key][i].get<bool>());
        };
        line(fmt::format("  offset b (m)           {}, {}, {}", component("offset_m", "offset_std_m", 0),
                         component("offset_m", "offset_std_m", 1), component("offset_m", "offset_std_m", 2)));
        if (s.contains("time_offset_s")) {
            const bool tau_determined = determined["time_offset_s"].get<bool>();
            std::string tau = with_std(s["time_offset_s"], s["time_offset_std_s"], tau_determined);
            // A positive tau is labelled input late and a negative one input early, and only when
            // determined.
            if (tau_determined) tau += s["time_offset_s"].get<double>() > 0.0 ? " (input late)" : " (input early)";
            // Information-only replaces the text, showing the value as if determined together with
            // the reason it is not used.
            if (s.contains("time_offset_information_only"))
                tau = with_std(s["time_offset_s"], s["time_offset_std_s"], true) +
                      ", for information only: it cannot be told from a lever arm without attitude";
            line("  time offset tau (s)    " + tau);
        } else {
            line("  time offset tau (s)    not observable: the reference velocity does not change");
        }
        if (s.contains("lever_arm_m"))
            line(fmt::format("  lever arm dl (m)       {}, {}, {} (axes: {})", component("lever_arm_m", "lever_arm_std_m", 0),
                             component("lever_arm_m", "lever_arm_std_m", 1),
                             component("lever_arm_m", "lever_arm_std_m", 2), s["lever_arm_axes"].get<std::string>()));
        else if (s.contains("lever_arm_observable"))
            line("  lever arm dl (m)       not observable: the drive does not turn the " +
                 std::string(s["lever_arm_axes"] == "input attitude" ? "input's" : "reference's") + " body enough");
        else
            line("  lever arm dl (m)       not estimated: no attitude turns it");
        // The RMS before and after the fitted model is removed is given for every solved fit.
        line(fmt::format("  RMS error (m)          {} before, {} after removing the fitted model",
                         figure_text(s["rms_before_m"].get<double>(), 3),
                         figure_text(s["rms_after_m"].get<double>(), 3)));
        if (robust)
            line(fmt::format("  down-weighted epochs   {} of {}", s["down_weighted"].get<std::uint64_t>(),
                             s["robust_epochs"].get<std::uint64_t>()));
        // The widening factor is sqrt((1 + r) / (1 − r)), e.g. r = 0.6 gives sqrt(1.6 / 0.4) = 2.
        // The max keeps r = 1 from dividing by zero.
        if (fit_)
            line(fmt::format("  standard errors from the {}residual variance, widened by {} for the correlation {} of "
                             "successive residuals; reciprocal condition of the fit {}",
                             robust ? "weighted " : "",
                             figure_text(std::sqrt((1.0 + fit_->residual_correlation) /
                                                   std::max(1.0 - fit_->residual_correlation, 1e-300)), 3),
                             figure_text(fit_->residual_correlation, 4), figure_text(fit_->reciprocal_condition, 3)));
    }
    if (s.contains("whole_second_offset_s")) {
        // The sign says which way the input looks shifted; its size is printed with {:g}.
        const double k = s["whole_second_offset_s"].get<double>();
        line(fmt::format("  whole-second offset    the input looks {:g} s {} (not applied)", std::fabs(k),
                         k > 0.0 ? "late" : "early"));
    }
    line("");
}

// Rebuilds the requirements list from the document's "requirements" array. A missing name, limit
// or met defaults to empty, 0 or false, and the unit is recovered from the name.
accuracy_summary accuracy_summary::from_document(json document) {
    accuracy_summary summary;
    summary.json_ = std::move(document);
    for (const json& r : summary.json_.value("requirements", json::array())) {
        const std::string name = r.value("name", std::string());
        requirement item{name, r.value("limit", 0.0), figure(r, "value"), r.value("met", false), requirement_unit(name)};
        summary.requirements_.push_back(std::move(item));
    }
    return summary;
}

void accuracy_summary::add_drift(const drift_analysis& drift) { drift_summary::add(json_, drift); }

// True when no requirement is set.
bool accuracy_summary::requirements_met() const {
    for (const requirement& r : requirements_)
        if (!r.met) return false;
    return true;
}

// Stores the rotation row by row with its angle, translation and scale, as p' = s·R·p + t on
// North, East, Down axes.
void accuracy_summary::set_alignment(const alignment_outcome& alignment) {
    const similarity_transform& t = alignment.transform;
    json rotation = json::array();
    for (int row = 0; row < 3; ++row) rotation.push_back({t.rotation(row, 0), t.rotation(row, 1), t.rotation(row, 2)});
    json_["alignment"] = {
        {"method", name_of(alignment.method)},
        {"epochs", alignment.epochs},
        {"rotation", rotation},
        {"rotation_angle_deg", t.rotation_angle_deg()},
        {"translation_m", {t.translation(0), t.translation(1), t.translation(2)}},
        {"scale", t.scale},
        {"rms_before_m", alignment.rms_before_m},
        {"rms_after_m", alignment.rms_after_m},
        {"axes", "NED"},
    };
}

// Renders the document in a fixed order: header, epochs, trajectory, error tables, signed errors,
// per-flag table, systematic errors, consistency, integrity, drift, requirements. Each optional
// section is printed only when its key is present.
std::string accuracy_summary::text() const {
    fmt::memory_buffer out;
    const auto line = [&out](const std::string& text) {
        fmt::format_to(std::back_inserter(out), "{}\n", text);
    };
    const json& epochs = json_["epochs"];

    line("pathscore accuracy summary");
    line("==========================");
    line(fmt::format("Input      : {} ({})", json_["input"]["file"].get<std::string>(),
                     json_["input"]["frame"].get<std::string>()));
    if (json_.contains("reference"))
        line(fmt::format("Reference  : {} ({})", json_["reference"]["file"].get<std::string>(),
                         json_["reference"]["frame"].get<std::string>()));
    line(fmt::format("Output     : {}", json_["output_frame"].get<std::string>()));
    // An origin without latitude is local axes only, shown by its source text.
    if (json_.contains("local_origin") && !json_["local_origin"].contains("latitude"))
        line(fmt::format("Origin     : {}", json_["local_origin"]["source"].get<std::string>()));
    else if (json_.contains("local_origin"))
        line(fmt::format("Origin     : latitude {:.9f} deg, longitude {:.9f} deg, height {} m ({})",
                         json_["local_origin"]["latitude"].get<double>(), json_["local_origin"]["longitude"].get<double>(),
                         figure_text(json_["local_origin"]["height"].get<double>(), 3),
                         json_["local_origin"]["source"].get<std::string>()));
    if (json_.contains("alignment")) {
        // p_aligned = scale · rotation · p + translation, on the North, East, Down axes of the origin.
        const json& a = json_["alignment"];
        line(fmt::format("Alignment  : {} from {} compared epochs, on the North, East, Down axes of the origin: "
                         "p' = s·R·p + t",
                         a["method"].get<std::string>(), a["epochs"].get<std::uint64_t>()));
        for (int row = 0; row < 3; ++row)
            line(fmt::format("  R {:12.9f} {:12.9f} {:12.9f}", a["rotation"][row][0].get<double>(),
                             a["rotation"][row][1].get<double>(), a["rotation"][row][2].get<double>()));
        line(fmt::format("  rotation {} deg, t = ({}, {}, {}) m, s = {:.9f}",
                         figure_text(a["rotation_angle_deg"].get<double>(), 4),
                         figure_text(a["translation_m"][0].get<double>(), 4),
                         figure_text(a["translation_m"][1].get<double>(), 4),
                         figure_text(a["translation_m"][2].get<double>(), 4), a["scale"].get<double>()));
        line(fmt::format("  RMS of the 3D position error over those epochs: {} m before, {} m after",
                         figure_text(a["rms_before_m"].get<double>(), 4), figure_text(a["rms_after_m"].get<double>(), 4)));
    }
    line("");

    line("Epochs");
    line(fmt::format("  read {}, in the time window {}, analysed {}", epochs["read"].get<std::uint64_t>(),
                     epochs["in_window"].get<std::uint64_t>(), epochs["analysed"].get<std::uint64_t>()));
    // These lines exist only for a comparing run, which alone writes the compared and not_compared
    // counts.
    if (epochs.contains("compared")) {
        const auto analysed = epochs["analysed"].get<std::uint64_t>();
        const auto compared = epochs["compared"].get<std::uint64_t>();
        std::string text = fmt::format("  compared {}", compared);
        if (analysed > 0) text += fmt::format(" ({} % of the analysed)", percent(share(compared, analysed)));
        if (json_.contains("compared_span")) {
            const json& span = json_["compared_span"];
            text += fmt::format(", from {} s to {} s ({} s)", figure_text(span["first"].get<double>(), 3),
                                figure_text(span["last"].get<double>(), 3),
                                figure_text(span["seconds"].get<double>(), 3));
            if (json_.contains("gps_week"))
                text += fmt::format(" of GPS week {}", json_["gps_week"].get<std::int64_t>());
        }
        line(text);
        const json& not_compared = epochs["not_compared"];
        line(fmt::format("  not compared {}: {} before the reference, {} after it, {} in reference gaps",
                         not_compared["total"].get<std::uint64_t>(),
                         not_compared["before_reference"].get<std::uint64_t>(),
                         not_compared["after_reference"].get<std::uint64_t>(),
                         not_compared["in_reference_gap"].get<std::uint64_t>()));
        if (epochs.contains("quality_left_out"))
            line(fmt::format("  left out for their quality flag before the analysis: {}",
                             epochs["quality_left_out"].get<std::uint64_t>()));
        line(fmt::format("  compared by interpolating over a reference interval longer than 2 × its median: {}",
                         epochs["interpolated_over_long_interval"].get<std::uint64_t>()));
        if (epochs.contains("no_protection_level"))
            line(fmt::format("  compared without a protection level (covariance not positive definite): {}",
                             epochs["no_protection_level"].get<std::uint64_t>()));
    }
    const json& gaps = json_["data_gaps"];
    // The rule's figures are present only when the run had a nominal interval; otherwise the count
    // is 0.
    if (gaps.contains("nominal_interval_s"))
        line(fmt::format(
            "  data gaps {}: intervals longer than the nominal interval {} s ({}) by more than {} s ({})",
            gaps["count"].get<std::uint64_t>(), figure_text(gaps["nominal_interval_s"].get<double>(), 3),
            gaps["nominal_interval_from"].get<std::string>(), figure_text(gaps["threshold_s"].get<double>(), 3),
            gaps["threshold_from"].get<std::string>()));
    else
        line("  data gaps 0: no interval to measure them by");
    line("");
    trajectory_text(out);

    // The error table header is printed only when at least one error group was written.
    const bool any_errors =
        json_.contains("position_error_m") || json_.contains("velocity_error_mps") || json_.contains("attitude_error_deg");
    if (any_errors) {
        line(fmt::format("{:<16}{:>9}{:>11}{:>11}{:>11}{:>11}{:>11}{:>11}{:>11}{:>11}", "Errors", "count", "mean",
                         "rms", "max", "50 %", "68 %", "95 %", "99 %", "99.9 %"));
        const struct {
            const char* key;
            const char* title;
            std::vector<const char*> rows;
        } groups[] = {{"position_error_m", "Position (m)", {"horizontal", "vertical", "3d", "north", "east"}},
                      {"velocity_error_mps", "Velocity (m/s)", {"horizontal", "vertical", "3d"}},
                      {"attitude_error_deg", "Attitude (deg)", {"heading", "pitch", "roll", "total"}}};
        for (const auto& group : groups) {
            if (!json_.contains(group.key)) continue;
            const json& figures = json_[group.key];
            line(group.title);
            // All present rows of a group are gathered first, so that column_largest can size each
            // column by its largest value across rows.
            std::vector<const json*> rows;
            for (const char* row : group.rows)
                if (figures.contains(row)) rows.push_back(&figures[row]);
            for (const char* row : group.rows) {
                if (!figures.contains(row)) continue;
                const json& d = figures[row];
                std::string text = "  " + table_text::left(row, 14) +
                                   table_text::right(table_text::count(d["count"].get<std::uint64_t>()), 9);
                for (const char* key : {"mean", "rms", "max"})
                    text += table_text::right(figure_text(d[key].get<double>(), 3, column_largest(rows, {key})), 11);
                for (const char* key : percentile_keys)
                    text += table_text::right(figure_text(d[key].get<double>(), 3, column_largest(rows, {key})), 11);
                line(text);
            }
            // The CEP line reads the figures the constructor derived from the horizontal
            // distribution.
            if (std::string(group.key) == "position_error_m" && figures.contains("horizontal")) {
                const json& h = figures["horizontal"];
                line(fmt::format("  CEP {} m, R95 {} m, 2DRMS {} m", figure_text(h["cep"].get<double>(), 3),
                                 figure_text(h["r95"].get<double>(), 3),
                                 figure_text(h["2drms"].get<double>(), 3)));
            }
        }
        line("  Percentiles within 0.1 % of the exact sample of the same rank.");
        line("");
    }
    signed_error_text(out);
    by_quality_text(out);

    systematic_errors_text(line);

    if (json_.contains("consistency")) {
        // The header is printed whenever the section exists; the NEES lines only when epochs were
        // used.
        const json& c = json_["consistency"];
        line(fmt::format("Covariance consistency ({} epochs; {} left out without a positive definite covariance)",
                         c["epochs"].get<std::uint64_t>(), c["not_positive_definite"].get<std::uint64_t>()));
        if (c.contains("nees_mean")) {
            line(fmt::format("  NEES mean {} (3 for an honest filter), {} % within chi2_3(0.95) = {} (95 % for an "
                             "honest filter)",
                             figure_text(c["nees_mean"].get<double>(), 3), percent(c["nees_within_95"].get<double>()),
                             figure_text(covariance_consistency::chi_square_3_95(), 4)));
            line(fmt::format("  horizontal NEES mean {} (2), {} % within chi2_2(0.95) = {} (95 %)",
                             figure_text(c["horizontal_nees_mean"].get<double>(), 3),
                             percent(c["horizontal_nees_within_95"].get<double>()),
                             figure_text(covariance_consistency::chi_square_2_95(), 4)));
            // Each axis row shows its shares within 1, 2 and 3 σ as percentages.
            line(fmt::format("  {:<14}{:>9}{:>9}{:>9}", "within", "1 σ", "2 σ", "3 σ"));
            for (const char* axis : axis_keys) {
                const json& w = c["within_sigma"][axis];
                std::string text = "  " + table_text::left(axis, 14);
                for (const char* k : {"1", "2", "3"}) text += table_text::right(percent(w[k].get<double>()), 7) + " %";
                line(text);
            }
            // The shares of a normal error within 1, 2 and 3 σ: erf(k/√2).
            line(fmt::format("  {:<14}{:>7} %{:>7} %{:>7} %", "honest filter",
                             percent(std::erf(1.0 / std::sqrt(2.0))), percent(std::erf(2.0 / std::sqrt(2.0))),
                             percent(std::erf(3.0 / std::sqrt(2.0)))));
            if (c.contains("sigma_factor"))
                line(fmt::format("  sigma factor sqrt(NEES mean / 3) = {}",
                                 figure_text(c["sigma_factor"].get<double>(), 3)));
            line(fmt::format("  Verdict: {}", c["verdict"].get<std::string>()));
        }
        line("");
    }

    // Rates are printed as percentages with four decimals, because rare events such as missed
    // detection are small shares.
    if (json_.contains("integrity")) {
        const json& i = json_["integrity"];
        line(fmt::format("Integrity over {} epochs, by the {}", i["epochs"].get<std::uint64_t>(),
                         i["test"].get<std::string>()));
        const std::pair<const char*, const char*> rates[] = {{"normal_operation", "normal operation"},
                                                             {"false_alarm", "false alarm"},
                                                             {"fault_detection", "fault detection"},
                                                             {"loss_of_integrity", "loss of integrity"},
                                                             {"missed_detection", "missed detection"}};
        for (const auto& [key, label] : rates)
            line("  " + table_text::left(label, 20) + table_text::right(percent(i[key].get<double>(), 4), 9) + " %");
        line("");
    }

    // The drift text is appended as drift_summary renders it from the same document.
    out.append(drift_summary::text(json_));
    line("Requirements");
    if (requirements_.empty()) line("  none set");
    // Shares show as bare numbers and distances and times with their units; a requirement without
    // a figure shows "none".
    for (const requirement& r : requirements_)
        line(fmt::format("  {:<24} limit {:>12}   value {:>12}   {}", r.name, metres_or_share(r.limit, r.unit),
                         r.value ? metres_or_share(*r.value, r.unit) : std::string("none"),
                         r.met ? "met" : "NOT MET"));
    if (!requirements_.empty())
        line(requirements_met() ? "  All requirements met." : "  Requirements not met: the run exits with code 3.");
    return fmt::to_string(out);
}

// Prints nothing when the document has no trajectory section. The time span, epochs, gaps and
// length are always there when it does; speed and stated σ are optional.
void accuracy_summary::trajectory_text(fmt::memory_buffer& out) const {
    if (!json_.contains("trajectory")) return;
    const auto line = [&out](const std::string& text) { fmt::format_to(std::back_inserter(out), "{}\n", text); };
    const json& t = json_["trajectory"];
    const json& span = t["time_span"];
    line("Trajectory");
    std::string text = fmt::format("  from {} s to {} s ({} s)", figure_text(span["first"].get<double>(), 3),
                                   figure_text(span["last"].get<double>(), 3),
                                   figure_text(span["seconds"].get<double>(), 3));
    // The GPS week and the UTC texts are written together, so the presence of the week is enough.
    if (span.contains("gps_week"))
        text += fmt::format(" of GPS week {}: {} to {}", span["gps_week"].get<std::int64_t>(),
                            span["first_utc"].get<std::string>(), span["last_utc"].get<std::string>());
    line(text);
    text = fmt::format("  {} epochs", t["epochs"].get<std::uint64_t>());
    if (t.contains("median_interval_s"))
        text += fmt::format(", median interval {} s", figure_text(t["median_interval_s"].get<double>(), 3));
    if (t.contains("mean_rate_hz")) text += fmt::format(", mean rate {} Hz", figure_text(t["mean_rate_hz"].get<double>(), 3));
    line(text);
    const json& gaps = t["gaps"];
    line(fmt::format("  gaps {}, longest {} s, {} s in gaps in all (a gap: {})", gaps["count"].get<std::uint64_t>(),
                     figure_text(gaps["longest_s"].get<double>(), 3), figure_text(gaps["total_s"].get<double>(), 3),
                     gaps["rule"].get<std::string>()));
    line(fmt::format("  path length {} m", figure_text(t["length_m"].get<double>(), 3)));
    const auto four = [](const json& d) {
        return fmt::format("mean {}, 50 % {}, 95 % {}, max {}", figure_text(d["mean"].get<double>(), 3),
                           figure_text(d["p50"].get<double>(), 3), figure_text(d["p95"].get<double>(), 3),
                           figure_text(d["max"].get<double>(), 3));
    };
    if (t.contains("speed_mps")) line(fmt::format("  speed (m/s): {}", four(t["speed_mps"])));
    if (t.contains("stated_sigma_m")) {
        line(fmt::format("  stated σ horizontal (m): {}", four(t["stated_sigma_m"]["horizontal"])));
        line(fmt::format("  stated σ vertical (m): {}", four(t["stated_sigma_m"]["vertical"])));
    }
    line("");
}

void accuracy_summary::signed_error_text(fmt::memory_buffer& out) const {
    // The axis names are chosen from the output_frame string so that they match the keys
    // add_signed_errors wrote.
    if (!json_.contains("signed_error")) return;
    const auto line = [&out](const std::string& text) { fmt::format_to(std::back_inserter(out), "{}\n", text); };
    line(fmt::format("{:<16}{:>9}{:>11}{:>11}{:>11}{:>11}{:>11}   {}", "Signed errors", "count", "mean", "std", "rms",
                     "min", "max", "bias"));
    const std::pair<const char*, const char*> groups[] = {
        {"position_m", "Position (m)"}, {"velocity_mps", "Velocity (m/s)"}, {"attitude_deg", "Attitude (deg)"}};
    const bool ned = json_["output_frame"].get<std::string>() == "NED_NED_HPR";
    for (const auto& [key, title] : groups) {
        if (!json_["signed_error"].contains(key)) continue;
        const json& group = json_["signed_error"][key];
        line(title);
        const char* const* axes = signed_axis_keys(key, ned);
        // Rows are gathered before printing so that each column is aligned by its largest value.
        std::vector<const json*> rows;
        for (int k = 0; k < 3; ++k)
            if (group.contains(axes[k])) rows.push_back(&group[axes[k]]);
        for (int k = 0; k < 3; ++k) {
            if (!group.contains(axes[k])) continue;
            const json& c = group[axes[k]];
            const std::string mean = figure_text(c["mean"].get<double>(), 3, column_largest(rows, {"mean"}));
            std::string text = "  " + table_text::left(axes[k], 14) +
                               table_text::right(table_text::count(c["count"].get<std::uint64_t>()), 9) +
                               table_text::right(mean, 11);
            for (const char* key : {"std", "rms", "min", "max"})
                text += table_text::right(figure_text(c[key].get<double>(), 3, column_largest(rows, {key})), 11);
            // A flagged component repeats its mean as the bias; others show a dash.
            line(text + "   " + (c["bias"].get<bool>() ? "bias " + mean : std::string("-")));
        }
    }
    line("  Bias: |mean| > 3 × std / √(effective samples) and > 10 % of the RMS; effective samples n·(1 − r1)/(1 + r1)");
    line("  with r1 the lag-1 autocorrelation of consecutive compared epochs.");
    line("");
}

void accuracy_summary::by_quality_text(fmt::memory_buffer& out) const {
    if (!json_.contains("by_quality")) return;
    const auto line = [&out](const std::string& text) { fmt::format_to(std::back_inserter(out), "{}\n", text); };
    const json& q = json_["by_quality"];
    // One row per quality flag: its epochs and share, then four position figures from its own
    // error group.
    line(fmt::format("{:<16}{:>9}{:>9}{:>11}{:>11}{:>11}{:>11}", "By quality", "epochs", "share", "h 50 %", "h 95 %",
                     "v 95 %", "3d max"));
    std::vector<const json*> rows;
    // The share column is sized from the largest share scaled by 100, like the figures it aligns
    // with.
    for (const auto& item : q["flags"]) rows.push_back(&item);
    const std::initializer_list<const char*> columns[] = {{"position_error_m", "horizontal", "p50"},
                                                          {"position_error_m", "horizontal", "p95"},
                                                          {"position_error_m", "vertical", "p95"},
                                                          {"position_error_m", "3d", "max"}};
    // Rows follow the flags object's key order; the library keeps object keys sorted as text, so
    // "10" comes before "2".
    for (const auto& [flag, item] : q["flags"].items()) {
        std::string text =
            "  " + table_text::left(flag + (item.contains("name") ? " " + item["name"].get<std::string>() : ""), 14) +
            table_text::right(table_text::count(item["epochs"].get<std::uint64_t>()), 9) +
            table_text::right(figure_text(100.0 * item["share"].get<double>(), 1, 100.0 * column_largest(rows, {"share"})), 7) +
            " %";
        // A flag without position errors shows only its epochs and share. Within a group, a
        // missing figure shows a dash.
        if (item.contains("position_error_m"))
            for (const auto& path : columns) {
                const std::optional<double> value = number_at(item, path);
                text += table_text::right(value ? figure_text(*value, 3, column_largest(rows, path)) : "-", 11);
            }
        line(text);
    }
    if (q.contains("left_out"))
        line(fmt::format("  left out before the analysis (rtklib_accept_quality \"{}\"): {}",
                         q["left_out"]["accepted"].get<std::string>(), q["left_out"]["epochs"].get<std::uint64_t>()));
    line("");
}

// A short console report: coverage, one accuracy line, one consistency line and the requirements
// tally, ending with the paths of the two summaries.
std::string accuracy_summary::console_lines(const std::string& json_path, const std::string& text_path) const {
    std::string out;
    const json& epochs = json_["epochs"];
    if (epochs.contains("compared")) {
        const auto analysed = epochs["analysed"].get<std::uint64_t>();
        const auto compared = epochs["compared"].get<std::uint64_t>();
        out += fmt::format("Compared {} of {} analysed epochs", compared, analysed);
        // The percentage is printed only when some epoch was analysed, avoiding a division by
        // zero.
        if (analysed > 0) out += fmt::format(" ({:.1f} %)", 100.0 * share(compared, analysed));
        out += "\n";
    } else {
        out += fmt::format("Analysed {} epochs; no comparison with a reference\n",
                           epochs["analysed"].get<std::uint64_t>());
    }

    // A run on local axes or aligned onto its reference is told by its absolute trajectory error, with the
    // alignment it was measured after; a run on the Earth by its horizontal and vertical figures.
    const bool aligned = json_.contains("alignment");
    // A local input frame or an alignment selects the 3D absolute trajectory error; otherwise the
    // horizontal and vertical figures are used.
    const bool local_input = is_local(frame_code_of(json_["input"]["frame"].get<std::string>()));
    if ((aligned || local_input) && json_.contains("position_error_m") && json_["position_error_m"].contains("3d")) {
        std::string after = "no alignment";
        if (aligned) {
            const json& a = json_["alignment"];
            after = "after " + a["method"].get<std::string>();
            // Only the sim3 alignment estimates a scale, so only it prints one.
            if (a["method"] == "sim3") after += fmt::format(", scale {:.6f}", a["scale"].get<double>());
        }
        out += fmt::format("ATE RMSE {:.4f} m ({})\n", json_["position_error_m"]["3d"]["rms"].get<double>(), after);
        // The relative pose error's averages over every pair of every length, when the run formed them.
        const json averages = json_.value("relative_error", json::object()).value("averages", json::object());
        if (averages.contains("pose_translation_percent") && averages.contains("pose_rotation_deg_per_m"))
            out += fmt::format("RPE {:.3f} % translation, {:.6f} deg/m rotation (averages over the lengths)\n",
                               averages["pose_translation_percent"].get<double>(),
                               averages["pose_rotation_deg_per_m"].get<double>());
    } else if (json_.contains("position_error_m") && json_["position_error_m"].contains("vertical")) {
        const json& p = json_["position_error_m"];
        out += fmt::format("CEP {:.3f} m, R95 {:.3f} m, vertical 95 % {:.3f} m\n", p["horizontal"]["cep"].get<double>(),
                           p["horizontal"]["r95"].get<double>(), p["vertical"]["p95"].get<double>());
    } else {
        out += "No position errors (no position comparison)\n";
    }

    if (json_.contains("consistency") && json_["consistency"].contains("nees_mean")) {
        const json& c = json_["consistency"];
        out += fmt::format("NEES mean {:.2f}, {:.1f} % within the 95 % bound: {}\n", c["nees_mean"].get<double>(),
                           100.0 * c["nees_within_95"].get<double>(), c["verdict"].get<std::string>());
    } else {
        out += "NEES: no position covariance to check\n";
    }

    // The tally counts requirements not met, e.g. 1 of 4 prints as 1 of 4 missed.
    std::size_t unmet = 0;
    for (const requirement& r : requirements_)
        if (!r.met) ++unmet;
    if (requirements_.empty())
        out += "No requirements set";
    else if (unmet == 0)
        out += fmt::format("Requirements met ({} of {})", requirements_.size(), requirements_.size());
    else
        out += fmt::format("Requirements NOT met ({} of {} missed)", unmet, requirements_.size());
    out += fmt::format("; summary: {} and {}\n", text_path, json_path);
    return out;
}
