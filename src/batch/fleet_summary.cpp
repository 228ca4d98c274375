/*
 * Merges the summaries of a batch's runs into one fleet summary, and writes it as JSON, as a CSV
 * table of runs and as console lines. read_summary loads each run's summary file with a size
 * bound, and the constructor then makes two passes over the runs. The first pass refuses any
 * summary of the wrong shape or beyond the fleet's limits. The second adds epoch and consistency
 * counts, merges the error sketches, keeps the strictest requirement limits and records each run's
 * own figures in figures_. json_ is then built from these totals, the requirements are checked
 * again on the merged figures and the drift is merged, which fixes exit_code_.
 */
#include "batch/fleet_summary.h"

#include <csv.h>

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <new>
#include <set>

#include <fmt/format.h>

#include "output/accuracy_summary.h"
#include "output/drift_summary.h"
#include "e_any.h"
#include "input_file.h"
#include "output_file.h"
#include "output/output_collision_check.h"
#include "plan/output_names.h"
#include "analysis/quantile_sketch.h"
#include "monitoring/err_item.h"
#include "output/json_lookup.h"
#include "batch/bounded_json.h"
#include "batch/summary_shape.h"
#include "input/segments_file_limits.h"
#include "options/options_table.h"

using nlohmann::json;

namespace {

constexpr const char* class_name = "fleet_summary";
// The build's version string, written under "version" in FLEET_SUMMARY.json.
constexpr const char* version = PATHSCORE_VERSION;

// The error distributions of a run's summary, each as group and name.
struct distribution {
    const char* group;
    const char* name;
};
// Both the merge loop and the output loop walk this table, keying each distribution as
// "group/name". A sketch under any other group or name in a run's summary is never read.
constexpr distribution distributions[] = {
    {"position_error_m", "horizontal"}, {"position_error_m", "vertical"},   {"position_error_m", "3d"},
    {"position_error_m", "north"},      {"position_error_m", "east"},       {"velocity_error_mps", "horizontal"},
    {"velocity_error_mps", "vertical"}, {"velocity_error_mps", "3d"},       {"attitude_error_deg", "heading"},
    {"attitude_error_deg", "pitch"},    {"attitude_error_deg", "roll"},     {"attitude_error_deg", "total"},
};

// How a requirement is checked: the figure it limits, and whether that figure must stay at most or at
// least the limit.
struct requirement_rule {
    const char* name;
    bool at_most;
};
// The fleet keeps the strictest limit for each name: the smallest for an at-most rule and the
// largest for an at-least rule. A requirement named otherwise is not checked on the fleet.
constexpr requirement_rule requirement_rules[] = {
    {"horizontal_95", true},          {"vertical_95", true},        {"horizontal_max", true},
    {"vertical_max", true},           {"min_compared_fraction", false}, {"nees_within_95_min", false},
};

// The serialised sketch of a distribution in a run's summary; null when the run has none.
const json* sketch_in(const json& summary, const distribution& d) {
    const auto sketches = summary.find("sketches");
    if (sketches == summary.end() || !sketches->is_object()) return nullptr;
    const auto group = sketches->find(d.group);
    if (group == sketches->end() || !group->is_object()) return nullptr;
    const auto sketch = group->find(d.name);
    return sketch == group->end() ? nullptr : &*sketch;
}

json figures_of(const quantile_sketch& sketch, bool horizontal) {
    json figures = {{"count", sketch.count()},         {"mean", sketch.mean()},
                    {"rms", sketch.rms()},             {"max", sketch.max()},
                    {"p50", sketch.percentile(50.0)},  {"p68", sketch.percentile(68.0)},
                    {"p95", sketch.percentile(95.0)},  {"p99", sketch.percentile(99.0)},
                    {"p99_9", sketch.percentile(99.9)}};
    if (horizontal) {
        figures["cep"] = figures["p50"];
        figures["r95"] = figures["p95"];
        figures["2drms"] = 2.0 * sketch.rms();
    }
    return figures;
}

// The sum of two counts of the fleet. The runs admitted keep every total below 2^63 (their largest counts
// add up to no more), so this fails only on a broken contract.
std::uint64_t count_sum(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum) || sum > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw e_any("A count of the fleet overflows", class_name, "fleet_summary");
    return sum;
}

