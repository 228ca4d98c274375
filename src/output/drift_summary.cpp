/*
 * Builds the relative-error and segment sections of a run's JSON summary from a drift analysis,
 * prints them as text tables, and merges them over many runs. add turns each length's or label's
 * quantile sketches into distributions and also stores each sketch, serialised, under "sketches".
 * merge reads only those serialised sketches back, merges them by name and rebuilds the entries
 * through the same pairs_entry and label_entry, so a merged summary has the same shape as a run's.
 * text reads nothing but the JSON, so it prints a run's summary and a merged one alike. The tables
 * pair_quantities and label_keys fix the order of the sketch arrays these helpers take, and which
 * sketch names merge accepts.
 */
#include "output/drift_summary.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>

#include "analysis/drift_analysis.h"
#include "analysis/quantile_sketch.h"
#include "e_any.h"
#include "output/accuracy_summary.h"
#include "output/json_lookup.h"
#include "output/table_text.h"

using nlohmann::json;

namespace {

// The distributions of a length or duration: JSON key in the entry (or in "position_m"), sketch key.
struct quantity {
    // With a group the distribution goes to entry[group][key], for example
    // entry["position_m"]["3d"]; without one it goes to entry[key].
    const char* group;  // "position_m" or null for a key of the entry itself
    const char* key;
    const char* sketch;
};
// Row k pairs with element k of the six sketch pointers that pairs_entry takes, so every caller
// lists its sketches as horizontal, vertical, 3d, percent, pose translation, pose rotation. For
// example sketches[3] is the percent sketch, which is why callers pass sketches[3..5] as a
// length's percent and pose sketches.
constexpr quantity pair_quantities[] = {
    {"position_m", "horizontal", "horizontal"},   {"position_m", "vertical", "vertical"},
    {"position_m", "3d", "3d"},                   {nullptr, "position_percent", "percent"},
    {nullptr, "pose_translation_m", "pose_translation"}, {nullptr, "pose_rotation_deg", "pose_rotation"},
};
// Element k pairs with element k of the five sketches that label_entry takes; these are also the
// only sketch names merge accepts for a label.
constexpr const char* label_keys[] = {"horizontal", "vertical", "3d", "north", "east"};

// Sets the distribution of a sketch with samples, and its serialised form.
void put(json& entry, json& sketches, const quantity& q, const quantile_sketch& sketch) {
    // A quantity without samples gets neither a distribution nor a serialised sketch, so text
    // skips its row and merge treats it as empty.
    if (sketch.count() == 0) return;
    if (q.group != nullptr)
        entry[q.group][q.key] = accuracy_summary::distribution(sketch);
    else
        entry[q.key] = accuracy_summary::distribution(sketch);
    // Stored under the sketch name ("percent", not "position_percent") because that is the name
    // merge looks up.
    sketches[q.sketch] = sketch.to_json();
}

// thinned is written only when positive; merge reads a missing value as 0, so runs without
// thinning add nothing.
json pairs_entry(std::uint64_t pairs, std::uint64_t dropped, std::uint64_t thinned,
                 const quantile_sketch* const (&sketches)[6]) {
    json entry = {{"pairs", pairs}, {"dropped", dropped}};
    if (thinned > 0) entry["thinned"] = thinned;
    json serialised = json::object();
    for (std::size_t k = 0; k < std::size(pair_quantities); ++k)
        put(entry, serialised, pair_quantities[k], *sketches[k]);
    // "sketches" is always present, as an empty object when no quantity had samples.
    entry["sketches"] = serialised;
    return entry;
}

// No counts of its own: each distribution carries its own count.
json label_entry(const quantile_sketch* const (&sketches)[5]) {
    json entry = json::object();
    json serialised = json::object();
    for (std::size_t k = 0; k < std::size(label_keys); ++k) {
        // A label without samples ends up with only "sketches", and text uses the missing
        // "horizontal" key to print "no compared epoch".
        if (sketches[k]->count() == 0) continue;
        entry[label_keys[k]] = accuracy_summary::distribution(*sketches[k]);
        serialised[label_keys[k]] = sketches[k]->to_json();
    }
    entry["sketches"] = serialised;
    return entry;
}

// The averages over every pair of every distance (drift_analysis::averages_of), under their keys.
json averages(const std::vector<drift_analysis::distance_sketches>& distances) {
    // Each of the three averages is optional and is written only when averages_of produced it, so
    // the object can be empty.
    const drift_analysis::averages mean = drift_analysis::averages_of(distances);
    json a = json::object();
    if (mean.pose_translation_percent) a["pose_translation_percent"] = *mean.pose_translation_percent;
    if (mean.pose_rotation_deg_per_m) a["pose_rotation_deg_per_m"] = *mean.pose_rotation_deg_per_m;
    if (mean.position_percent) a["position_percent"] = *mean.position_percent;
    return a;
}

json growth_json(const drift_analysis::growth& g) { return {{"horizontal", g.horizontal}, {"vertical", g.vertical}}; }

// A figure of an object as its table prints it (column_largest: its column's largest magnitude), or "-".
std::string figure(const json& object, const char* key, int decimals = 3, double column_largest = 0.0) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return "-";
    return accuracy_summary::figure_text(it->get<double>(), decimals, column_largest);
}

}  // namespace

