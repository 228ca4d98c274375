/*
 * Holds the table of single-value option elements and the checks that turn an element's text into
 * a value of its kind. Each row gives an element's path under the root, its section prefix, its
 * kind, the member it fills, its fallback text and its message. value_of checks a text against a
 * kind, using whole_number for single numbers and positive_list for length lists. kind_message
 * supplies the message when a row has none. Every numeric check goes through whole_number, so its
 * rules for blanks and signs hold for all number kinds.
 */
#include "options/options_table.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "options/options_file_parser.h"
#include "options/string_tokenizer.h"

namespace {

// These are the blanks trimmed around a number and the separators between list words: space, tab,
// newline, carriage return, form feed and vertical tab.
constexpr const char* white_space = " \t\n\r\f\v";

}  // namespace

// The table is built on the first call and kept for the life of the program, so every caller gets
// the same vector. Function-local static initialisation builds it once even if first calls run
// concurrently.
const std::vector<option_row>& option_table() {
    namespace s = option_section;
    using o = pathscore_options;
    using r = accuracy_requirements;
    using e = relative_error_options;
    // Each row is section, path, kind, field, fallback, message. An empty field ({}) leaves the
    // element checked but stored nowhere, and a null message makes kind_message supply the text. A
    // row's member pointer must be one of the types option_field lists, so requirement rows point
    // at std::optional<double> members of accuracy_requirements and list rows at length_list
    // members of relative_error_options.
    static const std::vector<option_row> rows = {
        {s::analysis_files, "pathscore_control/residuals_analysis_control/stat_ON", value_kind::yes_no, &o::residuals_stat_ON_, "NO", nullptr},
        {s::analysis_files, "pathscore_control/residuals_analysis_control/plotting_ON", value_kind::yes_no, &o::residuals_plotting_ON_, "NO", nullptr},
        {s::analysis_files, "pathscore_control/redundancies_analysis_control/stat_ON", value_kind::yes_no, &o::redundancies_stat_ON_, "NO", nullptr},
        {s::analysis_files, "pathscore_control/redundancies_analysis_control/plotting_ON", value_kind::yes_no, &o::redundancies_plotting_ON_, "NO", nullptr},
        {s::io, "pathscore_IO/output/html_report_ON", value_kind::yes_no, &o::html_report_ON_, "NO", nullptr},
        {s::integrity, "pathscore_control/type_I_error_probability", value_kind::probability, &o::type_I_error_probability_, "0.01", nullptr},
        {s::integrity, "pathscore_control/type_II_error_probability", value_kind::probability, &o::type_II_error_probability_, "0.1", nullptr},
        {s::integrity, "pathscore_control/integrity_risk", value_kind::probability, &o::integrity_risk_, "1e-6", nullptr},
        {s::requirements, "pathscore_control/requirements/horizontal_95", value_kind::non_negative, &r::horizontal_95, "", nullptr},
        {s::requirements, "pathscore_control/requirements/vertical_95", value_kind::non_negative, &r::vertical_95, "", nullptr},
        {s::requirements, "pathscore_control/requirements/horizontal_max", value_kind::non_negative, &r::horizontal_max, "", nullptr},
        {s::requirements, "pathscore_control/requirements/vertical_max", value_kind::non_negative, &r::vertical_max, "", nullptr},
        {s::requirements, "pathscore_control/requirements/min_compared_fraction", value_kind::share, &r::min_compared_fraction, "", nullptr},
        {s::requirements, "pathscore_control/requirements/nees_within_95_min", value_kind::share, &r::nees_within_95_min, "", nullptr},
        {s::requirements, "pathscore_control/requirements/max_time_offset", value_kind::non_negative_seconds, &r::max_time_offset, "", nullptr},
        {s::requirements, "pathscore_control/requirements/max_lever_arm", value_kind::non_negative, &r::max_lever_arm, "", nullptr},
        {s::io, "pathscore_IO/input/trajectory/time_offset", value_kind::number, &o::trajectory_time_offset_, "0", "The input trajectory's time_offset must be a finite number of seconds"},
        {s::time, "pathscore_control/tPVA_analysis_control/time/stat_ON", value_kind::yes_no, {}, "NO", nullptr},
        {s::time, "pathscore_control/tPVA_analysis_control/time/nominal_freq", value_kind::positive, &o::nominal_freq_, "", "nominal frequency must be strictly positive"},
        {s::time, "pathscore_control/tPVA_analysis_control/time/data_gap_threshold", value_kind::positive, &o::data_gap_threshold_, "", "data_gap_threshold must be strictly positive"},
        {s::pos, "pathscore_control/tPVA_analysis_control/position/stat_ON", value_kind::yes_no, &o::position_stat_ON_, "NO", nullptr},
        {s::pos, "pathscore_control/tPVA_analysis_control/position/CRF_output", value_kind::text, {}, "", nullptr},
        {s::pos, "pathscore_control/tPVA_analysis_control/position/plotting_ON", value_kind::yes_no, &o::position_plotting_ON_, "NO", nullptr},
        {s::pos, "pathscore_control/tPVA_analysis_control/position/length_ON", value_kind::yes_no, &o::position_length_ON_, "NO", nullptr},
        {s::vel, "pathscore_control/tPVA_analysis_control/velocity/stat_ON", value_kind::yes_no, &o::velocity_stat_ON_, "NO", nullptr},
        {s::vel, "pathscore_control/tPVA_analysis_control/velocity/CRF_output", value_kind::text, {}, "", nullptr},
        {s::vel, "pathscore_control/tPVA_analysis_control/velocity/plotting_ON", value_kind::yes_no, &o::velocity_plotting_ON_, "NO", nullptr},
        {s::vel, "pathscore_control/tPVA_analysis_control/velocity/speed_ON", value_kind::yes_no, &o::velocity_speed_ON_, "NO", nullptr},
        {s::att, "pathscore_control/tPVA_analysis_control/attitude/stat_ON", value_kind::yes_no, &o::attitude_stat_ON_, "NO", nullptr},
        {s::att, "pathscore_control/tPVA_analysis_control/attitude/CRF_output", value_kind::text, {}, "", nullptr},
        {s::att, "pathscore_control/tPVA_analysis_control/attitude/plotting_ON", value_kind::yes_no, &o::attitude_plotting_ON_, "NO", nullptr},
        {s::extended, "pathscore_control/tPVAX-fbs_extended_analysis_control/stat_ON", value_kind::yes_no, {}, "NO", nullptr},
        {s::extended, "pathscore_control/tPVAX-fbs_extended_analysis_control/plotting_ON", value_kind::yes_no, &o::extended_plotting_ON_, "NO", nullptr},
        {s::self, "pathscore_control/tPVA_quality_assessment_control/tPVA_self-assessment/Cxx_analysis_ON", value_kind::yes_no, &o::Cxx_analysis_ON_, "NO", nullptr},
        {s::self, "pathscore_control/tPVA_quality_assessment_control/tPVA_self-assessment/availability_test_ON", value_kind::yes_no, &o::availability_test_ON_, "NO", nullptr},
        {s::external, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/max_reference_gap", value_kind::number, &o::max_reference_gap_, "", nullptr},
        {s::external, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/interpolation_tolerance", value_kind::non_negative, &o::interpolation_tolerance_, "0.001", "interpolation_tolerance is in metres and must not be negative"},
        {s::external, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/pairing/max_time_difference", value_kind::positive, &o::pairing_max_time_difference_, "0.01", "max_time_difference is in seconds and must be above 0"},
        {s::external, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/relative_error/distances", value_kind::path_length_list, &e::distances, "", "distances are path lengths in metres: each must be a finite number from 0.001 to 1e7, given once, at most 64 of them"},
        {s::external, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/relative_error/durations", value_kind::positive_list, &e::durations, "", "durations are in seconds: each must be a finite number above 0, given once, at most 64 of them"},
        {s::external, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/relative_error/stride", value_kind::non_negative, &o::relative_error_stride_, "0", "stride is a time in seconds and must not be negative"},
        {s::external, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/segments_file", value_kind::path, &o::segments_file_, "", "segments_file names a file"},
        {s::external, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/reference_solution/time_offset", value_kind::number, &o::ref_sol_time_offset_, "0", "The reference solution's time_offset must be a finite number of seconds"},
        {s::ext_pos, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/position/stat_ON", value_kind::yes_no, &o::ext_position_stat_ON_, "NO", nullptr},
        {s::ext_pos, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/position/CRF_output", value_kind::text, {}, "", nullptr},
        {s::ext_pos, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/position/plotting_ON", value_kind::yes_no, &o::ext_position_plotting_ON_, "NO", nullptr},
        {s::ext_pos, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/position/normalized_differences_H_ON", value_kind::yes_no, &o::normalized_differences_H_ON_, "NO", nullptr},
        {s::ext_pos, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/position/normalized_differences_G_ON", value_kind::yes_no, &o::normalized_differences_G_ON_, "NO", nullptr},
        {s::ext_pos, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/position/stanford_plotting_ON", value_kind::yes_no, &o::stanford_plotting_ON_, "NO", nullptr},
        {s::ext_vel, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/velocity/stat_ON", value_kind::yes_no, &o::ext_velocity_stat_ON_, "NO", nullptr},
        {s::ext_vel, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/velocity/CRF_output", value_kind::text, {}, "", nullptr},
        {s::ext_vel, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/velocity/plotting_ON", value_kind::yes_no, &o::ext_velocity_plotting_ON_, "NO", nullptr},
        {s::ext_att, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/attitude/stat_ON", value_kind::yes_no, &o::ext_attitude_stat_ON_, "NO", nullptr},
        {s::ext_att, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/attitude/CRF_output", value_kind::text, {}, "", nullptr},
        {s::ext_att, "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/attitude/plotting_ON", value_kind::yes_no, &o::ext_attitude_plotting_ON_, "NO", nullptr},
    };
    return rows;
}

// This is used for rows whose message is null. The yes_no and text messages do not name the
// element; the others start with the name, e.g. kind number for stride gives "stride must be a
// number".
std::string kind_message(value_kind kind, const std::string& name) {
    switch (kind) {
        case value_kind::yes_no: return "Not recognised YES|NO label";
        case value_kind::text: return "Not a text";
        case value_kind::number: return name + " must be a number";
        case value_kind::positive: return name + " must be strictly positive";
        case value_kind::probability: return name + " must lie strictly between 0 and 1";
        case value_kind::non_negative: return name + " is a distance in metres and must not be negative";
        case value_kind::non_negative_seconds: return name + " is a time in seconds and must not be negative";
        case value_kind::share: return name + " is a share and must lie between 0 and 1";
        case value_kind::positive_list: return name + " must list finite numbers above 0";
        case value_kind::path_length_list: return name + " must list path lengths from 0.001 m to 1e7 m";
        case value_kind::path: return name + " must name a file";
    }
    // Reached only for a value_kind outside its enumerators, such as one cast from an integer,
    // since every named kind returns inside the switch.
    return "Incorrect value";
}

std::optional<double> whole_number(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(white_space);
    // Empty or all-blank text is not a number.
    if (begin == std::string::npos) return std::nullopt;
    // Because begin was found, end is at least begin + 1. For " 12.5 ", begin is 1, end is 5 and
    // the trimmed view is "12.5".
    const std::size_t end = text.find_last_not_of(white_space) + 1;
    const std::optional<double> value = options_file_parser::leading_double(std::string_view(text).substr(begin, end - begin));
    // Infinite and NaN results are refused here, before the whole-text check below.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    // The longest numeric prefix must be the whole text.
    std::string_view rest = std::string_view(text).substr(begin, end - begin);
    double check = 0.0;
    // std::from_chars does not accept a leading plus sign, so it is stepped over. rest is not
    // empty because begin was found, which makes front() valid.
    const char* first = rest.data() + (rest.front() == '+' ? 1 : 0);
    const std::from_chars_result parsed = std::from_chars(first, rest.data() + rest.size(), check);
    // A failed conversion, or one that stops before the end, refuses the text: "12.5m" stops at m
    // and gives none. The value returned is leading_double's; check only shows where the number
    // ends.
    if (parsed.ec != std::errc() || parsed.ptr != rest.data() + rest.size()) return std::nullopt;
    return value;
}

// Each white_space-separated word goes through whole_number, and one bad word refuses the whole
// list. If the tokenizer finds no word, the result is an empty vector, not none.
std::optional<std::vector<double>> number_list(const std::string& text) {
    string_tokenizer words(text, white_space);
    std::vector<double> values;
    while (const std::optional<std::string> word = words.next_token()) {
        const std::optional<double> value = whole_number(*word);
        if (!value) return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

// Words are checked in order, and the first fault ends the loop with its message. On success,
// list.values and list.texts run in parallel, holding each number and its word as written, in
// input order.
std::variant<length_list, std::string> positive_list(const std::string& text, value_kind kind) {
    string_tokenizer words(text, white_space);
    length_list list;
    // Values are compared as doubles, so "1", "1.0" and "1e0" count as one value and any later one
    // is refused as given twice.
    std::set<double> given;
    // Only path_length_list adds the range check; positive_list takes any finite number above 0.
    const bool path_lengths = kind == value_kind::path_length_list;
    while (const std::optional<std::string> word = words.next_token()) {
        // The limit is checked before the word is converted, so 64 words pass and the 65th is
        // refused with "more than 64 values", whatever it holds.
        if (list.values.size() == option_limits::max_lengths)
            return fmt::format("more than {} values", option_limits::max_lengths);
        const std::optional<double> value = whole_number(*word);
        // Written as !(value > 0) so that a missing value, zero and negatives all fail alike, with
        // the word quoted as given.
        if (!value || !(*value > 0.0)) return "\"" + *word + "\" is not a finite number above 0";
        // The range is inclusive, and {:g} prints the bounds as 0.001 and 1e+07, so 0.0005 or 2e7
        // are refused.
        if (path_lengths && !(*value >= option_limits::min_distance_m && *value <= option_limits::max_distance_m))
            return fmt::format("\"{}\" is not a path length from {:g} m to {:g} m", *word,
                               option_limits::min_distance_m, option_limits::max_distance_m);
        // insert reports false when the value is already present; the earlier occurrence stays and
        // nothing from this word is kept.
        if (!given.insert(*value).second) return "\"" + *word + "\" is given twice";
        list.values.push_back(*value);
        list.texts.push_back(*word);
    }
    return list;
}

// For the text, path and list kinds this only validates and returns 0.0. yes_no gives 1.0 or 0.0,
// and the numeric kinds return the number itself, or none when the kind's range refuses it.
std::optional<double> value_of(value_kind kind, const std::string& text) {
    if (kind == value_kind::yes_no) {
        // The whole text is compared after upper-casing, each byte going through unsigned char so
        // std::toupper stays defined above 127. yes, Yes and YES all give 1.0.
        std::string upper = text;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (upper == "YES") return 1.0;
        if (upper == "NO") return 0.0;
        return std::nullopt;
    }
    // Any text is accepted for these kinds here, empty text included.
    if (kind == value_kind::text || kind == value_kind::path) return 0.0;
    // The parsed list is discarded and only success is reported; kind is passed on so
    // path_length_list gets its range check.
    if (kind == value_kind::positive_list || kind == value_kind::path_length_list)
        return std::holds_alternative<length_list>(positive_list(text, kind)) ? std::optional<double>(0.0) : std::nullopt;
    const std::optional<double> value = whole_number(text);
    if (!value) return std::nullopt;
    switch (kind) {
        case value_kind::positive: return *value > 0.0 ? value : std::nullopt;
        // Both ends are excluded: 0.01 passes, while 0 and 1 are refused.
        case value_kind::probability: return *value > 0.0 && *value < 1.0 ? value : std::nullopt;
        case value_kind::non_negative:
        // Zero is accepted, and so is -0.0, since it compares equal to 0.
        case value_kind::non_negative_seconds: return *value >= 0.0 ? value : std::nullopt;
        // Both ends are included, unlike probability, so 0 and 1 are both shares.
        case value_kind::share: return *value >= 0.0 && *value <= 1.0 ? value : std::nullopt;
        // This is value_kind::number, which takes any finite number.
        default: return value;
    }
}