// Adds the counts of part into total, key by key, objects within objects (two levels: summary_shape).
void add_counts(json& total, const json& part) {
    if (!part.is_object()) return;
    for (const auto& [key, value] : part.items()) {
        if (value.is_number_unsigned() || value.is_number_integer()) {
            const auto previous = total.find(key);
            total[key] = count_sum(previous != total.end() && previous->is_number_unsigned() ? previous->get<std::uint64_t>() : 0,
                                   value.get<std::uint64_t>());
        } else if (value.is_object()) {
            json& sub = total[key];
            if (!sub.is_object()) sub = json::object();
            add_counts(sub, value);
        }
    }
}

// The covariance consistency of many runs: their counts and sums added.
class consistency_total {
public:
    /// Adds a run's "consistency" object; one without its counts adds only its epochs without a covariance.
    void add(const json& consistency) {
        if (!consistency.is_object()) return;
        // Counted before the early return, so a run with no covariance epochs still adds its
        // epochs without a positive definite covariance.
        not_positive_definite_ = count_sum(not_positive_definite_, consistency.value("not_positive_definite", std::uint64_t{0}));
        const auto counts = consistency.find("counts");
        const std::uint64_t epochs = consistency.value("epochs", std::uint64_t{0});
        // Zero epochs or no "counts" object: nothing more is added and any_ stays false, so
        // to_json never divides by zero.
        if (epochs == 0 || counts == consistency.end() || !counts->is_object()) return;
        any_ = true;
        epochs_ = count_sum(epochs_, epochs);
        nees_sum_ += counts->value("nees_sum", 0.0);
        horizontal_nees_sum_ += counts->value("horizontal_nees_sum", 0.0);
        within_95_ = count_sum(within_95_, counts->value("nees_within_95", std::uint64_t{0}));
        horizontal_within_95_ = count_sum(horizontal_within_95_, counts->value("horizontal_nees_within_95", std::uint64_t{0}));
        // Only the first three entries of each axis column are read, the counts within 1, 2 and 3
        // sigma. A missing axis adds nothing.
        if (const auto within = counts->find("within_sigma"); within != counts->end() && within->is_object())
            for (std::size_t axis = 0; axis < 3; ++axis)
                if (const auto column = within->find(axes[axis]); column != within->end() && column->is_array())
                    for (std::size_t k = 0; k < 3 && k < column->size(); ++k)
                        within_sigma_[axis][k] = count_sum(within_sigma_[axis][k], (*column)[k].get<std::uint64_t>());
    }

    /// The fleet's "consistency" object, in the shape of a run's; null when no run had one.
    json to_json() const {
        // Without counts from any run, the result is null (the caller omits it) or, when some
        // epochs had no positive definite covariance, an object with only those and epochs 0.
        if (!any_) return not_positive_definite_ > 0 ? json{{"epochs", 0}, {"not_positive_definite", not_positive_definite_}} : json();
        const double n = static_cast<double>(epochs_);
        json within = json::object();
        json within_counts = json::object();
        for (std::size_t axis = 0; axis < 3; ++axis) {
            // Fractions of the epochs. For example, 950 of 1000 epochs within 2 sigma gives 0.95.
            within[axes[axis]] = {{"1", within_sigma_[axis][0] / n}, {"2", within_sigma_[axis][1] / n},
                                  {"3", within_sigma_[axis][2] / n}};
            within_counts[axes[axis]] = {within_sigma_[axis][0], within_sigma_[axis][1], within_sigma_[axis][2]};
        }
        // The raw totals under "counts" use the names and array shape that add() reads, so this
        // object can itself be added like a run's. A NEES sum of 6000 over 1000 epochs gives mean
        // 6 and, below, k = √(6/3) ≈ 1.41.
        json merged = {{"epochs", epochs_},
                       {"not_positive_definite", not_positive_definite_},
                       {"nees_mean", nees_sum_ / n},
                       {"nees_within_95", within_95_ / n},
                       {"horizontal_nees_mean", horizontal_nees_sum_ / n},
                       {"horizontal_nees_within_95", horizontal_within_95_ / n},
                       {"within_sigma", within},
                       {"verdict", accuracy_summary::consistency_verdict(nees_sum_ / n)},
                       {"counts",
                        {{"nees_sum", nees_sum_},
                         {"nees_within_95", within_95_},
                         {"horizontal_nees_sum", horizontal_nees_sum_},
                         {"horizontal_nees_within_95", horizontal_within_95_},
                         {"within_sigma", within_counts}}}};
        // No factor without an error to take it from, as in a run's summary.
        if (nees_sum_ / n >= accuracy_summary::no_error_nees)
            merged["sigma_factor"] = std::sqrt(nees_sum_ / n / 3.0);
        return merged;
    }

private:
    // The row order of within_sigma_. Columns 0 to 2 are the counts within 1, 2 and 3 sigma.
    static constexpr const char* axes[3] = {"north", "east", "vertical"};
    // Set only once a run brought counts with a nonzero epoch count.
    bool any_ = false;
    std::uint64_t epochs_ = 0, not_positive_definite_ = 0, within_95_ = 0, horizontal_within_95_ = 0;
    double nees_sum_ = 0.0, horizontal_nees_sum_ = 0.0;
    std::uint64_t within_sigma_[3][3] = {};
};

