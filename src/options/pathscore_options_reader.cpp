#include "options/pathscore_options_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "contract.h"
#include "e_any.h"
#include "monitoring/err_item.h"
#include "monitoring/err_report.h"
#include "monitoring/log_report.h"
#include "matrix.h"
#include "options/options_file_parser.h"
#include "options/options_schema_checker.h"
#include "options/path_diagnosis.h"
#include "options/pathscore_options.h"
#include "options/string_tokenizer.h"
#include "angles.h"
#include "geodesy.h"

namespace {

constexpr const char* unit = "pathscore_options_reader";
constexpr const char* reader_name = "pathscore_options_reader";

constexpr const char* origin_monitor = "lumo_options.read_trajectory_determination_monitor";
constexpr const char* origin_lineage = "lumo_options.read_lineage";

constexpr const char* code_keyword_bad = "e_I_keyword_bad";
constexpr const char* code_not_found = "e_algorithm_object_not_found";
constexpr const char* code_io = "e_IO";
constexpr const char* code_label_attribute = "label_attribute";

constexpr const char* white_space = " \t\n\r\f\v";

// Section prefixes, in the order the sections run.
constexpr const char* prefix_lineage = "Error while reading the lineage\t ";
constexpr const char* prefix_analysis_files = "Error while reading if trajectory or residuals analysis is performed\t";
constexpr const char* prefix_io = "Error while reading input and output files\t";
constexpr const char* prefix_log = "Error while reading log monitor\t";
constexpr const char* prefix_err = "Error while reading error monitor\t";
constexpr const char* prefix_time_interval =
    "Error while reading the options pathscore control: setting time_interval\t";
constexpr const char* prefix_integrity = "Error while reading the options pathscore control: integrity options\t";
constexpr const char* prefix_time = "Error while reading the options Pathscore control: tPVA_analysis_control : time\t";
constexpr const char* prefix_pos = "Error while reading the options Pathscore control: tPVA_analysis_control : pos\t";
constexpr const char* prefix_vel = "Error while reading the options Pathscore control: tPVA_analysis_control : vel\t";
constexpr const char* prefix_att = "Error while reading the options Pathscore control: tPVA_analysis_control : att\t";
constexpr const char* prefix_extended =
    "Error while reading the options pathscore control: tPVAX-fbs_extended_analysis_control\t";
constexpr const char* prefix_self =
    "Error while reading the options Pathscore control: tPVA_quality_assessment_control\t";
constexpr const char* prefix_external =
    "Error while reading the options Pathscore control: tPVA_quality_assessment_control: external assesment\t";
constexpr const char* prefix_ext_pos = "Error while reading the options Pathscore control: external assesment: position\t";
constexpr const char* prefix_ext_vel = "Error while reading the options Pathscore control: external assesment: velocity\t";
constexpr const char* prefix_requirements = "Error while reading the options pathscore control: requirements\t";
constexpr const char* prefix_ext_att = "Error while reading options Pathscore control: external assesment: attitude\t";

constexpr const char* root_label = "op_file_pathscore";
constexpr const char* control_label = "op_file_pathscore/pathscore_control";
constexpr const char* analysis_label = "op_file_pathscore/pathscore_control/tPVA_analysis_control";
constexpr const char* quality_label = "op_file_pathscore/pathscore_control/tPVA_quality_assessment_control";
constexpr const char* external_label =
    "op_file_pathscore/pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment";

// ---------------------------------------------------------------------------------------------------
// Small helpers

std::string to_upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool is_one_of(const std::string& text, std::initializer_list<const char*> allowed) {
    return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return text == a; });
}

constexpr const char* accepted_input_frames = "LPH_ENU_HPR, ECEF_ECEF_EXP, NED_NED_HPR, ENU_ENU_HPR";

bool is_input_frame(const std::string& code) { return frame_code_of(code) != frame_code::unknown; }

/// Frames whose positions are metres from the local origin.
bool is_local_frame(const std::string& code) {
    const frame_code frame = frame_code_of(code);
    return frame == frame_code::NED_NED_HPR || frame == frame_code::ENU_ENU_HPR;
}

/// ECEF X, Y, Z (m) of a geodetic latitude, longitude (degrees) and ellipsoidal height (m) on WGS84.
vector_d xyz_of_llh(double latitude_deg, double longitude_deg, double height) {
    if (!(std::abs(latitude_deg) <= 90.0) || !(std::abs(longitude_deg) <= 360.0) || !std::isfinite(height))
        throw e_any(
            fmt::format("Incorrect local_llh_origin: latitude {} and longitude {} must be degrees, height {} "
                        "metres",
                        latitude_deg, longitude_deg, height));
    vector_d lph(1, 3);
    lph(1) = angles::to_radians(longitude_deg);
    lph(2) = angles::to_radians(latitude_deg);
    lph(3) = height;
    vector_d xyz(1, 3);
    matrix_ge jacobian(1, 3, 1, 3);
    geodesy().lph_to_xyz(wgs84::a, wgs84::b, wgs84::e2, lph, xyz, jacobian);
    return xyz;
}

/// The quoted path followed by what is wrong with it and the absolute path tried.
std::string unreadable_context(const std::string& path) {
    return fmt::format("\"{}\" {}", path, path_diagnosis::why_unreadable(path));
}
std::string unwritable_context(const std::string& path) {
    return fmt::format("\"{}\": {}", path, path_diagnosis::why_unwritable(path));
}

/// A fixed message followed by the offending value, so that the item says what was wrong.
std::string with_context(const std::string& message, const std::string& context) {
    return fmt::format("{} ({})", message, context);
}

constexpr const char* control_character_message = "Control character in a text of the options file";

/// The name of a control character, as a message shows it.
std::string control_character_name(unsigned char c) {
    switch (c) {
        case '\t':
            return "tab (0x09)";
        case '\n':
            return "line break (0x0A)";
        case '\r':
            return "carriage return (0x0D)";
        case 0x7F:
            return "DEL (0x7F)";
        default:
            return fmt::format("control character 0x{:02X}", c);
    }
}