void drift_summary::add(json& summary, const drift_analysis& drift) {
    // Both sections are added only for what the run computed, so a run without relative errors has
    // no "relative_error" key at all.
    if (drift.relative()) {
        json relative = json::object();
        std::vector<drift_analysis::distance_sketches> lengths;
        // Each group is held by pointer so the loop can tell by_distance apart from by_time by
        // address.
        for (const auto& [name, stats] : {std::pair{"by_distance", &drift.by_distance()}, std::pair{"by_time", &drift.by_time()}}) {
            json group = json::object();
            for (const drift_analysis::pair_statistics& s : *stats) {
                const quantile_sketch* const sketches[6] = {&s.horizontal, &s.vertical, &s.spatial,
                                                            &s.percent, &s.pose_translation, &s.pose_rotation};
                group[s.key] = pairs_entry(s.pairs, s.dropped, s.thinned, sketches);
                // Only per-distance entries feed the averages, because a length in metres is
                // needed for percentages and deg/m.
                if (stats == &drift.by_distance())
                    lengths.push_back({s.length, &s.percent, &s.pose_translation, &s.pose_rotation});
            }
            // An empty group is left out, but "averages" below is always written, possibly as an
            // empty object.
            if (!group.empty()) relative[name] = group;
        }
        relative["averages"] = averages(lengths);
        summary["relative_error"] = relative;
    }
    if (drift.has_segments()) {
        json by_label = json::object();
        // Keyed by label: statistics carrying the same label write to the same key.
        for (const drift_analysis::label_statistics& l : drift.labels()) {
            const quantile_sketch* const sketches[5] = {&l.horizontal, &l.vertical, &l.spatial, &l.north, &l.east};
            by_label[l.label] = label_entry(sketches);
        }
        json list = json::array();
        for (const drift_analysis::segment_result& r : drift.segments()) {
            json item = {{"label", r.segment.label}, {"start", r.segment.start_s}, {"end", r.segment.end_s},
                         {"compared", r.compared}};
            // The first, maximum, final and growth fields exist only when an epoch was compared;
            // text tests compared first and never reads them otherwise.
            if (r.compared > 0) {
                item["first_compared"] = r.first_time_s;
                item["horizontal_first"] = r.horizontal_first;
                item["vertical_first"] = r.vertical_first;
                item["horizontal_max"] = r.horizontal_max;
                item["vertical_max"] = r.vertical_max;
                item["horizontal_final"] = r.horizontal_final;
                item["vertical_final"] = r.vertical_final;
                json growth = json::object();
                // Only the growth values the analysis produced are written; text prints "-" for
                // any key that is missing.
                for (int k = 0; k < 3; ++k)
                    if (r.after[k]) growth[drift_analysis::growth_keys[k]] = growth_json(*r.after[k]);
                if (r.at_end) growth["end"] = growth_json(*r.at_end);
                item["drift_m"] = growth;
            }
            list.push_back(item);
        }
        summary["segments"] = {{"by_label", by_label}, {"list", list}};
    }
}