// With no requirements array, every requirement counts as met. An entry without "met" also counts
// as met; only an explicit false fails.
bool requirements_met(const json& summary) {
    const auto requirements = summary.find("requirements");
    if (requirements == summary.end() || !requirements->is_array()) return true;
    for (const json& r : *requirements)
        if (r.is_object() && r.value("met", true) == false) return false;
    return true;
}

std::string csv_field(const std::string& text) {
    if (text.empty()) return text;
    // The first call, without a buffer, only measures the field. The second writes it into a
    // string of exactly that size.
    const std::size_t size = csv_write(nullptr, 0, text.data(), text.size());
    std::string field(size, '\0');
    csv_write(field.data(), field.size(), text.data(), text.size());
    return field;
}

// A text field as a spreadsheet reads it as text: one that starts with "=", "+", "-", "@", a tab or a
// carriage return (and is no number) would be taken for a formula, so it gets a leading "'".
std::string spreadsheet_text(const std::string& text) {
    // Only a text with a risky first character is examined further. For example, "-5" and "+3.5"
    // parse whole as numbers and stay as they are, while "-abc", "=1" and "\tx" become "'-abc",
    // "'=1" and "'\tx".
    if (text.empty() || std::string_view("=+-@\t\r").find(text[0]) == std::string_view::npos) return text;
    double number = 0.0;
    const char* const end = text.data() + text.size();
    // A leading '+' is skipped because from_chars accepts no plus sign.
    const auto parsed = std::from_chars(text.data() + (text[0] == '+' ? 1 : 0), end, number);
    if (parsed.ec == std::errc() && parsed.ptr == end) return text;
    return "'" + text;
}

// A figure with 6 significant digits, as a spreadsheet shows it.
std::string number_field(const std::optional<double>& value) { return value ? fmt::format("{:.6g}", *value) : ""; }

// The run's input trajectory file as its summary names it.
std::string input_file(const json& summary) {
    const auto input = summary.find("input");
    if (input == summary.end() || !input->is_object()) return "";
    const auto file = input->find("file");
    return file != input->end() && file->is_string() ? file->get<std::string>() : "";
}

// A refusal overrides everything. A summary-only run finishes when its summary was read. Any other
// run finishes only on exit 0 or 3, so a run without an exit code has failed.
bool finished(const fleet_run& run) {
    if (run.summary_refused) return false;
    if (run.summary_only) return run.summary.has_value();
    return run.exit_code == 0 || run.exit_code == 3;
}

}  // namespace

// Only the first error a run met is kept: each message below is stored only while first_error is
// empty.
void fleet_summary::read_summary(fleet_run& run) {
    // Bounded as every input is: a FIFO, a link to /dev/zero or a huge file is refused at once.
    std::string why_not;
    const std::optional<std::string> text = read_regular_file(run.summary_file, max_file_bytes, why_not);
    if (!text) {
        std::error_code ec;
        if (run.first_error.empty())
            run.first_error = std::filesystem::exists(std::filesystem::symlink_status(run.summary_file, ec))
                                  ? "summary \"" + run.summary_file + "\" " + why_not
                                  : "no summary \"" + run.summary_file + "\"";
        return;
    }
    try {
        run.summary = bounded_json::parse(*text);
    } catch (const e_any& e) {
        // Reset, so that a failed parse leaves no partial summary behind.
        run.summary.reset();
        if (run.first_error.empty()) run.first_error = "summary \"" + run.summary_file + "\" unreadable: " + e._description();
    } catch (const std::bad_alloc&) {
        run.summary.reset();
        if (run.first_error.empty()) run.first_error = "not enough memory to read the summary \"" + run.summary_file + "\"";
    }
}