/// Refuses a text that holds a control character (any byte below 0x20, tab and line break included, and
/// DEL): names, paths and the run identifier end up in file names, in gnuplot scripts and in the lines of
/// reports, where such a character would end a line or a command early. Throws e_any with message (the
/// one the element fails with otherwise, when it has one), followed by the element, the character, its
/// position (in characters, from 1) and the text with every control character shown as \xNN.
void refuse_control_characters(const std::string& text, const char* element,
                               const char* message = control_character_message) {
    const auto is_control = [](char c) {
        const unsigned char byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    };
    const auto found = std::find_if(text.begin(), text.end(), is_control);
    if (found == text.end()) return;
    // UTF-8 continuation bytes do not start a character.
    const auto position = 1 + std::count_if(text.begin(), found,
                                            [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    std::string shown;
    for (char c : text) {
        if (is_control(c))
            shown += fmt::format("\\x{:02X}", static_cast<unsigned char>(c));
        else
            shown += c;
    }
    throw e_any(with_context(
        message, fmt::format("{}: {} at character {} of \"{}\"", element,
                             control_character_name(static_cast<unsigned char>(*found)), position, shown)));
}

/// An e_any that names this source file, the line and the reader's method.
[[noreturn]] void throw_located(const std::string& description, const char* method, int line) {
    e_any e(description);
    e.set_file(contract::source_path("src", unit));
    e.set_line(line);
    e.set_method_in(method);
    throw e;
}

void log_debug(log_report& log, const char* message) {
    log.add_log_item(2, log_item(reader_name, "DEBUG", message, 2));
}

/// Adds an item built field by field.
void add_item(err_report& err, const std::string& description, const char* err_code, const char* origin,
              const char* status) {
    err_item item;
    item.set_description(description);
    item.set_err_code(err_code);
    item.set_origin(origin);
    item.set_status(status);
    err.add_err_item(item);
}

/// Adds an item made from an e_any carrying description, with its status set to status.
void add_item_with_status(err_report& err, const std::string& description, const char* status) {
    err_item item{e_any(description)};
    item.set_status(status);
    err.add_err_item(item);
}

/// Runs one section; an e_any it raises gets the section's prefix and becomes an error item, and the
/// reading goes on.
template <typename Section>
void run_section(const char* prefix, err_report& err, Section&& section) {
    try {
        section();
    } catch (e_any& e) {
        e.set_description(prefix + e._description());
        err.add_err_item(err_item(e));
    }
}

bool is_readable_file(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream file(path);
    return file.is_open();
}

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

/// True when a file can be written at path. A file that did not exist is created and removed again; an
/// existing file is only opened for appending (never truncated) and left as it was.
bool is_writable_path(const std::string& path) {
    if (path.empty()) return false;
    errno = 0;
    if (file_handle created{std::fopen(path.c_str(), "wx")}) {
        created.reset();
        std::remove(path.c_str());
        return true;
    }
    if (errno != EEXIST) return false;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    return file_handle{std::fopen(path.c_str(), "a")} != nullptr;
}

/// The first count words of text (split at white space) read as numbers; none when there are fewer
/// words or a word does not start with a number.
std::optional<std::vector<double>> leading_numbers(const std::string& text, int count) {
    string_tokenizer words(text, white_space);
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
        const std::optional<std::string> word = words.next_token();
        if (!word) return std::nullopt;
        const std::optional<double> value = options_file_parser::leading_double(*word);
        if (!value) return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

// ---------------------------------------------------------------------------------------------------
// Walking the tree

/// Steps down to a sub-label for the lifetime of the scope and back up at its end, also when a read
/// inside the scope throws.
class sublabel_scope {
public:
    sublabel_scope(options_file_parser& parser, const std::string& path, int index = 1) : parser_(parser) {
        parser_.set_current_sublabel(path, index);
    }
    ~sublabel_scope() {
        if (parser_.is_backtracking_possible()) parser_.backtrack();
    }
    sublabel_scope(const sublabel_scope&) = delete;
    sublabel_scope& operator=(const sublabel_scope&) = delete;

private:
    options_file_parser& parser_;
};

bool has_sublabel(const options_file_parser& parser, const std::string& name) {
    return parser.get_number_of_sublabels(name) > 0;
}

std::string required_text(options_file_parser& parser, const std::string& path) {
    sublabel_scope scope(parser, path);
    return parser.get_label_value();
}

double required_number(options_file_parser& parser, const std::string& path) {
    sublabel_scope scope(parser, path);
    return parser.get_label_value_as_double();
}

std::optional<std::string> optional_attribute(const options_file_parser& parser, const std::string& name) {
    try {
        return parser.get_attribute(name);
    } catch (const e_algorithm_object_not_found&) {
        return std::nullopt;
    }
}

/// YES or NO in any case; anything else fails.
bool yes_no(const std::string& text, const std::string& element) {
    const std::string upper = to_upper(text);
    if (upper == "YES") return true;
    if (upper == "NO") return false;
    throw e_any(with_context("Not recognised YES|NO label", fmt::format("{}: \"{}\"", element, text)));
}

bool read_switch(options_file_parser& parser, const std::string& name) {
    return yes_no(required_text(parser, name), name);
}

/// Reads an optional switch into field; an absent element leaves it as it is.
void read_optional_switch(options_file_parser& parser, const std::string& name, bool& field) {
    if (has_sublabel(parser, name)) field = read_switch(parser, name);
}

void read_optional_text(options_file_parser& parser, const std::string& name, std::string& field) {
    if (has_sublabel(parser, name)) field = required_text(parser, name);
}

/// The quality flags listed in the current label's child rtklib_accept_quality, as a mask (bit q for Q = q).
std::uint32_t read_accepted_quality(options_file_parser& parser, const char* where, std::string& text) {
    text = required_text(parser, "rtklib_accept_quality");
    std::uint32_t mask = 0;
    const std::string_view all = text;
    for (std::size_t end = 0, start = all.find_first_not_of(" \t\r\n"); start != std::string_view::npos;
         start = all.find_first_not_of(" \t\r\n", end)) {
        end = std::min(all.find_first_of(" \t\r\n", start), all.size());
        const std::string_view word = all.substr(start, end - start);
        int q = -1;
        const auto parsed = std::from_chars(word.data(), word.data() + word.size(), q);
        if (parsed.ec != std::errc() || parsed.ptr != word.data() + word.size() || q < 0 || q > 31)
            throw e_any(with_context("Incorrect rtklib_accept_quality",
                                     fmt::format("{}/rtklib_accept_quality: \"{}\" is not a quality flag 0..31 "
                                                 "(a list such as \"1 2\": fix and float)",
                                                 where, std::string(word))));
        mask |= std::uint32_t(1) << q;
    }
    if (mask == 0)
        throw e_any(with_context("Incorrect rtklib_accept_quality",
                                 fmt::format("{}/rtklib_accept_quality is empty: it would leave every epoch out", where)));
    return mask;
}

/// Three boresight angles from the text of the current label's child boresight.
void read_boresight(options_file_parser& parser, const char* where, double (&boresight)[3]) {
    const std::string text = required_text(parser, "boresight");
    const std::optional<std::vector<double>> values = leading_numbers(text, 3);
    if (!values)
        throw e_any(fmt::format("Incorrect boresight: the element {}/boresight must hold three numbers (\"{}\")",
                                where, text));
    std::copy(values->begin(), values->end(), boresight);
}

// ---------------------------------------------------------------------------------------------------
// Lineage

/// The texts of the item children of element, in document order.
template <typename List>
List read_item_list(options_file_parser& parser, const char* element) {
    sublabel_scope scope(parser, element);
    const int n = parser.get_number_of_sublabels("item");
    List list;
    list.set_number_of_items(n);
    for (int i = 1; i <= n; ++i) {
        sublabel_scope item(parser, "item", i);
        list.set_item(i, parser.get_label_value());
    }
    return list;
}

/// Runs a lineage element's read; a missing or unreadable element is skipped without a report.
template <typename Read>
void skip_silently(Read&& read) {
    try {
        read();
    } catch (const e_any&) {
    }
}

void read_lineage(options_file_parser& parser, pathscore_options& options, err_report& err) {
    parser.set_current_label("op_file_pathscore/lineage");
    lineage& lin = options.lineage_;

    if (!has_sublabel(parser, "id")) {
        add_item(err, "Label id not found in lineage tag.", code_not_found, origin_lineage, "ERROR");
    } else {
        const std::string id = required_text(parser, "id");
        refuse_control_characters(id, "lineage/id");
        lin.set_id(id);
        options.set_id(id);
    }

    const auto text = [&parser](const char* element) -> std::optional<std::string> {
        if (!has_sublabel(parser, element)) return std::nullopt;
        return required_text(parser, element);
    };
    std::optional<std::string> name;
    skip_silently([&] { name = text("name"); });
    if (name) {
        refuse_control_characters(*name, "lineage/name");
        lin.set_name(name);
    }
    skip_silently([&] {
        if (!has_sublabel(parser, "author")) return;
        const author_list authors = read_item_list<author_list>(parser, "author");
        lin.set_author_list(&authors);
    });
    skip_silently([&] { if (auto v = text("organization")) lin.set_organization(v); });
    skip_silently([&] { if (auto v = text("department")) lin.set_department(v); });
    skip_silently([&] { if (auto v = text("date_time")) lin.set_date_time(v); });
    skip_silently([&] {
        if (!has_sublabel(parser, "ref_document")) return;
        const document_list documents = read_item_list<document_list>(parser, "ref_document");
        lin.set_document_list(&documents);
    });
    skip_silently([&] { if (auto v = text("project")) lin.set_project(v); });
    skip_silently([&] { if (auto v = text("task")) lin.set_task(v); });
    skip_silently([&] { if (auto v = text("remarks")) lin.set_remarks(v); });
}

// ---------------------------------------------------------------------------------------------------
// Monitors

void add_monitor_item(err_report& err, const std::string& description, const char* err_code) {
    add_item(err, description, err_code, origin_monitor, "ERROR");
}

constexpr const char* socket_help =
    " tag is of socket type but it is not well constructed, it must be host:port, being host optional and by "
    "default localhost. ";

/// Reads one device of a monitor into device; gives false when the file path is unusable.
/// tag is "log" or "err"; path problems are left to the caller, every other problem becomes an item.
bool read_monitor_device(options_file_parser& parser, const std::string& tag, monitor_device& device,
                         err_report& err, std::string& file_path) {
    const std::optional<std::string> type = optional_attribute(parser, "type");
    if (!type) {
        add_monitor_item(err, fmt::format("The device of the {} tag has no type.", tag), code_label_attribute);
        return true;
    }
    if (*type == "text_file" || *type == "binary_file") {
        file_path = parser.get_label_value();
        refuse_control_characters(
            file_path, tag == "log" ? "pathscore_monitor/log/device" : "pathscore_monitor/err/device",
            tag == "log" ? "Incorrect log output file path" : "Incorrect error output file path");
        if (!is_writable_path(file_path)) return false;
        device.set_file(*type, file_path);
    } else if (*type == "socket") {
        std::optional<std::string> host;
        int port = 0;
        try {
            pathscore_options::split_host_port(parser.get_label_value(), host, port);
            device.set_server(host, port);
        } catch (const e_any& e) {
            add_monitor_item(err, "The device of the " + tag + socket_help + e._description(), code_io);
        }
    } else if (*type == "console") {
        device.set_console();
    } else {
        add_monitor_item(err,
                         with_context(fmt::format("The device of the {} tag is not any valid type (text_file, "
                                                  "binary_file, socket or console).",
                                                  tag),
                                      fmt::format("type \"{}\"", *type)),
                         code_keyword_bad);
    }
    return true;
}

void read_log_monitor(options_file_parser& parser, pathscore_options& options, err_report& err) {
    try {
        parser.set_current_label("op_file_pathscore/pathscore_monitor/log");
    } catch (const e_algorithm_object_not_found&) {
        add_monitor_item(err, "Label log not found.", code_not_found);
        return;
    }

    if (!has_sublabel(parser, "set_log_level")) {
        add_monitor_item(err, "Label set_log_level not found.", code_not_found);
    } else {
        const std::string level = required_text(parser, "set_log_level");
        if (is_one_of(level, {"DEBUG", "INFO", "WARN", "ERROR", "FATAL", "NONE"}))
            options.set_log_level(level);
        else
            add_monitor_item(err,
                             with_context("The set_log_level value is not one of the allowed values (DEBUG | INFO | "
                                          "WARN | ERROR | FATAL | NONE)",
                                          fmt::format("\"{}\"", level)),
                             code_keyword_bad);
    }

    const int n = parser.get_number_of_sublabels("device");
    if (n == 0) {
        add_monitor_item(err, "Label device of the log not found.", code_not_found);
        return;
    }
    try {
        for (int i = 1; i <= n; ++i) {
            sublabel_scope device(parser, "device", i);
            std::string path;
            if (!read_monitor_device(parser, "log", options.log_device_, err, path))
                throw e_any(with_context("Incorrect log output file path", unwritable_context(path)));
        }
    } catch (const e_any&) {
        throw;
    } catch (...) {
        throw e_any("Error while reading the options: log tag.");
    }
}

void read_err_monitor(options_file_parser& parser, pathscore_options& options, err_report& err) {
    try {
        parser.set_current_label("op_file_pathscore/pathscore_monitor/err");
    } catch (const e_algorithm_object_not_found&) {
        add_monitor_item(err, "Label err not found.", code_not_found);
        return;
    }

    if (!has_sublabel(parser, "set_err_level")) {
        add_monitor_item(err, "Label set_err_level not found.", code_not_found);
    } else {
        const std::string level = required_text(parser, "set_err_level");
        if (is_one_of(level, {"WARN", "ERROR", "FATAL", "NONE"})) {
            options.err_level_ = level;
            err.set_err_level(level);
        } else {
            add_monitor_item(err,
                             with_context("The set_err_level value is not one of the allowed values (WARN | ERROR | "
                                          "FATAL | NONE)",
                                          fmt::format("\"{}\"", level)),
                             code_keyword_bad);
        }
    }

    if (!has_sublabel(parser, "device")) {
        add_monitor_item(err, "Label device of the err not found.", code_not_found);
        return;
    }
    // Only the first device is used.
    sublabel_scope device(parser, "device", 1);
    std::string path;
    if (!read_monitor_device(parser, "err", options.err_device_, err, path))
        throw e_any(with_context("Incorrect error output file path", unwritable_context(path)));
    if (options.err_device_.is_file()) options.err_device_recorded_ = true;
}

// ---------------------------------------------------------------------------------------------------
// Input and output files

void read_analysis_files(options_file_parser& parser, const char* element, const char* what, const char* message,
                         void (pathscore_options::*add)(const std::string&, int), pathscore_options& options) {
    const std::string element_path = std::string("pathscore_IO/input/") + element + "/device";
    try {
        parser.set_current_label(std::string("op_file_pathscore/pathscore_IO/input/") + element);
    } catch (const e_algorithm_object_not_found&) {
        return;  // no element: no files
    }
    const int n = parser.get_number_of_sublabels("device");
    for (int i = 1; i <= n; ++i) {
        sublabel_scope device(parser, "device", i);
        const int dim = parser.get_attribute_as_int("dim");
        const std::string path = parser.get_label_value();
        refuse_control_characters(path, element_path.c_str(), message);
        if (dim < 1)
            throw e_any(fmt::format("The dim attribute of the {} file \"{}\" must be a positive whole number ({})",
                                    what, path, dim));
        (options.*add)(path, dim);
    }
}

/// The frame code of the reference's device, or empty when there is none (the section itself is read later).
std::string reference_frame(options_file_parser& parser) {
    try {
        parser.set_current_label(std::string(external_label) + "/reference_solution/device");
        return optional_attribute(parser, "CS").value_or("");
    } catch (const e_algorithm_object_not_found&) {
        return "";
    }
}

void read_input_output(options_file_parser& parser, pathscore_options& options) {
    parser.set_current_label("op_file_pathscore/PS_general_repository_folders/item");
    options.general_repository_folder_ = parser.get_label_value();
    refuse_control_characters(options.general_repository_folder_, "PS_general_repository_folders/item");

    parser.set_current_label("op_file_pathscore/pathscore_IO/input/trajectory/device");
    options.set_trajectory_input_type(parser.get_attribute("type"));
    const std::string input_CS = parser.get_attribute("CS");
    options.set_trajectory_input_CRF(input_CS);
    if (!is_input_frame(input_CS))
        throw e_any(with_context("Introduced invalid CS in the reference solution",
                                 fmt::format("CS \"{}\" of the input trajectory's device; accepted: {}", input_CS,
                                             accepted_input_frames)));
    const std::string trajectory_file = parser.get_label_value();
    refuse_control_characters(trajectory_file, "pathscore_IO/input/trajectory/device",
                              "Incorrect trajectory input file");
    options.set_trajectory_input_file(trajectory_file);

    parser.set_current_label("op_file_pathscore/pathscore_IO/input/trajectory");
    if (has_sublabel(parser, "boresight")) read_boresight(parser, "trajectory", options.trajectory_boresight_);
    if (has_sublabel(parser, "rtklib_accept_quality"))
        options.trajectory_rtklib_accept_quality_ = read_accepted_quality(
            parser, "pathscore_IO/input/trajectory", options.trajectory_rtklib_accept_quality_text_);

    parser.set_current_label("op_file_pathscore/pathscore_IO/input");
    if (has_sublabel(parser, "trajectory_metadata")) {
        sublabel_scope metadata(parser, "trajectory_metadata");
        if (has_sublabel(parser, "device")) {
            const std::string metadata_file = required_text(parser, "device");
            refuse_control_characters(metadata_file, "pathscore_IO/input/trajectory_metadata/device");
            options.set_trajectory_metadata_file(metadata_file);
        }
    }

    if (options.residuals_stat_ON_)
        read_analysis_files(parser, "residuals", "residuals", "Incorrect residuals input file",
                            &pathscore_options::add_residuals_file, options);
    if (options.redundancies_stat_ON_)
        read_analysis_files(parser, "redundancies", "redundancies", control_character_message,
                            &pathscore_options::add_redundancies_file, options);

    parser.set_current_label("op_file_pathscore/pathscore_IO/output/device");
    options.set_output_type(parser.get_attribute("type"));
    const std::string output_path = parser.get_label_value();
    refuse_control_characters(output_path, "pathscore_IO/output/device", "Incorrect output file path");
    options.set_output_file(output_path);
    if (const std::optional<std::string> output_CS = optional_attribute(parser, "CS")) {
        options.set_output_CRF(*output_CS);
        const frame_code output_frame = options.get_output_frame();
        if (output_frame != frame_code::NED_NED_HPR && output_frame != frame_code::LPH_ENU_HPR)
            throw e_any(with_context("Introduced invalid output CS",
                                     fmt::format("CS \"{}\"; accepted: NED_NED_HPR, LPH_ENU_HPR", *output_CS)));
        // The code is kept in its canonical spelling for the reports that name it.
        options.set_output_CRF(code_of(output_frame));
    } else {
        options.set_output_CRF(code_of(frame_code::LPH_ENU_HPR));
    }

    const std::string reference_CRF = reference_frame(parser);
    parser.set_current_label("op_file_pathscore/pathscore_IO/output");
    read_optional_switch(parser, "html_report_ON", options.html_report_ON_);
    const bool xyz_given = has_sublabel(parser, "local_xyz_origin");
    const bool llh_given = has_sublabel(parser, "local_llh_origin");
    const bool origin_given = xyz_given || llh_given;
    // A trajectory or a reference in a local frame needs the origin whatever the output frame.
    const bool origin_needed = is_local_frame(options.get_trajectory_input_CRF()) || is_local_frame(reference_CRF);
    if (xyz_given && llh_given)
        throw e_any("Give the local origin once: local_xyz_origin (ECEF X, Y, Z) or local_llh_origin (latitude, "
                    "longitude, height), not both");
    // Read whatever the output frame: an alarm limit switches a LPH_ENU_HPR output to NED_NED_HPR later,
    // and the check that does so needs the origin (or says that it is missing).
    if (origin_given) {
        vector_d origin(1, 3);
        if (xyz_given) {
            origin(1) = required_number(parser, "local_xyz_origin/X");
            origin(2) = required_number(parser, "local_xyz_origin/Y");
            origin(3) = required_number(parser, "local_xyz_origin/Z");
        } else {
            origin = xyz_of_llh(required_number(parser, "local_llh_origin/latitude"),
                                required_number(parser, "local_llh_origin/longitude"),
                                required_number(parser, "local_llh_origin/height"));
        }
        options.set_local_xyz_origin(origin);
    } else if (options.get_output_frame() == frame_code::NED_NED_HPR) {
        throw e_any("NED_NED_HPR CS output requested, but no local xyz origin where given.");
    } else if (origin_needed) {
        const bool trajectory_local = is_local_frame(options.get_trajectory_input_CRF());
        throw e_any(fmt::format("The {} is in the local frame {}, but no local origin was given "
                                "(pathscore_IO/output/local_xyz_origin or local_llh_origin)",
                                trajectory_local ? "input trajectory" : "reference",
                                trajectory_local ? options.get_trajectory_input_CRF() : reference_CRF));
    }

    if (!is_readable_file(trajectory_file))
        throw e_any(with_context("Incorrect trajectory input file", unreadable_context(trajectory_file)));
    if (options.residuals_stat_ON_)
        for (const std::string& residuals_file : options.get_residuals_files())
            if (!is_readable_file(residuals_file))
                throw e_any(with_context("Incorrect residuals input file", unreadable_context(residuals_file)));
    const std::string output_file = options.get_output_file();
    if (!is_writable_path(output_file))
        throw e_any(with_context("Incorrect output file path", unwritable_context(output_file)));
}

// ---------------------------------------------------------------------------------------------------
// Control sections

void read_residuals_redundancies_control(options_file_parser& parser, pathscore_options& options) {
    parser.set_current_label("op_file_pathscore/pathscore_control/residuals_analysis_control");
    options.residuals_stat_ON_ = read_switch(parser, "stat_ON");
    options.residuals_plotting_ON_ = read_switch(parser, "plotting_ON");

    parser.set_current_label(control_label);
    if (has_sublabel(parser, "redundancies_analysis_control")) {
        sublabel_scope redundancies(parser, "redundancies_analysis_control");
        options.redundancies_stat_ON_ = read_switch(parser, "stat_ON");
        options.redundancies_plotting_ON_ = read_switch(parser, "plotting_ON");
    }
}

double read_epoch(options_file_parser& parser, const char* element, double default_value) {
    sublabel_scope epoch(parser, element);
    const std::string s = parser.get_attribute("s");
    if (s == "r") return default_value;
    if (s == "a") {
        if (parser.get_label_value() == "-") return default_value;
        return parser.get_label_value_as_double();
    }
    throw e_any(with_context("Incorrect epoch s type", fmt::format("{} s=\"{}\"", element, s)));
}

void read_time_interval(options_file_parser& parser, pathscore_options& options) {
    parser.set_current_label("op_file_pathscore/pathscore_control/time_interval");
    options.epoch_first_ = read_epoch(parser, "epoch_first", -1.0);
    options.epoch_last_ = read_epoch(parser, "epoch_last", std::numeric_limits<double>::max());
}

/// A probability read from element; it must lie strictly between 0 and 1.
double read_probability(options_file_parser& parser, const char* element) {
    const double value = required_number(parser, element);
    if (!(value > 0.0 && value < 1.0))
        throw e_any(fmt::format("{} must lie strictly between 0 and 1 ({})", element, value));
    return value;
}

void read_integrity(options_file_parser& parser, pathscore_options& options) {
    parser.set_current_label(control_label);
    if (has_sublabel(parser, "type_I_error_probability"))
        options.type_I_error_probability_ = read_probability(parser, "type_I_error_probability");
    if (has_sublabel(parser, "type_II_error_probability")) {
        options.type_II_error_probability_ = read_probability(parser, "type_II_error_probability");
        options.integrity_risk_ = read_probability(parser, "integrity_risk");
    }
    if (has_sublabel(parser, "Alarm_Limit_Matrix")) {
        const std::string text = required_text(parser, "Alarm_Limit_Matrix");
        const std::optional<std::vector<double>> w = leading_numbers(text, 6);
        if (!w)
            throw e_any(fmt::format("Incorrect Alarm_Limit_Matrix: the element must hold six numbers (\"{}\")", text));
        matrix_ge H(1, 3, 1, 3);
        H(1, 1) = (*w)[0] * (*w)[1];
        H(2, 2) = (*w)[2] * (*w)[3];
        H(3, 3) = (*w)[4] * (*w)[5];
        if (!std::isfinite(H(1, 1)) || !std::isfinite(H(2, 2)) || !std::isfinite(H(3, 3)))
            throw e_any(fmt::format("Incorrect Alarm_Limit_Matrix: the products of its numbers are out of range (\"{}\")",
                                    text));
        options.set_alarm_limit_matrix(H);
        options.alarm_limit_provided_ = true;
    }
}

/// A strictly positive number from an optional element; an absent element leaves field as it is.
void read_optional_positive(options_file_parser& parser, const char* element, const char* message, double& field) {
    if (!has_sublabel(parser, element)) return;
    const double value = required_number(parser, element);
    if (!(value > 0.0)) throw e_any(with_context(message, fmt::format("{}", value)));
    field = value;
}

/// An optional requirement: a number from element, not below 0 and, for a share, not above 1.
void read_requirement(options_file_parser& parser, const char* element, bool share, std::optional<double>& field) {
    if (!has_sublabel(parser, element)) return;
    const double value = required_number(parser, element);
    if (share && !(0.0 <= value && value <= 1.0))
        throw e_any(fmt::format("{} is a share and must lie between 0 and 1 ({})", element, value));
    if (!share && !(value >= 0.0 && std::isfinite(value)))
        throw e_any(fmt::format("{} is a distance in metres and must not be negative ({})", element, value));
    field = value;
}

void read_requirements(options_file_parser& parser, pathscore_options& options) {
    parser.set_current_label(control_label);
    if (!has_sublabel(parser, "requirements")) return;
    sublabel_scope requirements(parser, "requirements");
    accuracy_requirements& r = options.requirements_;
    read_requirement(parser, "horizontal_95", false, r.horizontal_95);
    read_requirement(parser, "vertical_95", false, r.vertical_95);
    read_requirement(parser, "horizontal_max", false, r.horizontal_max);
    read_requirement(parser, "vertical_max", false, r.vertical_max);
    read_requirement(parser, "min_compared_fraction", true, r.min_compared_fraction);
    read_requirement(parser, "nees_within_95_min", true, r.nees_within_95_min);
}

void read_time_analysis(options_file_parser& parser, pathscore_options& options) {
    parser.set_current_label(analysis_label);
    sublabel_scope time(parser, "time");
    options.time_stat_ON_ = read_switch(parser, "stat_ON");
    read_optional_positive(parser, "nominal_freq", "nominal frequency must be strictly positive", options.nominal_freq_);
    read_optional_positive(parser, "data_gap_threshold", "data_gap_threshold must be strictly positive",
                           options.data_gap_threshold_);
}

void read_position_analysis(options_file_parser& parser, pathscore_options& options) {
    parser.set_current_label(analysis_label);
    sublabel_scope position(parser, "position");
    options.position_stat_ON_ = read_switch(parser, "stat_ON");
    read_optional_text(parser, "CRF_output", options.position_CRF_output_);
    options.position_plotting_ON_ = read_switch(parser, "plotting_ON");
    options.position_length_ON_ = read_switch(parser, "length_ON");
}

void read_velocity_analysis(options_file_parser& parser, pathscore_options& options) {
    parser.set_current_label(analysis_label);
    sublabel_scope velocity(parser, "velocity");
    options.velocity_stat_ON_ = read_switch(parser, "stat_ON");
    read_optional_text(parser, "CRF_output", options.velocity_CRF_output_);
    options.velocity_plotting_ON_ = read_switch(parser, "plotting_ON");
    options.velocity_speed_ON_ = read_switch(parser, "speed_ON");
}

void read_attitude_analysis(options_file_parser& parser, pathscore_options& options) {
    parser.set_current_label(analysis_label);
    sublabel_scope attitude(parser, "attitude");
    options.attitude_stat_ON_ = read_switch(parser, "stat_ON");
    read_optional_text(parser, "CRF_output", options.attitude_CRF_output_);
    options.attitude_plotting_ON_ = read_switch(parser, "plotting_ON");
}

void read_extended_analysis(options_file_parser& parser, pathscore_options& options) {
    parser.set_current_label("op_file_pathscore/pathscore_control/tPVAX-fbs_extended_analysis_control");
    options.extended_stat_ON_ = read_switch(parser, "stat_ON");
    options.extended_plotting_ON_ = read_switch(parser, "plotting_ON");
}

void read_self_assessment(options_file_parser& parser, pathscore_options& options) {
    parser.set_current_label(
        "op_file_pathscore/pathscore_control/tPVA_quality_assessment_control/tPVA_self-assessment");
    options.Cxx_analysis_ON_ = read_switch(parser, "Cxx_analysis_ON");
    options.availability_test_ON_ = read_switch(parser, "availability_test_ON");
}

void read_external_assessment(options_file_parser& parser, pathscore_options& options) {
    parser.set_current_label(quality_label);
    options.external_assessment_ON_ = parser.get_number_of_sublabels("tPVA_external-assessment") == 1;
    if (!options.external_assessment_ON_) return;

    {
        sublabel_scope device(parser, "tPVA_external-assessment/reference_solution/device");
        options.set_ref_sol_type(parser.get_attribute("type"));
        const std::string CS = parser.get_attribute("CS");
        if (!is_input_frame(CS))
            throw e_any(with_context("Introduced invalid CS in the reference solution",
                                     fmt::format("CS \"{}\" of the reference's device; accepted: {}", CS,
                                                 accepted_input_frames)));
        options.set_ref_sol_CRF(CS);
        const std::string reference_file = parser.get_label_value();
        refuse_control_characters(
            reference_file,
            "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/reference_solution/device",
            "Incorrect reference solution input file");
        options.set_ref_sol_file(reference_file);
        if (!is_readable_file(options.get_ref_sol_file()))
            throw e_any(with_context("Incorrect reference solution input file",
                                     unreadable_context(options.get_ref_sol_file())));
    }
    {
        sublabel_scope reference(parser, "tPVA_external-assessment/reference_solution");
        if (has_sublabel(parser, "boresight")) read_boresight(parser, "reference_solution", options.ref_sol_boresight_);
        if (has_sublabel(parser, "rtklib_accept_quality"))
            options.ref_sol_rtklib_accept_quality_ = read_accepted_quality(
                parser, "tPVA_external-assessment/reference_solution", options.ref_sol_rtklib_accept_quality_text_);
    }
    {
        sublabel_scope external(parser, "tPVA_external-assessment");
        if (has_sublabel(parser, "max_reference_gap"))
            options.max_reference_gap_ = required_number(parser, "max_reference_gap");
    }
    if (is_general(options.get_reference_device())) {
        const std::string metadata_file =
            required_text(parser, "tPVA_external-assessment/reference_solution_metadata/device");
        refuse_control_characters(metadata_file,
                                  "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/"
                                  "reference_solution_metadata/device");
        options.set_ref_sol_metadata_file(metadata_file);
    }
}

void read_external_position(options_file_parser& parser, pathscore_options& options) {
    parser.set_current_label(external_label);
    sublabel_scope position(parser, "position");
    options.ext_position_stat_ON_ = read_switch(parser, "stat_ON");
    read_optional_text(parser, "CRF_output", options.ext_position_CRF_output_);
    options.ext_position_plotting_ON_ = read_switch(parser, "plotting_ON");
    read_optional_switch(parser, "normalized_differences_H_ON", options.normalized_differences_H_ON_);
    read_optional_switch(parser, "normalized_differences_G_ON", options.normalized_differences_G_ON_);
    read_optional_switch(parser, "stanford_plotting_ON", options.stanford_plotting_ON_);
}

void read_external_velocity(options_file_parser& parser, pathscore_options& options) {
    parser.set_current_label(external_label);
    sublabel_scope velocity(parser, "velocity");
    options.ext_velocity_stat_ON_ = read_switch(parser, "stat_ON");
    read_optional_text(parser, "CRF_output", options.ext_velocity_CRF_output_);
    options.ext_velocity_plotting_ON_ = read_switch(parser, "plotting_ON");
}

void read_external_attitude(options_file_parser& parser, pathscore_options& options) {
    parser.set_current_label(external_label);
    sublabel_scope attitude(parser, "attitude");
    options.ext_attitude_stat_ON_ = read_switch(parser, "stat_ON");
    read_optional_text(parser, "CRF_output", options.ext_attitude_CRF_output_);
    options.ext_attitude_plotting_ON_ = read_switch(parser, "plotting_ON");
}

// ---------------------------------------------------------------------------------------------------
// Checks

/// Checks that a trajectory type and its metadata file fit together.
void check_metadata(input_device device, const std::string& type, const std::string& metadata_file,
                    const char* missing_message, const char* unused_message, const char* prefix, err_report& err) {
    try {
        if (is_general(device)) {
            if (metadata_file.empty() || !is_readable_file(metadata_file))
                throw e_any(with_context(missing_message, metadata_file.empty() ? std::string("\"\"")
                                                                                 : unreadable_context(metadata_file)));
        } else if (device == input_device::LUMOto_text_file || device == input_device::rtklib_pos_file) {
            if (!metadata_file.empty()) add_item_with_status(err, unused_message, "WARN");
        } else {
            throw e_any(with_context("The given trajectory type is not valid", fmt::format("\"{}\"", type)));
        }
    } catch (e_any& e) {
        e.set_description(prefix + e._description());
        err.add_err_item(err_item(e));
    }
}

/// One "WARN" item for each element of the options file that the program does not know: such an element is
/// ignored, and a misspelt optional element would otherwise leave its default in place without a word.
void warn_unknown_elements(const std::string& file_name, const std::string& schema_file, err_report& err) {
    for (const options_schema_checker::unknown_element& e :
         options_schema_checker::find_unknown_elements(file_name, schema_file)) {
        std::string text = fmt::format("Unknown element <{}> at line {} of {} is ignored", e.name, e.line, file_name);
        if (!e.suggestion.empty()) text += fmt::format("; did you mean <{}>?", e.suggestion);
        add_item(err, text, code_keyword_bad, "pathscore_options_reader.read", "WARN");
    }
}

bool is_error_status(const err_report& err) {
    const std::string status = err.get_status();
    return status == "ERROR" || status == "FATAL";
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

void pathscore_options_reader::set_file_name(const std::string& name) {
    file_name_ = name;
    PS_ENSURE(!file_name_->empty(), "strcmp(file_name_, \"\")", unit);
}

std::string pathscore_options_reader::get_file_name() const {
    PS_REQUIRE(is_file_name_set(), "is_file_name_set()", unit);
    return *file_name_;
}

void pathscore_options_reader::read(pathscore_options* options_in, log_report* log_in, err_report* err_in) const {
    const std::string file_name = get_file_name();
    PS_REQUIRE(options_in != nullptr, "the_options != NULL", unit);
    PS_REQUIRE(log_in != nullptr, "the_log_report != NULL", unit);
    PS_REQUIRE(err_in != nullptr, "the_err_report != NULL", unit);
    pathscore_options& options = *options_in;
    log_report& log = *log_in;
    err_report& err = *err_in;

    log_debug(log, "Opening Options File ...");
    if (!is_readable_file(file_name)) {
        e_I_file_bad_name e("Options file name not valid: " + file_name + " (" +
                            path_diagnosis::why_unreadable(file_name) + ")");
        err.add_err_item(err_item(e));
        throw e;
    }

    {
        options_file_parser parser(file_name);
        try {
            // A parser whose XML platform failed to start cannot parse; report it like a parse failure.
            if (!parser.is_parser_valid()) throw e_algorithm_error_detected();
            parser.parse();
        } catch (e_algorithm_error_detected& e) {
            std::string description = e._description();
            const std::unique_ptr<parse_errors> errors = parser.get_parse_errors();
            for (int i = 1; i <= errors->get_number_of_errors(); ++i)
                description += "\n\t\t" + errors->get_error(i)->_description();
            e.set_description("Unable to parse the XML options file\n\t\t:" + description);
            throw;
        }

        const std::string root = parser.get_root_label_name();
        if (root != root_label) {
            // Every section would fail on its own; one item that names the cause says more.
            add_item(err,
                     fmt::format("The options file {} has the root element \"{}\"; \"{}\" is expected", file_name,
                                 root, root_label),
                     code_keyword_bad, "pathscore_options_reader.read", "ERROR");
        } else {
            if (schema_file_) warn_unknown_elements(file_name, *schema_file_, err);
            log_debug(log, "Reading the lineage ...");
            run_section(prefix_lineage, err, [&] { read_lineage(parser, options, err); });
            log_debug(log, "Checking if residuals and redundancies analysis is performed ...");
            run_section(prefix_analysis_files, err, [&] { read_residuals_redundancies_control(parser, options); });
            log_debug(log, "Reading input and output files paths ...");
            run_section(prefix_io, err, [&] { read_input_output(parser, options); });
            log_debug(log, "Setting log and error monitors ...");
            run_section(prefix_log, err, [&] { read_log_monitor(parser, options, err); });
            run_section(prefix_err, err, [&] { read_err_monitor(parser, options, err); });
            log_debug(log, "Reading PS control options ...");
            run_section(prefix_time_interval, err, [&] { read_time_interval(parser, options); });
            log_debug(log, "Reading integrity control options ...");
            run_section(prefix_integrity, err, [&] { read_integrity(parser, options); });
            run_section(prefix_requirements, err, [&] { read_requirements(parser, options); });
            run_section(prefix_time, err, [&] { read_time_analysis(parser, options); });
            run_section(prefix_pos, err, [&] { read_position_analysis(parser, options); });
            run_section(prefix_vel, err, [&] { read_velocity_analysis(parser, options); });
            run_section(prefix_att, err, [&] { read_attitude_analysis(parser, options); });
            run_section(prefix_extended, err, [&] { read_extended_analysis(parser, options); });
            run_section(prefix_self, err, [&] { read_self_assessment(parser, options); });
            run_section(prefix_external, err, [&] { read_external_assessment(parser, options); });
            if (options.external_assessment_ON_) {
                run_section(prefix_ext_pos, err, [&] { read_external_position(parser, options); });
                run_section(prefix_ext_vel, err, [&] { read_external_velocity(parser, options); });
                run_section(prefix_ext_att, err, [&] { read_external_attitude(parser, options); });
            }
        }
    }  // the parser is released here

    if (is_error_status(err)) {
        log.add_log_item(1, log_item("pathscore_driver", "FATAL",
                                     "[FATAL] Critical error while reading the options, see the error report output",
                                     1));
        throw_located("Error while reading the options", "read", __LINE__);
    }
}

void pathscore_options_reader::check_options(pathscore_options* options_in, err_report* err_in) const {
    PS_REQUIRE(options_in != nullptr, "the_options != NULL", unit);
    PS_REQUIRE(err_in != nullptr, "the_err_report != NULL", unit);
    pathscore_options& options = *options_in;
    err_report& err = *err_in;

    // 1-2. Trajectory types and their metadata files.
    check_metadata(options.get_trajectory_device(), options.get_trajectory_input_type(),
                   options.get_trajectory_metadata_file(),
                   "No metadata file is provided, or it is not valid",
                   "Provided trajectory metadata file and it is not used",
                   "Error while checking the trajectory metadata files: ", err);
    if (options.external_assessment_ON_)
        check_metadata(options.get_reference_device(), options.get_ref_sol_type(), options.get_ref_sol_metadata_file(),
                       "No reference metadata file is provided, or it is not valid",
                       "Provided reference trajectory metadata file and it is not used",
                       "Error while checking the reference trajectory metadata files: ", err);

    // 3. Time interval (left as it is).
    if (!(options.epoch_first_ < options.epoch_last_))
        add_item_with_status(err, "First epoch to be analysed is before the last one. Check the options file", "WARN");

    // 4-5. Residuals and redundancies analyses need their files.
    if ((options.residuals_stat_ON_ || options.residuals_plotting_ON_) &&
        (options.get_residuals_dims().empty() || options.get_residuals_files().empty())) {
        add_item_with_status(err,
                             "Requested residuals file analysis, but no residuals files where found in the options "
                             "file.",
                             "WARN");
        options.residuals_stat_ON_ = false;
        options.residuals_plotting_ON_ = false;
    }
    if ((options.redundancies_stat_ON_ || options.redundancies_plotting_ON_) &&
        (options.get_redundancies_dims().empty() || options.get_redundancies_files().empty())) {
        add_item_with_status(err,
                             "Requested redundancies file analysis, but no redundancies files where found in the "
                             "options file.",
                             "WARN");
        options.redundancies_stat_ON_ = false;
        options.redundancies_plotting_ON_ = false;
    }

    // 6. An alarm limit is expressed in North, East, Down, which are measured from the local origin.
    if (options.alarm_limit_provided_ && options.get_output_frame() != frame_code::NED_NED_HPR) {
        if (options.is_local_xyz_origin_given()) {
            add_item_with_status(err,
                                 "Alarm Limit provided, but the output CS for position is not North, East, Down. "
                                 "Changing the output CS to NED_NED_HPR.",
                                 "WARN");
            options.set_output_CRF(code_of(frame_code::NED_NED_HPR));
        } else {
            add_item_with_status(err,
                                 "Alarm Limit provided, but the output CS for position is not North, East, Down: "
                                 "the alarm limit needs a NED_NED_HPR output and therefore a local origin. Give "
                                 "pathscore_IO/output/local_xyz_origin (X, Y, Z in ECEF metres) or remove the "
                                 "Alarm_Limit_Matrix.",
                                 "ERROR");
        }
    }
    if (options.get_output_frame() == frame_code::LPH_ENU_HPR && options.is_local_xyz_origin_given())
        add_item_with_status(err, "Local xyz origin given when it is not used, as the output CS is LPH_ENU_HPR",
                             "WARN");

    // 7. Normalized differences need the alarm limit.
    if ((options.normalized_differences_H_ON_ || options.normalized_differences_G_ON_) &&
        !options.alarm_limit_provided_)
        add_item_with_status(err,
                             "Normalized diferences requested, but no Alarm limit spec was provided. Check the "
                             "options file.",
                             "ERROR");

    // 8. Stanford plots are drawn from the availability test.
    if (options.stanford_plotting_ON_ && !options.availability_test_ON_) {
        add_item_with_status(err,
                             "Stanford plotting requested, but the availabiltiy test is not requested. Setting "
                             "availabilty test to YES.",
                             "WARN");
        options.availability_test_ON_ = true;
    }

    // 9. The availability test needs the alarm limit.
    if (options.availability_test_ON_ && !options.alarm_limit_provided_)
        add_item_with_status(err, "Availabilty test requested, but the Alarm limit matrix is not specified.", "ERROR");

    // 10.
    if (is_error_status(err)) throw_located("Error while checking the options", "check_options", __LINE__);
}
