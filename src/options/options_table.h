#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "options/pathscore_options.h"

/// The sections of an options file, by the prefix of their items, in the order they are read.
namespace option_section {
inline constexpr const char* lineage = "Error while reading the lineage\t ";
inline constexpr const char* analysis_files = "Error while reading if trajectory or residuals analysis is performed\t";
inline constexpr const char* io = "Error while reading input and output files\t";
inline constexpr const char* log = "Error while reading log monitor\t";
inline constexpr const char* err = "Error while reading error monitor\t";
inline constexpr const char* time_interval = "Error while reading the options pathscore control: setting time_interval\t";
inline constexpr const char* integrity = "Error while reading the options pathscore control: integrity options\t";
inline constexpr const char* requirements = "Error while reading the options pathscore control: requirements\t";
inline constexpr const char* time = "Error while reading the options Pathscore control: tPVA_analysis_control : time\t";
inline constexpr const char* pos = "Error while reading the options Pathscore control: tPVA_analysis_control : pos\t";
inline constexpr const char* vel = "Error while reading the options Pathscore control: tPVA_analysis_control : vel\t";
inline constexpr const char* att = "Error while reading the options Pathscore control: tPVA_analysis_control : att\t";
inline constexpr const char* extended =
    "Error while reading the options pathscore control: tPVAX-fbs_extended_analysis_control\t";
inline constexpr const char* self = "Error while reading the options Pathscore control: tPVA_quality_assessment_control\t";
inline constexpr const char* external =
    "Error while reading the options Pathscore control: tPVA_quality_assessment_control: external assesment\t";
inline constexpr const char* ext_pos = "Error while reading the options Pathscore control: external assesment: position\t";
inline constexpr const char* ext_vel = "Error while reading the options Pathscore control: external assesment: velocity\t";
inline constexpr const char* ext_att = "Error while reading options Pathscore control: external assesment: attitude\t";
/// Values that only the schema refused, outside any element the reader looks at.
inline constexpr const char* none = "";
}  // namespace option_section

/// The limits the options are held to beyond their kinds.
struct option_limits {
    /// Lengths or durations a relative_error list holds at most: each costs six sketches and a ring of open
    /// starts as the epochs arrive.
    static constexpr std::size_t max_lengths = 64;
    /// The path lengths taken (m): below a millimetre a percentage of the length means nothing, beyond
    /// 10 000 km no drive closes a pair.
    static constexpr double min_distance_m = 1e-3;
    static constexpr double max_distance_m = 1e7;
    /// The longest lever arm taken (m): no antenna or sensor sits farther from the point it is measured from.
    static constexpr double max_lever_arm_m = 100.0;
};

/// The kinds of value an element holds; each has its conversion and the message of a bad value.
enum class value_kind {
    yes_no,        ///< YES or NO in any case, blanks and tabs around it allowed
    text,          ///< any text
    number,        ///< a finite decimal number
    positive,      ///< a finite number above 0
    probability,   ///< a number strictly between 0 and 1
    non_negative,  ///< a finite number not below 0 (metres)
    non_negative_seconds,  ///< a finite number not below 0 (seconds)
    share,         ///< a number from 0 to 1
    positive_list, ///< finite numbers above 0, blank-separated, none twice, at most 64 (a length_list)
    path_length_list, ///< a positive_list of path lengths from 0.001 m to 1e7 m (relative_error_options)
    path,          ///< a file name, without control characters (a std::string)
};

using option_field = std::variant<std::monostate, bool pathscore_options::*, double pathscore_options::*,
                                  std::optional<double> pathscore_options::*,
                                  std::optional<double> accuracy_requirements::*, length_list relative_error_options::*,
                                  std::string pathscore_options::*>;

/// One element that holds one value: where it is, the field it fills and how.
struct option_row {
    const char* section;   ///< the prefix of its items (option_section)
    const char* path;      ///< under the root element
    value_kind kind;
    option_field field;    ///< none for the elements nothing reads: they are checked and left
    const char* fallback;  ///< the value when the element is absent, as an options file writes it
    const char* message;   ///< the message of a bad value; the kind's own when null
};

/// Every element that holds one value, in the order the sections read them. Elements that depend on
/// each other (the lineage, the monitors, files and frames, the local origin, the time interval, the
/// alarm limits, the reference) are read by the reader's own functions with the same fault reporting.
const std::vector<option_row>& option_table();

/// The path, under the root, of the external assessment, whose rows are read only when it is on.
inline constexpr const char* external_assessment_path =
    "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment";

/// The message of a bad value of a kind for the element name.
std::string kind_message(value_kind kind, const std::string& name);
/// A value of its kind (switches as 1 and 0), or none when text is not one.
std::optional<double> value_of(value_kind kind, const std::string& text);
/// The whole text (white space around it aside) as a finite number; none otherwise.
std::optional<double> whole_number(const std::string& text);
/// The numbers of a list written with white space between them; none when a word is not a finite number.
std::optional<std::vector<double>> number_list(const std::string& text);
/// The lengths of a positive_list (or path_length_list) text, each with its word; why not, for the first
/// word that is not a finite number above 0 (or a path length within option_limits) or that repeats an
/// earlier value, or when the text lists more than option_limits::max_lengths.
std::variant<length_list, std::string> positive_list(const std::string& text,
                                                     value_kind kind = value_kind::positive_list);