namespace {

// The fleet's limits on what its runs bring in all: the keys whose merged sketches it keeps, and the bounds
// that keep its totals finite.
class fleet_limits {
public:
    /// Why summary would take the fleet beyond its limits; empty when it stays within them, and then its
    /// keys and extent are taken.
    std::string admit(const json& summary) {
        // Keys are collected here first and enter keys_ only once every check has passed. A
        // refused summary therefore changes none of the fleet's limits.
        std::set<std::string> keys[3];  // lengths, durations, labels new to the fleet
        const struct {
            const char* path[2];
            std::size_t limit;
            const char* what;
        } groups[3] = {{{"relative_error", "by_distance"}, option_limits::max_lengths, "path lengths"},
                       {{"relative_error", "by_time"}, option_limits::max_lengths, "durations"},
                       {{"segments", "by_label"}, segments_file_limits::max_labels, "segment labels"}};
        // Walks the two-key path of each group. A missing or non-object level skips the group.
        for (std::size_t g = 0; g < 3; ++g) {
            const json* at = &summary;
            for (const char* key : groups[g].path) {
                const auto next = at->is_object() ? at->find(key) : at->end();
                at = next == at->end() ? nullptr : &*next;
                if (at == nullptr) break;
            }
            if (at == nullptr || !at->is_object()) continue;
            for (const auto& item : at->items())
                if (keys_[g].count(item.key()) == 0) keys[g].insert(item.key());
            // The keys the fleet already has plus the new ones are checked against the group's
            // limit. For example, with 60 lengths known and 5 new ones, 65 exceeds 64 and the
            // summary is refused.
            if (keys_[g].size() + keys[g].size() > groups[g].limit)
                return fmt::format("it would take the fleet beyond {} {}", groups[g].limit, groups[g].what);
        }
        const summary_shape::extent e = summary_shape::extent_of(summary);
        // Written as a subtraction so the check cannot overflow. Each admitted run adds its
        // largest count to the budget, which keeps every total count_sum can form below 2^63.
        if (e.largest_count > max_count - count_budget_)
            return fmt::format("its counts (up to {}) would take the fleet's totals past 2^63 - 1", e.largest_count);
        if (e.largest_magnitude > max_magnitude - magnitude_budget_)
            return fmt::format("its numbers (up to {:g}) would take the fleet's sums past {:g}", e.largest_magnitude,
                               max_magnitude);
        count_budget_ += e.largest_count;
        magnitude_budget_ += e.largest_magnitude;
        for (std::size_t g = 0; g < 3; ++g) keys_[g].insert(keys[g].begin(), keys[g].end());
        return {};
    }

private:
    static constexpr std::uint64_t max_count = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    static constexpr double max_magnitude = 1e300;
    std::set<std::string> keys_[3];
    std::uint64_t count_budget_ = 0;
    double magnitude_budget_ = 0.0;
};

}  // namespace

