/*
 * Checks a parsed summary against the shape a merge reads and measures the largest count and
 * number it holds. fault runs one check per top-level key the merge reads; each descends into its
 * part and calls fail at the first wrong type, size, range or unmergeable sketch. fail throws
 * shape_fault carrying a key path and phrase, which fault catches and returns. After the typed
 * checks, walk_extent visits the whole tree with a path, so an oversized count or number anywhere
 * is reported too. extent_of runs the same walk without a path, where nothing fails and only the
 * maxima are collected.
 */
#include "batch/summary_shape.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "analysis/quantile_sketch.h"
#include "e_any.h"
#include "markup_text.h"
#include "input/segments_file_limits.h"
#include "input/time_stamp_converter.h"
#include "options/options_table.h"

using nlohmann::json;

namespace {

// The first fault found, thrown from deep in the walk to fault().
struct shape_fault {
    std::string what;
};

// Joins path and phrase with one space, so fail("requirements[0].name", "is not a text") gives the
// message fault returns; it never returns, so a failed check needs no else branch.
[[noreturn]] void fail(const std::string& path, const std::string& what) { throw shape_fault{path + " " + what}; }

// Serialised sketches under one key at most (a run writes at most six).
constexpr std::size_t max_sketches = 8;
// Keys of a segment of the list at most (a run writes twelve).
constexpr std::size_t max_segment_keys = 32;

// Accepts unsigned JSON integers and signed ones that are not negative; a float such as 3.0 is not
// a count, because nlohmann keeps integer and float kinds apart.
bool is_count(const json& j) {
    return j.is_number_unsigned() || (j.is_number_integer() && j.get<std::int64_t>() >= 0);
}

// Gives a pointer into object, or null when the key is absent, so absent parts are simply skipped
// by the callers.
const json* member(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

void check_object(const json& j, const std::string& path, std::size_t max_keys) {
    if (!j.is_object()) fail(path, "is not an object");
    if (j.size() > max_keys) fail(path, fmt::format("has {} keys, more than {}", j.size(), max_keys));
}

void check_array(const json& j, const std::string& path, std::size_t max_items) {
    if (!j.is_array()) fail(path, "is not a list");
    if (j.size() > max_items) fail(path, fmt::format("has {} items, more than {}", j.size(), max_items));
}

void check_count(const json& j, const std::string& path) {
    if (!is_count(j)) fail(path, "is not a count (a whole number from 0)");
}

void check_number(const json& j, const std::string& path) {
    if (!j.is_number() || !std::isfinite(j.get<double>())) fail(path, "is not a finite number");
}

void check_text(const json& j, const std::string& path, std::size_t max_bytes) {
    if (!j.is_string()) fail(path, "is not a text");
    const std::string& text = j.get_ref<const std::string&>();
    if (text.size() > max_bytes) fail(path, fmt::format("is longer than {} bytes", max_bytes));
}

// The optional members of object, each checked by check when present.
template <typename Check>
void optional_members(const json& object, const std::string& path, std::initializer_list<const char*> keys,
                      Check check) {
    // Keys not listed are never looked at, and absent ones pass; a present value's path gets
    // ".key" appended, so "consistency" and "epochs" give "consistency.epochs".
    for (const char* key : keys)
        if (const json* value = member(object, key)) check(*value, path + "." + key);
}

// Parses the sketch as a merge would and drops the result; an e_any from the parser becomes a
// fault at path carrying the parser's own description.
void check_sketch(const json& serialised, const std::string& path) {
    try {
        quantile_sketch::from_json(serialised);
    } catch (const e_any& e) {
        fail(path, "cannot be merged: " + e._description());
    }
}

// An object of serialised sketches by name.
void check_sketches(const json& j, const std::string& path) {
    check_object(j, path, max_sketches);
    for (const auto& [name, serialised] : j.items()) check_sketch(serialised, path + "." + name);
}

// Each entry is either a count or an object of counts one level down, both levels bounded by
// max_epoch_keys: {"a": 5, "b": {"c": 3}} passes, while {"b": {"c": {"d": 1}}} fails at
// epochs.b.c.
void check_epochs(const json& epochs) {
    check_object(epochs, "epochs", summary_shape::max_epoch_keys);
    for (const auto& [key, value] : epochs.items()) {
        const std::string path = "epochs." + key;
        if (!value.is_object()) {
            check_count(value, path);
            continue;
        }
        check_object(value, path, summary_shape::max_epoch_keys);
        for (const auto& [inner, count] : value.items()) check_count(count, path + "." + inner);
    }
}

// Only the members the merge reads are typed; a missing counts or within_sigma object ends the
// check there, since nothing under it exists to check.
void check_consistency(const json& c) {
    check_object(c, "consistency", 64);
    optional_members(c, "consistency", {"epochs", "not_positive_definite"}, check_count);
    const json* counts = member(c, "counts");
    if (counts == nullptr) return;
    check_object(*counts, "consistency.counts", 64);
    optional_members(*counts, "consistency.counts", {"nees_sum", "horizontal_nees_sum"},
                     [](const json& sum, const std::string& path) {
                         check_number(sum, path);
                         // check_number has already ruled out non-numbers, infinities and NaN, so
                         // this test only catches negative sums.
                         if (sum.get<double>() < 0.0) fail(path, "is negative");
                     });
    optional_members(*counts, "consistency.counts", {"nees_within_95", "horizontal_nees_within_95"}, check_count);
    const json* within = member(*counts, "within_sigma");
    if (within == nullptr) return;
    check_object(*within, "consistency.counts.within_sigma", 64);
    optional_members(*within, "consistency.counts.within_sigma", {"north", "east", "vertical"},
                     [](const json& column, const std::string& path) {
                         check_array(column, path, 3);
                         for (std::size_t k = 0; k < column.size(); ++k)
                             check_count(column[k], fmt::format("{}[{}]", path, k));
                     });
}

void check_sketch_groups(const json& sketches) {
    check_object(sketches, "sketches", max_sketches);
    for (const auto& [group, names] : sketches.items()) {
        check_sketches(names, "sketches." + group);
    }
}

void check_requirements(const json& requirements) {
    check_array(requirements, "requirements", summary_shape::max_requirements);
    for (std::size_t i = 0; i < requirements.size(); ++i) {
        const std::string path = fmt::format("requirements[{}]", i);
        const json& r = requirements[i];
        check_object(r, path, 16);
        optional_members(r, path, {"name"},
                         [](const json& name, const std::string& at) { check_text(name, at, 64); });
        optional_members(r, path, {"limit", "value"}, check_number);
        optional_members(r, path, {"met"}, [](const json& met, const std::string& at) {
            if (!met.is_boolean()) fail(at, "is not true or false");
        });
    }
}

// A length or duration as the key of its entry: a finite number within [low, high].
void check_length_key(const std::string& key, const std::string& path, double low, double high) {
    double value = 0.0;
    // from_chars takes no leading blank or plus sign and must consume the whole key, so "10"
    // passes while " 10", "+10" and "10m" fail; NaN fails the range test because every comparison
    // with it is false.
    const auto parsed = std::from_chars(key.data(), key.data() + key.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != key.data() + key.size() || !(value >= low && value <= high))
        fail(path, fmt::format("is not a length from {} to {}", low, high));
}

void check_relative_error(const json& relative) {
    check_object(relative, "relative_error", 16);
    const struct {
        const char* key;
        double low, high;
    } groups[] = {{"by_distance", option_limits::min_distance_m, option_limits::max_distance_m},
                  {"by_time", 0.0, HUGE_VAL}};
    for (const auto& g : groups) {
        const json* group = member(relative, g.key);
        if (group == nullptr) continue;
        const std::string path = std::string("relative_error.") + g.key;
        check_object(*group, path, option_limits::max_lengths);
        for (const auto& [key, entry] : group->items()) {
            const std::string at = path + "." + key;
            check_length_key(key, at, g.low, g.high);
            check_object(entry, at, 64);
            optional_members(entry, at, {"pairs", "dropped", "thinned"}, check_count);
            optional_members(entry, at, {"sketches"}, check_sketches);
        }
    }
}

void check_label(const std::string& label, const std::string& path) {
    if (label.size() > segments_file_limits::max_label_length)
        fail(path, fmt::format("has a label longer than {} bytes", segments_file_limits::max_label_length));
    if (has_control_character(label))
        fail(path, "has a label with a control character");
}

// by_label keys are labels whose entries may hold sketches; list items type their label, start,
// end and compared members. A list label is checked as a text before check_label reads it as a
// string.
void check_segments(const json& segments) {
    check_object(segments, "segments", 16);
    if (const json* by_label = member(segments, "by_label")) {
        check_object(*by_label, "segments.by_label", segments_file_limits::max_labels);
        for (const auto& [label, entry] : by_label->items()) {
            const std::string path = "segments.by_label." + label;
            check_label(label, "segments.by_label");
            check_object(entry, path, 64);
            optional_members(entry, path, {"sketches"}, check_sketches);
        }
    }
    if (const json* list = member(segments, "list")) {
        check_array(*list, "segments.list", segments_file_limits::max_segments);
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::string path = fmt::format("segments.list[{}]", i);
            const json& item = (*list)[i];
            check_object(item, path, max_segment_keys);
            optional_members(item, path, {"label"}, [](const json& label, const std::string& at) {
                check_text(label, at, segments_file_limits::max_label_length);
                check_label(label.get_ref<const std::string&>(), at);
            });
            optional_members(item, path, {"start", "end"}, check_number);
            optional_members(item, path, {"compared"}, check_count);
        }
    }
}

// The extent of j; with a path, the first count above max_count or number beyond max_magnitude fails there.
void walk_extent(const json& j, summary_shape::extent& e, const std::string* path) {
    if (j.is_object()) {
        for (const auto& [key, child] : j.items()) {
            // Paths are built only when checking: the root's children get bare key names from the
            // empty root path, deeper ones dotted or indexed suffixes such as
            // requirements[2].name. Strings, booleans and null are passed over.
            const std::string at = path ? (path->empty() ? key : *path + "." + key) : std::string();
            walk_extent(child, e, path ? &at : nullptr);
        }
    } else if (j.is_array()) {
        for (std::size_t k = 0; k < j.size(); ++k) {
            const std::string at = path ? fmt::format("{}[{}]", *path, k) : std::string();
            walk_extent(j[k], e, path ? &at : nullptr);
        }
    } else if (is_count(j)) {
        // 2^53 itself is allowed and 2^53 + 1 fails. The count's double value also raises
        // largest_magnitude, so counts and sums share one magnitude bound.
        if (path && j.get<std::uint64_t>() > summary_shape::max_count)
            fail(*path, fmt::format("is a count above 2^53 ({})", j.get<std::uint64_t>()));
        e.largest_count = std::max(e.largest_count, j.get<std::uint64_t>());
        e.largest_magnitude = std::max(e.largest_magnitude, j.get<double>());
    } else if (j.is_number()) {
        // Written as a negated <= so that NaN fails too; the absolute value is compared, so -1e300
        // fails just as 1e300 does.
        if (path && !(std::fabs(j.get<double>()) <= summary_shape::max_magnitude))
            fail(*path, fmt::format("is a number beyond {:g} ({:g})", summary_shape::max_magnitude, j.get<double>()));
        e.largest_magnitude = std::max(e.largest_magnitude, std::fabs(j.get<double>()));
    }
}

}  // namespace