// Reads only "relative_error" and "segments"; when neither is present the result is an empty
// string.
std::string drift_summary::text(const json& summary) {
    fmt::memory_buffer out;
    const auto line = [&out](const std::string& text) { fmt::format_to(std::back_inserter(out), "{}\n", text); };
    const auto it = summary.find("relative_error");
    if (it != summary.end()) {
        const json& relative = *it;
        line("Relative errors over a stretch of reference path or time: the relative position error (the change of");
        line("the position error, on the output axes) and the relative pose error E = (Q_i^-1 Q_j)^-1 (P_i^-1 P_j)");
        // The header's 2 + 22 characters line up with the rows' 4 + 20 characters before the count
        // column of width 9; the remaining columns are 11 wide.
        line(fmt::format("  {:<22}{:>9}{:>11}{:>11}{:>11}{:>11}{:>11}{:>11}{:>11}{:>11}", "", "count", "mean",
                         "rms", "max", "50 %", "68 %", "95 %", "99 %", "99.9 %"));
        const std::pair<const char*, const char*> groups[] = {{"by_distance", "m"}, {"by_time", "s"}};
        for (const auto& [group, unit] : groups) {
            if (!relative.contains(group)) continue;
            // A nlohmann::json object iterates in sorted string order, so distances print as "10",
            // "100", "20" rather than in numeric order.
            for (const auto& [key, entry] : relative[group].items()) {
                line(fmt::format("  over {} {}: {} pairs, {} dropped{}", key, unit, entry["pairs"].get<std::uint64_t>(),
                                 entry["dropped"].get<std::uint64_t>(),
                                 entry.contains("thinned")
                                     ? fmt::format(", {} starts thinned out", entry["thinned"].get<std::uint64_t>())
                                     : std::string()));
                const std::pair<const char*, const char*> rows[] = {
                    {"horizontal", "position h (m)"}, {"vertical", "position v (m)"}, {"3d", "position 3d (m)"},
                    {"position_percent", "position 3d (%)"}, {"pose_translation_m", "pose transl. (m)"},
                    {"pose_rotation_deg", "pose rot. (deg)"}};
                const json& of_length = entry;  // a structured binding cannot be captured in C++17
                // Looks at the entry itself first, then under "position_m", so "horizontal" is
                // found under position_m and "position_percent" at the top level.
                const auto distribution = [&of_length](const char* row) -> const json* {
                    if (of_length.contains(row)) return &of_length[row];
                    if (of_length.contains("position_m") && of_length["position_m"].contains(row))
                        return &of_length["position_m"][row];
                    return nullptr;
                };
                // Collects every row's distribution for this length so that column_largest can
                // scale each column's decimals against all rows of the same table.
                std::vector<const json*> column;
                for (const auto& [row, title] : rows)
                    if (const json* d = distribution(row)) column.push_back(d);
                for (const auto& [row, title] : rows) {
                    const json* d = distribution(row);
                    if (d == nullptr) continue;
                    std::string text = "    " + table_text::left(title, 20) +
                                       table_text::right(table_text::count((*d)["count"].get<std::uint64_t>()), 9);
                    for (const char* key : {"mean", "rms", "max"})
                        text += table_text::right(figure(*d, key, 3, column_largest(column, {key})), 11);
                    for (const char* p : accuracy_summary::percentile_keys)
                        text += table_text::right(figure(*d, p, 3, column_largest(column, {p})), 11);
                    line(text);
                }
            }
        }
        // value with a default object means that a summary without averages prints neither of the
        // two lines below.
        const json averages = relative.value("averages", json::object());
        // Rotation is printed with 6 decimals because a value in deg/m is small.
        if (averages.contains("pose_translation_percent"))
            line(fmt::format("  Relative pose error, mean over every pair of every distance: translation {} % of the "
                             "length, rotation {} deg/m",
                             figure(averages, "pose_translation_percent"),
                             figure(averages, "pose_rotation_deg_per_m", 6)));
        if (averages.contains("position_percent"))
            line(fmt::format("  Relative position error, mean over every pair of every distance: {} % of the length",
                             figure(averages, "position_percent")));
        line("");
    }
    const auto segments = summary.find("segments");
    if (segments != summary.end()) {
        line("Segments (errors in m; growth: the change of the error since the segment's first compared epoch,");
        line("horizontal / vertical)");
        // "  " plus the 16-character label matches the header's first column; the four growth
        // columns are 19 wide to hold "h / v".
        line(fmt::format("  {:<16}{:>14}{:>14}{:>9}{:>11}{:>11}{:>11}{:>11}{:>19}{:>19}{:>19}{:>19}", "label", "start",
                         "end", "compared", "h max", "v max", "h final", "v final", "growth 10 s", "30 s", "60 s",
                         "end"));
        // All segments share a column so that start, end and error figures across rows are scaled
        // against the same largest value.
        std::vector<const json*> column;
        for (const json& s : (*segments)["list"]) column.push_back(&s);
        for (const json& s : (*segments)["list"]) {
            std::string text = "  " + table_text::left(s["label"].get<std::string>(), 16) +
                               table_text::right(figure(s, "start", 3, column_largest(column, {"start"})), 14) +
                               table_text::right(figure(s, "end", 3, column_largest(column, {"end"})), 14) +
                               table_text::right(table_text::count(s["compared"].get<std::uint64_t>()), 9);
            // A segment with no compared epoch has none of the later fields, so the row ends here.
            if (s["compared"].get<std::uint64_t>() == 0) {
                line(text + "   no compared epoch");
                continue;
            }
            for (const char* key : {"horizontal_max", "vertical_max", "horizontal_final", "vertical_final"})
                text += table_text::right(figure(s, key, 3, column_largest(column, {key})), 11);
            for (const char* key : {"10", "30", "60", "end"}) {
                // drift_m exists whenever compared > 0, as add writes it; a growth key that is
                // missing gives an empty object and the cell prints "-".
                const json growth = s["drift_m"].value(key, json::object());
                const auto component = [&](const char* c) {
                    // The key path {"drift_m", key, c} lets column_largest find, for example,
                    // drift_m/30/horizontal in every segment.
                    return figure(growth, c, 3, column_largest(column, {"drift_m", key, c}));
                };
                text += table_text::right(
                    growth.empty() ? std::string("-") : component("horizontal") + " / " + component("vertical"), 19);
            }
            line(text);
        }
        // The per-label lines follow the list, in the object's sorted label order.
        for (const auto& [label, d] : (*segments)["by_label"].items()) {
            // label_entry writes no "horizontal" when the label had no samples, which is what
            // marks a label without compared epochs.
            if (!d.contains("horizontal")) {
                line(fmt::format("  {}: no compared epoch", label));
                continue;
            }
            line(fmt::format("  {}: {} epochs, horizontal 50 % {} m, 95 % {} m, max {} m; vertical 95 % {} m", label,
                             d["horizontal"]["count"].get<std::uint64_t>(), figure(d["horizontal"], "p50"),
                             figure(d["horizontal"], "p95"), figure(d["horizontal"], "max"),
                             figure(d["vertical"], "p95")));
        }
        line("");
    }
    return fmt::to_string(out);
}