// runs_ is declared before figures_, so it is filled first and figures_ is sized to the moved-in
// runs.
fleet_summary::fleet_summary(std::vector<fleet_run> runs) : runs_(std::move(runs)), figures_(runs_.size()) {
    // Every summary is checked before any is merged: a faulty one fails its run, with the reason.
    fleet_limits limits_of_fleet;
    // Refusal clears the summary and sets summary_refused, so the merge pass below sees the run as
    // failed through finished().
    for (fleet_run& run : runs_) {
        if (!run.summary) continue;
        std::string fault = summary_shape::fault(*run.summary);
        if (fault.empty()) fault = limits_of_fleet.admit(*run.summary);
        if (fault.empty()) continue;
        run.summary.reset();
        run.summary_refused = true;
        if (run.first_error.empty())
            run.first_error = (run.summary_file.empty() ? std::string("summary") : "summary \"" + run.summary_file + "\"") +
                              " refused: " + fault;
    }

    json epochs = json::object();
    json failed = json::array();
    int finished_runs = 0, missed = 0, without_summary = 0;
    // Created on first use with count 0 and an empty sketch.
    std::map<std::string, std::pair<int, quantile_sketch>> merged;  // "group/name" → runs merged, sketch
    std::map<std::string, double> limits;
    consistency_total consistency;

    for (fleet_run& run : runs_) {
        if (!finished(run)) {
            json entry = {{"name", run.name}, {"first_error", run.first_error}};
            // Null when the exit code is not known.
            entry["exit_code"] = run.exit_code ? json(*run.exit_code) : json(nullptr);
            failed.push_back(entry);
            continue;
        }
        ++finished_runs;
        // A finished run without a summary is possible only when it is not summary-only and exited
        // with 0 or 3.
        if (!run.summary) {
            // A run whose options compare nothing finishes without a summary: it adds nothing to merge.
            ++without_summary;
                if (run.exit_code == 3) ++missed;
            continue;
        }
        const json& summary = *run.summary;
        // A run counts as missed once, whether it failed a requirement, exited with 3 or both.
        if (!requirements_met(summary) || run.exit_code == 3) ++missed;
        if (const auto counts = summary.find("epochs"); counts != summary.end()) add_counts(epochs, *counts);
        // run is an element of runs_, so the pointer difference is its index, the same index
        // runs_csv and figures_of_run use.
        run_figures& row = figures_[&run - runs_.data()];
        if (const auto epoch_counts = summary.find("epochs"); epoch_counts != summary.end())
            if (const auto compared = epoch_counts->find("compared"); compared != epoch_counts->end())
                row.compared = compared->get<std::uint64_t>();
        // The same counts go into the fleet's total and into a fresh total for this run alone, so
        // the run's verdict and k come out exactly as the fleet's do.
        if (const auto c = summary.find("consistency"); c != summary.end()) {
            consistency.add(*c);
            consistency_total own;
            own.add(*c);
            // A run that compared a trajectory with itself has a verdict and no factor.
            const json j = own.to_json();
            if (const auto verdict = j.find("verdict"); verdict != j.end()) row.nees_verdict = verdict->get<std::string>();
            if (const auto factor = j.find("sigma_factor"); factor != j.end()) row.sigma_factor = factor->get<double>();
        }
        for (const distribution& d : distributions) {
            const json* serialised = sketch_in(summary, d);
            if (!serialised) continue;
            quantile_sketch sketch;
            // A sketch that will not load stops the whole fleet with an error naming the run, its
            // file and the distribution; the run is not failed on its own.
            try {
                sketch = quantile_sketch::from_json(*serialised);
            } catch (const e_any& e) {
                throw e_any(fmt::format("Run \"{}\" ({}): {}/{}: {}", run.name, run.summary_file, d.group, d.name,
                                        e._description()),
                            class_name, "fleet_summary");
            }
            const std::string key = std::string(d.group) + "/" + d.name;
            if (key == "position_error_m/horizontal") {
                row.cep = sketch.percentile(50.0);
                row.r95 = sketch.percentile(95.0);
                row.horizontal_max = sketch.max();
            }
            if (key == "position_error_m/vertical") row.vertical_95 = sketch.percentile(95.0);
            auto& [count, total] = merged[key];
            ++count;
            total.merge(sketch);
        }
        // Entries without a name or limit are skipped. For example, limits 2.0 and 1.5 on
        // horizontal_95 give 1.5, while 0.9 and 0.95 on min_compared_fraction give 0.95.
        if (const auto requirements = summary.find("requirements"); requirements != summary.end() && requirements->is_array()) {
            for (const json& r : *requirements) {
                const auto name_of = r.find("name");
                const auto limit_of = r.find("limit");
                if (name_of == r.end() || limit_of == r.end()) continue;
                const std::string name = name_of->get<std::string>();
                const double limit = limit_of->get<double>();
                for (const requirement_rule& rule : requirement_rules) {
                    if (name != rule.name) continue;
                    const auto known = limits.find(name);
                    if (known == limits.end())
                        limits[name] = limit;
                    else
                        known->second = rule.at_most ? std::min(known->second, limit) : std::max(known->second, limit);
                }
            }
        }
    }

    json_ = {{"format", 1}, {"version", version}};
    json_["runs"] = {{"total", runs_.size()},
                     {"finished", finished_runs},
                     {"failed", failed.size()},
                     {"without_summary", without_summary},
                     {"missed_requirements", missed}};
    json_["failed_runs"] = failed;
    json_["epochs"] = epochs;
    json sketches = json::object();
    // Only distributions that at least one run had are written. "runs" tells how many runs went
    // into each.
    for (const distribution& d : distributions) {
        const auto found = merged.find(std::string(d.group) + "/" + d.name);
        if (found == merged.end()) continue;
        const quantile_sketch& sketch = found->second.second;
        json_[d.group][d.name] = figures_of(sketch, std::string(d.group) == "position_error_m" && std::string(d.name) == "horizontal");
        json_[d.group][d.name]["runs"] = found->second.first;
        sketches[d.group][d.name] = sketch.to_json();
    }

    if (json merged_consistency = consistency.to_json(); !merged_consistency.is_null())
        json_["consistency"] = merged_consistency;

    // The requirements on the fleet's figures; one whose figure the fleet does not have is not met.
    json requirements = json::array();
    bool fleet_met = true;
    // Each limit is checked on the merged figures. min_compared_fraction uses the summed epochs,
    // for example 900 compared of 1000 analysed gives 0.9. A figure the fleet lacks leaves no
    // "value" and fails the requirement.
    for (const requirement_rule& rule : requirement_rules) {
        const auto limit = limits.find(rule.name);
        if (limit == limits.end()) continue;
        std::optional<double> value;
        const std::string name = rule.name;
        if (name == "horizontal_95") value = number_at(json_, {"position_error_m", "horizontal", "p95"});
        if (name == "vertical_95") value = number_at(json_, {"position_error_m", "vertical", "p95"});
        if (name == "horizontal_max") value = number_at(json_, {"position_error_m", "horizontal", "max"});
        if (name == "vertical_max") value = number_at(json_, {"position_error_m", "vertical", "max"});
        if (name == "min_compared_fraction") {
            const std::optional<double> compared = number_at(epochs, {"compared"});
            const std::optional<double> analysed = number_at(epochs, {"analysed"});
            if (compared && analysed && *analysed > 0) value = *compared / *analysed;
        }
        if (name == "nees_within_95_min") value = number_at(json_, {"consistency", "nees_within_95"});
        json entry = {{"name", name}, {"limit", limit->second}};
        const bool met = value && (rule.at_most ? *value <= limit->second : *value >= limit->second);
        if (value) entry["value"] = *value;
        entry["met"] = met;
        fleet_met = fleet_met && met;
        requirements.push_back(entry);
    }
    json_["requirements"] = requirements;
    json_["requirements_met"] = fleet_met;
    json_["sketches"] = sketches;
    // Runs last, adding to the json_ built above.
    merge_drift();

    // A failed run outweighs missed requirements: 2 wins over 3.
    exit_code_ = !failed.empty() ? 2 : (missed > 0 || !fleet_met) ? 3 : 0;
}