// The typed checks run in a fixed key order before the extent walk, so a wrong type is reported
// ahead of an oversized value; the first fault thrown ends every check.
std::string summary_shape::fault(const json& summary) {
    try {
        if (!summary.is_object()) fail("the summary", "is not an object");
        if (const json* epochs = member(summary, "epochs")) check_epochs(*epochs);
        if (const json* c = member(summary, "consistency")) check_consistency(*c);
        if (const json* sketches = member(summary, "sketches")) check_sketch_groups(*sketches);
        if (const json* requirements = member(summary, "requirements")) check_requirements(*requirements);
        if (const json* input = member(summary, "input")) {
            check_object(*input, "input", 16);
            optional_members(*input, "input", {"file"},
                             [](const json& file, const std::string& at) { check_text(file, at, max_text_bytes); });
        }
        if (const json* span = member(summary, "compared_span")) {
            check_object(*span, "compared_span", 16);
            optional_members(*span, "compared_span", {"first", "last", "seconds"}, check_number);
        }
        if (const json* week = member(summary, "gps_week")) {
            check_count(*week, "gps_week");
            // The count check has already ruled out negatives and non-integers, so the comparison
            // with max_week is done in unsigned 64 bits.
            if (week->get<std::uint64_t>() >= static_cast<std::uint64_t>(time_stamp_converter::max_week))
                fail("gps_week", fmt::format("is not below {}", time_stamp_converter::max_week));
        }
        if (const json* relative = member(summary, "relative_error")) check_relative_error(*relative);
        if (const json* segments = member(summary, "segments")) check_segments(*segments);
        summary_shape::extent bounded;
        const std::string root;
        // The empty root path makes the walk fail on the first out-of-range count or number
        // anywhere, including parts no typed check reads.
        walk_extent(summary, bounded, &root);
    } catch (const shape_fault& f) {
        return f.what;
    }
    return {};
}

summary_shape::extent summary_shape::extent_of(const json& summary) {
    extent e;
    // No path is passed, so nothing fails: every count and number only raises the maxima, even
    // above max_count.
    walk_extent(summary, e, nullptr);
    return e;
}