namespace {

// Sketches merged under a key, with the run that brought each.
using sketch_map = std::map<std::string, quantile_sketch>;

// Whether a sketch's name is one a summary writes for a length or duration, or for a label: only those are
// merged, so that no summary can make the fleet keep sketches without end.
bool is_pair_sketch(const std::string& name) {
    // Compares against the sketch names (the third field), which are the names add stores under
    // "sketches".
    return std::any_of(std::begin(pair_quantities), std::end(pair_quantities),
                       [&](const quantity& q) { return name == q.sketch; });
}
bool is_label_sketch(const std::string& name) {
    return std::any_of(std::begin(label_keys), std::end(label_keys), [&](const char* key) { return name == key; });
}

// The first sketch seen under a key is moved into the map; later ones are merged into it bucket
// for bucket.
void merge_sketch(sketch_map& into, const std::string& key, const json& serialised, const std::string& run) {
    quantile_sketch sketch;
    try {
        sketch = quantile_sketch::from_json(serialised);
    } catch (e_any& e) {
        // Only e_any is caught, and it is rethrown with the run's name and the sketch's key; other
        // exceptions pass through unchanged.
        throw e_any(fmt::format("Run \"{}\": its summary's sketch {} cannot be merged: {}", run, key, e._description()));
    }
    const auto found = into.find(key);
    if (found == into.end())
        into.emplace(key, std::move(sketch));
    else
        found->second.merge(sketch);
}

}  // namespace