std::vector<std::string> fleet_summary::output_clashes(const std::string& folder,
                                                       const std::vector<std::string>& inputs) {
    std::vector<std::string> found;
    // The list ends at a null pointer. Each fleet file is compared with every input, so one output
    // matching two inputs yields two sentences.
    for (const char* const* name = output_names::fleet_file_names; *name != nullptr; ++name) {
        const std::string output = folder + "/" + *name;
        for (const std::string& input : inputs)
            if (output_collision_check::same_file(output, input))
                found.push_back(fmt::format("The fleet's output \"{}\" is the same file as the input \"{}\": writing "
                                            "it would destroy the input; choose another folder with --out",
                                            output, input));
    }
    return found;
}

void fleet_summary::write(const std::string& folder) const {
    const std::pair<const char*, std::string> files[] = {{"FLEET_SUMMARY.json", json_.dump(2) + "\n"},
                                                          {"FLEET_RUNS.csv", runs_csv()}};
    for (const auto& [name, text] : files) {
        const std::string path = folder + "/" + name;
        // The file is opened in turn, so a failure on FLEET_RUNS.csv leaves FLEET_SUMMARY.json
        // already written.
        std::FILE* out = open_output_stream(path);  // never through a link planted under its name
        if (out == nullptr)
            throw e_IO("Unable to write \"" + path + "\": " + output_open_failure(errno), class_name, "write");
        const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        // fclose is checked as well as fwrite, since buffered data can fail to reach the file only
        // at close.
        if (std::fclose(out) != 0 || !written) throw e_IO("Unable to write \"" + path + "\"", class_name, "write");
    }
}

std::string fleet_summary::runs_csv() const {
    // Every figure is the run's own, recomputed from its sketches and counts as the fleet's are; every text
    // is one a spreadsheet shows as text.
    std::string csv = "name,exit_code,epochs_compared,cep_m,r95_m,vertical_95_m,nees_verdict,requirements_met,first_error,"
                      "input_file,span_s,horizontal_max_m\n";
    // The twelve fields follow the header's order. For a run that did not finish, requirements_met
    // is left empty and only first_error is filled. Without a summary, lookups in an empty object
    // give empty fields.
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        const fleet_run& run = runs_[i];
        const run_figures& row = figures_[i];
        const json empty = json::object();
        const json& summary = run.summary ? *run.summary : empty;
        const bool done = finished(run);
        csv += fmt::format("{},{},{},{},{},{},{},{},{},{},{},{}\n", csv_field(spreadsheet_text(run.name)),
                           run.exit_code ? std::to_string(*run.exit_code) : std::string(),
                           row.compared ? std::to_string(*row.compared) : std::string(), number_field(row.cep),
                           number_field(row.r95), number_field(row.vertical_95),
                           csv_field(spreadsheet_text(row.nees_verdict)),
                           done ? (requirements_met(summary) && run.exit_code != 3 ? "yes" : "no") : "",
                           csv_field(spreadsheet_text(done ? std::string() : run.first_error)),
                           csv_field(spreadsheet_text(input_file(summary))),
                           number_field(number_at(summary, {"compared_span", "seconds"})),
                           number_field(row.horizontal_max));
    }
    return csv;
}

std::string fleet_summary::console_text() const {
    // The run counts were written as integers by the constructor, so get<int> reads them back.
    const json& runs = json_["runs"];
    std::string text = fmt::format("Fleet: {} of {} runs finished, {} failed, {} missed their requirements",
                                   runs["finished"].get<int>(), runs["total"].get<int>(), runs["failed"].get<int>(),
                                   runs["missed_requirements"].get<int>());
    const int without = runs["without_summary"].get<int>();
    text += without > 0 ? fmt::format(", {} finished without a summary\n", without) : std::string("\n");
    const std::optional<double> compared = number_at(json_, {"epochs", "compared"});
    const std::optional<double> analysed = number_at(json_, {"epochs", "analysed"});
    // The epoch line, the CEP line and the requirements line each appear only when all their
    // figures exist.
    if (compared && analysed) text += fmt::format("Epochs compared: {} of {} analysed\n", *compared, *analysed);
    const std::optional<double> cep = number_at(json_, {"position_error_m", "horizontal", "cep"});
    const std::optional<double> r95 = number_at(json_, {"position_error_m", "horizontal", "r95"});
    const std::optional<double> v95 = number_at(json_, {"position_error_m", "vertical", "p95"});
    if (cep && r95 && v95) text += fmt::format("CEP / R95 / vertical 95 %: {:.3f} m / {:.3f} m / {:.3f} m\n", *cep, *r95, *v95);
    std::string unmet;
    for (const json& r : json_["requirements"])
        if (!r["met"].get<bool>())
            unmet += fmt::format("{}{} (limit {}, value {})", unmet.empty() ? "" : ", ", r["name"].get<std::string>(),
                                 r["limit"].get<double>(),
                                 r.contains("value") ? fmt::format("{:.4g}", r["value"].get<double>()) : "none");
    if (!json_["requirements"].empty()) text += unmet.empty() ? "Fleet requirements: met\n" : "Fleet requirements not met: " + unmet + "\n";
    for (const json& f : json_["failed_runs"])
    {
        const std::string error = f["first_error"].get<std::string>();
        // Run names and errors go through err_item::console_text before they are printed.
        text += fmt::format("Failed: {} ({}){}\n", err_item::console_text(f["name"].get<std::string>()),
                            f["exit_code"].is_null() ? std::string("did not finish") : "exit " + std::to_string(f["exit_code"].get<int>()),
                            error.empty() ? "" : ": " + err_item::console_text(error));
    }
    return text;
}

void fleet_summary::merge_drift() {
    // The relative errors and the segments of the finished runs that have them.
    std::vector<std::pair<std::string, const json*>> summaries;
    for (const fleet_run& run : runs_)
        if (finished(run) && run.summary) summaries.emplace_back(run.name, &*run.summary);
    drift_summary::merge(json_, summaries);
}