// Runs are read in the given order: counts are summed, sketches are merged per key, and the
// segment lists are appended, each item tagged with its run.
void drift_summary::merge(json& fleet, const std::vector<std::pair<std::string, const json*>>& runs) {
    struct pair_total {
        std::uint64_t pairs = 0, dropped = 0, thinned = 0;
        sketch_map sketches;
    };
    // Index 0 is by_distance and index 1 is by_time, matching group_names.
    std::map<std::string, pair_total> groups[2];  // by_distance, by_time
    // Keys in first-seen order, which sets the order in which entries and lengths are built; the
    // JSON object itself still sorts its keys.
    std::vector<std::string> order[2];
    std::map<std::string, sketch_map> labels;
    std::vector<std::string> label_order;
    json list = json::array();
    bool any_relative = false, any_segments = false;
    const char* const group_names[2] = {"by_distance", "by_time"};

    for (const auto& [run, summary] : runs) {
        // A missing "relative_error", or one that is not an object, is skipped silently, and
        // any_relative stays false unless some run has an object.
        if (const auto relative = summary->find("relative_error"); relative != summary->end() && relative->is_object()) {
            any_relative = true;
            for (int g = 0; g < 2; ++g) {
                const auto group = relative->find(group_names[g]);
                if (group == relative->end() || !group->is_object()) continue;
                for (const auto& [key, entry] : group->items()) {
                    // The key is recorded before operator[] below inserts it, since after that
                    // count would always be 1.
                    if (!groups[g].count(key)) order[g].push_back(key);
                    pair_total& total = groups[g][key];
                    // A missing count adds 0.
                    total.pairs += entry.value("pairs", std::uint64_t{0});
                    total.dropped += entry.value("dropped", std::uint64_t{0});
                    total.thinned += entry.value("thinned", std::uint64_t{0});
                    if (const auto s = entry.find("sketches"); s != entry.end() && s->is_object())
                        for (const auto& [name, serialised] : s->items())
                            if (is_pair_sketch(name)) merge_sketch(total.sketches, name, serialised, run);
                }
            }
        }
        if (const auto segments = summary->find("segments"); segments != summary->end() && segments->is_object()) {
            any_segments = true;
            if (const auto by_label = segments->find("by_label"); by_label != segments->end() && by_label->is_object())
                for (const auto& [label, entry] : by_label->items()) {
                    // Same first-seen rule as for the lengths, checked before labels[label]
                    // inserts.
                    if (!labels.count(label)) label_order.push_back(label);
                    sketch_map& merged = labels[label];
                    if (const auto s = entry.find("sketches"); s != entry.end() && s->is_object())
                        for (const auto& [name, serialised] : s->items())
                            if (is_label_sketch(name)) merge_sketch(merged, name, serialised, run);
                }
            if (const auto items = segments->find("list"); items != segments->end() && items->is_array())
                for (json item : *items) {
                    item["run"] = run;
                    list.push_back(std::move(item));
                }
        }
    }

    if (any_relative) {
        json relative = json::object();
        std::vector<drift_analysis::distance_sketches> lengths;
        // Any quantity that no run had points at this empty sketch; its count of 0 makes put skip
        // it.
        const quantile_sketch empty;
        for (int g = 0; g < 2; ++g) {
            json group = json::object();
            for (const std::string& key : order[g]) {
                const pair_total& total = groups[g][key];
                const auto sketch = [&](const char* name) {
                    const auto found = total.sketches.find(name);
                    return found == total.sketches.end() ? &empty : &found->second;
                };
                const quantile_sketch* const sketches[6] = {sketch("horizontal"), sketch("vertical"),
                                                            sketch("3d"), sketch("percent"),
                                                            sketch("pose_translation"), sketch("pose_rotation")};
                group[key] = pairs_entry(total.pairs, total.dropped, total.thinned, sketches);
                // Per-distance keys are parsed as the length for the averages: "100" gives 100 m.
                // A key that cannot be parsed, or a length of 0 or less, is left out of the
                // averages only, since its entry is already in group.
                if (g == 0) {
                    double length = 0.0;
                    try {
                        length = std::stod(key);
                    } catch (const std::exception&) {
                        continue;
                    }
                    // The pointers refer either to std::map elements, whose addresses stay fixed,
                    // or to empty, and both outlive the averages call below.
                    if (length > 0.0) lengths.push_back({length, sketches[3], sketches[4], sketches[5]});
                }
            }
            if (!group.empty()) relative[group_names[g]] = group;
        }
        relative["averages"] = averages(lengths);
        fleet["relative_error"] = relative;
    }
    if (any_segments) {
        json by_label = json::object();
        // Same rule as above: labels without a sketch under a name point at this empty one, and
        // label_entry skips it.
        const quantile_sketch empty;
        for (const std::string& label : label_order) {
            const sketch_map& merged = labels[label];
            const auto sketch = [&](const char* name) {
                const auto found = merged.find(name);
                return found == merged.end() ? &empty : &found->second;
            };
            const quantile_sketch* const sketches[5] = {sketch("horizontal"), sketch("vertical"), sketch("3d"),
                                                        sketch("north"), sketch("east")};
            by_label[label] = label_entry(sketches);
        }
        // The list holds every run's segments one after another, in the order of runs.
        fleet["segments"] = {{"by_label", by_label}, {"list", list}};
    }
}
