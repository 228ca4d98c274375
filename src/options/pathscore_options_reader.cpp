/*
 * Reads the XML options file into pathscore_options and checks the result. read opens and parses
 * the file, then runs the section readers in a fixed order through one options_reading, which
 * sends each fault to the err_report and to faults_; the order matters, since the analysis
 * switches are read before the files they gate and both trajectory frames are known before
 * check_local_origin. Schema findings are taken by readers that give a more specific message, and
 * the rest are reported at the end. check_options, called separately, corrects settings that
 * conflict across sections and throws once the error report reaches ERROR.
 */
#include "options/pathscore_options_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "contract.h"
#include "e_any.h"
#include "matrix.h"
#include "monitoring/err_item.h"
#include "monitoring/err_report.h"
#include "monitoring/log_report.h"
#include "options/options_file_parser.h"
#include "options/options_reading.h"
#include "options/options_schema_checker.h"
#include "options/options_table.h"
#include "options/path_diagnosis.h"
#include "options/pathscore_options.h"
#include "options/string_tokenizer.h"
#include "output_file.h"
#include "angles.h"
#include "geodesy.h"

namespace {

using xercesc::DOMElement;
using fault_kind = options_fault::kind;

constexpr const char* reader_name = "pathscore_options_reader";

// Origins given to report_item for the faults of the monitor and lineage sections.
constexpr const char* origin_monitor = "lumo_options.read_trajectory_determination_monitor";
constexpr const char* origin_lineage = "lumo_options.read_lineage";

// Error codes attached to the items these readers report.
constexpr const char* code_keyword_bad = "e_I_keyword_bad";
constexpr const char* code_not_found = "e_algorithm_object_not_found";
constexpr const char* code_io = "e_IO";
constexpr const char* code_label_attribute = "label_attribute";

// The characters trimmed by trimmed and used as separators by the quality-flag tokenizer.
constexpr const char* white_space = " \t\n\r\f\v";

// ---------------------------------------------------------------------------------------------------
// Small helpers

bool is_one_of(const std::string& text, std::initializer_list<const char*> allowed) {
    // Exact, case-sensitive match against each allowed word: "debug" is not one of {"DEBUG"}, and
    // an empty list accepts nothing.
    return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return text == a; });
}

// Named in the message for an unknown CS of a trajectory device, input or reference.
constexpr const char* accepted_input_frames = "LPH_ENU_HPR, ECEF_ECEF_EXP, NED_NED_HPR, ENU_ENU_HPR";

/// ECEF X, Y, Z (m) of a geodetic latitude, longitude (degrees) and ellipsoidal height (m) on WGS84.
vector_d xyz_of_llh(double latitude_deg, double longitude_deg, double height) {
    // The tests are negated so that a NaN latitude or longitude fails them too; longitude is
    // accepted anywhere up to ±360 degrees and height only needs to be finite.
    if (!(std::abs(latitude_deg) <= 90.0) || !(std::abs(longitude_deg) <= 360.0) || !std::isfinite(height))
        throw e_any(
            fmt::format("Incorrect local_llh_origin: latitude {} and longitude {} must be degrees, height {} "
                        "metres",
                        latitude_deg, longitude_deg, height));
    vector_d lph(1, 3);
    // The conversion takes longitude first, then latitude, both in radians, then the height in
    // metres; the Jacobian it also fills is not returned.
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
    // E.g. "\"in.txt\" does not exist; absolute path tried: /home/u/in.txt"; the reason part is
    // empty when the file can be read.
    return fmt::format("\"{}\" {}", path, path_diagnosis::why_unreadable(path));
}
std::string unwritable_context(const std::string& path) {
    // Unlike unreadable_context, a colon follows the quoted path here.
    return fmt::format("\"{}\": {}", path, path_diagnosis::why_unwritable(path));
}

/// An e_any that names this source file, the line and the reader's method.
[[noreturn]] void throw_located(const std::string& description, const char* method, int line) {
    e_any e(description);
    // The caller passes __LINE__, so the error points at its throw site inside this file, together
    // with the method name given.
    e.set_file(contract::source_path(__FILE__));
    e.set_line(line);
    e.set_method_in(method);
    throw e;
}

void log_debug(log_report& log, const char* message) {
    // Logged at level 2 under the reader's name.
    log.add_log_item(2, log_item(reader_name, "DEBUG", message, 2));
}

/// Adds an item made from an e_any carrying description, with its status set to status.
void add_item_with_status(err_report& err, const std::string& description, const char* status) {
    // The item's status is overridden with the one given, so the same helper writes both WARN and
    // ERROR items.
    err.add_failure(e_any(description), status);
}

bool is_readable_file(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    // Opening a FIFO would wait for a writer; inputs are regular files (see path_diagnosis::why_unreadable).
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    // Opening confirms the permissions the regular-file test cannot; the stream closes when it
    // leaves scope.
    std::ifstream file(path);
    return file.is_open();
}

/// True when the file at path may be read, found without opening it: the parser is the only one to open
/// and read the options file, once (a pipe or a file that changes gives one content).
bool may_be_read(const std::string& path) {
    std::error_code ec;
    // Only an empty path, a folder or a path without read permission is refused here; a FIFO
    // passes, and what it holds is left to the parser.
    return !path.empty() && !std::filesystem::is_directory(path, ec) && ::access(path.c_str(), R_OK) == 0;
}

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

/// True when a file can be written at path. A file that did not exist is created and removed again; an
/// existing file is only opened for appending (never truncated) and left as it was, as an output is opened
/// (never through a link, a FIFO refused without waiting for a reader).
bool is_writable_path(const std::string& path) {
    if (path.empty()) return false;
    errno = 0;
    // "wx" creates the file only when it does not yet exist; errno was cleared first so that the
    // EEXIST tested below comes from this call.
    if (file_handle created{std::fopen(path.c_str(), "wx")}) {
        created.reset();
        // The probe file is removed at once, so checking an output path that did not exist leaves
        // nothing behind.
        std::remove(path.c_str());
        return true;
    }
    // Any other failure, such as a missing folder or no write permission on it, means the path
    // cannot be written.
    if (errno != EEXIST) return false;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    // An existing file is probed the way an output is opened; a negative descriptor means it was
    // refused, e.g. a symbolic link or a FIFO.
    const int fd = open_output_file(path, true);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
// ---------------------------------------------------------------------------------------------------
// Lineage

void read_lineage(options_reading& in) {
    pathscore_options& options = in.options();
    lineage& lin = options.lineage_;
    const std::vector<const DOMElement*> ids = in.all("lineage/id");
    if (ids.empty()) {
        in.report_item(fault_kind::missing, "lineage/id", 0, "Label id not found in lineage tag.", code_not_found,
                       origin_lineage);
    } else if (const std::optional<std::string> id = in.checked_text(option_section::lineage, ids.front(), "lineage/id",
                                                                      options_reading::text_of(ids.front()))) {
        lin.set_id(*id);
        options.set_id(*id);
    }
    // Only the first of repeated elements is used; an absent element gives none, and the setter
    // below is then skipped.
    const auto first_text = [&in](const char* element) -> std::optional<std::string> {
        const std::vector<const DOMElement*> found = in.all(std::string("lineage/") + element);
        if (found.empty()) return std::nullopt;
        return options_reading::text_of(found.front());
    };
    if (const auto found = in.all("lineage/name"); !found.empty()) {
        if (auto name = in.checked_text(option_section::lineage, found.front(), "lineage/name", options_reading::text_of(found.front())))
            lin.set_name(*name);
    }
    const auto items = [&in](const char* element) {
        std::vector<std::string> texts;
        for (const DOMElement* e : in.all(std::string("lineage/") + element + "/item"))
            texts.push_back(options_reading::text_of(e));
        return texts;
    };
    // A present author element sets a list even when it holds no item (count 0); items are
    // numbered from 1, so texts[0] becomes item 1.
    if (in.present("lineage/author")) {
        const std::vector<std::string> texts = items("author");
        author_list authors;
        authors.set_number_of_items(static_cast<int>(texts.size()));
        for (std::size_t i = 0; i < texts.size(); ++i) authors.set_item(static_cast<int>(i) + 1, texts[i]);
        lin.set_author_list(&authors);
    }
    if (auto v = first_text("organization")) lin.set_organization(v);
    if (auto v = first_text("department")) lin.set_department(v);
    if (auto v = first_text("date_time")) lin.set_date_time(v);
    // Built like the author list: every item in document order, numbered from 1.
    if (in.present("lineage/ref_document")) {
        const std::vector<std::string> texts = items("ref_document");
        document_list documents;
        documents.set_number_of_items(static_cast<int>(texts.size()));
        for (std::size_t i = 0; i < texts.size(); ++i) documents.set_item(static_cast<int>(i) + 1, texts[i]);
        lin.set_document_list(&documents);
    }
    if (auto v = first_text("project")) lin.set_project(v);
    if (auto v = first_text("task")) lin.set_task(v);
    if (auto v = first_text("remarks")) lin.set_remarks(v);
}

// ---------------------------------------------------------------------------------------------------
// Monitors

constexpr const char* socket_help =
    " tag is of socket type but it is not well constructed, it must be host:port, being host optional and by "
    "default localhost. ";

/// Reads one device of a monitor (tag "log" or "err") into device; false, with the path, when the file
/// path is unusable.
bool read_monitor_device(options_reading& in, const DOMElement* element, const std::string& tag,
                         monitor_device& device, std::string& file_path) {
    const std::string path = "pathscore_monitor/" + tag + "/device";
    // The element's schema findings are taken and dropped here so that the specific checks below
    // are what the user sees for this device.
    const std::vector<std::string> findings = in.take_findings(element);  // the checks below say more
    const std::optional<std::string> type = options_reading::attribute(element, "type");
    const long line = in.line_of(element);
    // A missing type is reported and the device left unset, but true is returned: only an
    // unwritable file path makes the caller stop reading devices.
    if (!type) {
        in.report_item(fault_kind::missing, path + "@type", line, fmt::format("The device of the {} tag has no type.", tag),
                       code_label_attribute, origin_monitor);
        return true;
    }
    if (*type == "text_file" || *type == "binary_file") {
        const std::optional<std::string> text =
            in.checked_text(tag == "log" ? option_section::log : option_section::err, element, path, options_reading::text_of(element),
                            tag == "log" ? "Incorrect log output file path" : "Incorrect error output file path");
        // A refused path text was already reported by checked_text, so nothing more is said and
        // the device stays unset.
        if (!text) return true;
        file_path = *text;
        // The device is left unset when the file cannot be written; file_path carries the text
        // back for the caller's diagnosis message.
        if (!is_writable_path(file_path)) return false;
        device.set_file(*type, file_path);
    } else if (*type == "socket") {
        std::optional<std::string> host;
        int port = 0;
        try {
            // split_host_port throws when no digit is read; the message then joins the tag,
            // socket_help and that description, e.g. "The device of the log tag is of socket type
            // ... The port is not an integer."
            pathscore_options::split_host_port(options_reading::text_of(element), host, port);
            device.set_server(host, port);
        } catch (const e_any& e) {
            in.report_item(fault_kind::bad_value, path, line, "The device of the " + tag + socket_help + e._description(),
                           code_io, origin_monitor);
        }
    } else if (*type == "console") {
        device.set_console();
    } else {
        // An unknown type is quoted with its line and the four accepted types named; the device
        // stays unset.
        in.report_item(fault_kind::bad_value, path + "@type", line,
                       with_context(fmt::format("The device of the {} tag is not any valid type (text_file, "
                                                "binary_file, socket or console).",
                                                tag),
                                    fmt::format("type \"{}\" at line {}", *type, line)),
                       code_keyword_bad, origin_monitor);
    }
    return true;
}

/// The level of a monitor: its text when it is one of allowed; a fault otherwise.
std::optional<std::string> read_level(options_reading& in, const std::string& tag, const char* element_name,
                                      std::initializer_list<const char*> allowed, const char* allowed_text) {
    const std::string path = "pathscore_monitor/" + tag + "/" + element_name;
    const std::vector<const DOMElement*> found = in.all(path);
    if (found.empty()) {
        in.report_item(fault_kind::missing, path, 0, fmt::format("Label {} not found.", element_name), code_not_found,
                       origin_monitor);
        return std::nullopt;
    }
    const std::string level = options_reading::text_of(found.front());
    // The schema findings are dropped: the list check below names the allowed values instead.
    in.take_findings(found.front());
    if (is_one_of(level, allowed)) return level;
    in.report_item(fault_kind::bad_value, path, in.line_of(found.front()),
                   with_context(fmt::format("The {} value is not one of the allowed values ({})", element_name, allowed_text),
                                fmt::format("\"{}\" at line {}", level, in.line_of(found.front()))),
                   code_keyword_bad, origin_monitor);
    return std::nullopt;
}

/// The log monitor. Absent, the log keeps its defaults and goes nowhere.
void read_log_monitor(options_reading& in) {
    if (!in.present("pathscore_monitor/log")) return;
    pathscore_options& options = in.options();
    // The level is stored only when it is exactly one of the six names; otherwise the default
    // DEBUG stays.
    if (auto level = read_level(in, "log", "set_log_level", {"DEBUG", "INFO", "WARN", "ERROR", "FATAL", "NONE"},
                                "DEBUG | INFO | WARN | ERROR | FATAL | NONE"))
        options.set_log_level(*level);
    const std::vector<const DOMElement*> devices = in.all("pathscore_monitor/log/device");
    if (devices.empty()) {
        in.report_item(fault_kind::missing, "pathscore_monitor/log/device", 0, "Label device of the log not found.",
                       code_not_found, origin_monitor);
        return;
    }
    // Every device is read in order; the first unwritable file path is reported with its diagnosis
    // and ends the section, so later devices are not read.
    for (const DOMElement* device : devices) {
        std::string path;
        if (!read_monitor_device(in, device, "log", options.log_device_, path)) {
            in.report(fault_kind::bad_value, option_section::log, "pathscore_monitor/log/device", in.line_of(device),
                      with_context("Incorrect log output file path", unwritable_context(path)));
            return;  // as a failing section
        }
    }
}

/// The error monitor (only its first device is used). Absent, the error report keeps its defaults and is
/// written as Pathscore.err in the folder the program runs in.
void read_err_monitor(options_reading& in, err_report& err) {
    if (!in.present("pathscore_monitor/err")) return;
    pathscore_options& options = in.options();
    if (auto level = read_level(in, "err", "set_err_level", {"WARN", "ERROR", "FATAL", "NONE"}, "WARN | ERROR | FATAL | NONE")) {
        options.err_level_ = *level;
        try {
            err.set_err_level(*level);
        } catch (e_any& e) {
            in.report(fault_kind::bad_value, option_section::err, "pathscore_monitor/err/set_err_level", 0, e._description());
        }
    }
    const std::vector<const DOMElement*> devices = in.all("pathscore_monitor/err/device");
    if (devices.empty()) {
        in.report_item(fault_kind::missing, "pathscore_monitor/err/device", 0, "Label device of the err not found.",
                       code_not_found, origin_monitor);
        return;
    }
    // The findings of every device after the first are taken so they are not reported as leftovers
    // later.
    for (std::size_t i = 1; i < devices.size(); ++i) in.take_findings(devices[i]);  // only the first is used
    std::string path;
    if (!read_monitor_device(in, devices.front(), "err", options.err_device_, path)) {
        in.report(fault_kind::bad_value, option_section::err, "pathscore_monitor/err/device", in.line_of(devices.front()),
                  with_context("Incorrect error output file path", unwritable_context(path)));
        return;
    }
    // Recorded only for a file device; a console or socket device leaves the flag false.
    if (options.err_device_.is_file()) options.err_device_recorded_ = true;
}

// ---------------------------------------------------------------------------------------------------
// Files, frames and the local origin

/// A required attribute of element; a fault (the attribute named as element@name) when absent.
std::optional<std::string> required_attribute(options_reading& in, const char* prefix, const DOMElement* element,
                                              const std::string& path, const char* name) {
    std::optional<std::string> value = options_reading::attribute(element, name);
    // E.g. a device with no type is reported under ".../device@type" with the element's line, and
    // none is returned.
    if (!value)
        in.report(fault_kind::missing, prefix, path + "@" + name, in.line_of(element),
                  fmt::format("Attribute not found: {} in label {} at line {}", name, options_reading::name_of(path),
                              in.line_of(element)));
    return value;
}

/// Runs an options setter; its refusal of an empty value becomes a fault.
template <typename Set>
bool set_guarded(options_reading& in, const char* prefix, const std::string& path, long line, Set&& set) {
    // set is the setter call wrapped in a lambda; its refusal of an empty value is caught as an
    // e_any and turned into a fault, returning false.
    try {
        set();
        return true;
    } catch (e_any& e) {
        // The section prefix goes into the description, so report is given an empty prefix; the
        // status comes from the error item built from the exception, ERROR when it has none.
        e.set_description(prefix + e._description());
        err_item item(e);
        in.report(fault_kind::bad_value, "", path, line, e._description(), item.get_status().value_or("ERROR").c_str());
        return false;
    }
}

/// Three numbers from the element `name` under parent_path, when present: exactly three, or at least three
/// (the first three taken) with `more_allowed`; otherwise the item "Incorrect <label>: the element ... must
/// hold <holds> ("text" at line N)".
void read_three_numbers(options_reading& in, const char* prefix, const std::string& parent_path, const char* name,
                        bool more_allowed, const char* label, const char* holds, double (&out)[3]) {
    const std::string path = parent_path + "/" + name;
    const DOMElement* element = in.one(prefix, path, false);
    // An absent element leaves out at its previous values, the zeros of the options by default.
    if (element == nullptr) return;
    const std::string text = options_reading::text_of(element);
    const std::optional<std::vector<double>> values = number_list(text);
    // Schema findings alone also make the element a fault, even when its numbers parse.
    const bool schema_refused = !in.take_findings(element).empty();
    // E.g. "0 1.5 2 9" is accepted as 0, 1.5, 2 for the boresight (more_allowed) but refused as a
    // lever arm; "1 2" is refused for both, and on refusal out is left as it was.
    if (!values || values->size() < 3 || (values->size() > 3 && !more_allowed) || schema_refused) {
        in.report(fault_kind::bad_value, prefix, path, in.line_of(element),
                  fmt::format("Incorrect {}: the element {} must hold {} (\"{}\" at line {})", label,
                              options_reading::name_of(parent_path) + "/" + name, holds, text, in.line_of(element)));
        return;
    }
    std::copy(values->begin(), values->begin() + 3, out);
}

/// The boresight (heading, pitch, roll) under parent_path, when present.
void read_boresight(options_reading& in, const char* prefix, const std::string& parent_path, double (&boresight)[3]) {
    read_three_numbers(in, prefix, parent_path, "boresight", true, "boresight", "three numbers", boresight);
}

/// The lever arm (forward, right, down in metres) under parent_path, when present.
void read_lever_arm(options_reading& in, const char* prefix, const std::string& parent_path, double (&lever_arm)[3]) {
    const char* const holds = "three finite numbers, forward, right and down in metres";
    read_three_numbers(in, prefix, parent_path, "lever_arm", false, "lever arm", holds, lever_arm);
    // Length of the arm, e.g. (3, 4, 0) gives 5 m; when the length is within the limit the
    // function returns here and the arm is kept.
    const double length_m = std::hypot(lever_arm[0], lever_arm[1], lever_arm[2]);
    if (!(length_m > option_limits::max_lever_arm_m)) return;
    const std::string path = parent_path + "/lever_arm";
    // The element is looked up again only to put its line and text into the message.
    const DOMElement* element = in.one(prefix, path, false);
    in.report(fault_kind::bad_value, prefix, path, in.line_of(element),
              fmt::format("Incorrect lever arm: the element {} must hold {}, at most {} m long (\"{}\" at line {}: {} m)",
                          options_reading::name_of(parent_path) + "/lever_arm", holds, option_limits::max_lever_arm_m,
                          options_reading::text_of(element), in.line_of(element), length_m));
    // An over-long arm is zeroed rather than kept, so no partial correction of that trajectory is
    // applied.
    std::fill(std::begin(lever_arm), std::end(lever_arm), 0.0);
}

/// The quality flags of the rtklib_accept_quality element under parent_path, as a mask (bit q for Q = q).
void read_accepted_quality(options_reading& in, const char* prefix, const std::string& parent_path,
                           std::uint32_t& mask_out, std::string& text_out) {
    const std::string path = parent_path + "/rtklib_accept_quality";
    const DOMElement* element = in.one(prefix, path, false);
    if (element == nullptr) return;
    const std::string text = options_reading::text_of(element);
    std::uint32_t mask = 0;
    string_tokenizer words(text, white_space);
    while (const std::optional<std::string> word = words.next_token()) {
        int q = -1;
        const auto parsed = std::from_chars(word->data(), word->data() + word->size(), q);
        // The word must be an integer from 0 to 31 with nothing after it, since each flag is one
        // bit of a 32-bit mask; "1x", "-1" and "32" are refused.
        if (parsed.ec != std::errc() || parsed.ptr != word->data() + word->size() || q < 0 || q > 31) {
            in.report(fault_kind::bad_value, prefix, path, in.line_of(element),
                      with_context("Incorrect rtklib_accept_quality",
                                   fmt::format("{} at line {}: \"{}\" is not a quality flag 0..31 (a list such as "
                                               "\"1 2\": fix and float)",
                                               path, in.line_of(element), *word)));
            // One bad word refuses the whole element: the mask and text stay at their previous
            // values, every flag accepted by default.
            in.take_findings(element);
            return;
        }
        // E.g. "1 2" sets bits 1 and 2, giving mask 6.
        mask |= std::uint32_t(1) << q;
    }
    // An element with no word leaves the mask 0, which would accept no epoch, so it is refused
    // too.
    if (mask == 0) {
        in.take_findings(element);
        in.report(fault_kind::bad_value, prefix, path, in.line_of(element),
                  with_context("Incorrect rtklib_accept_quality",
                               fmt::format("{} at line {} is empty: it would leave every epoch out", path, in.line_of(element))));
        return;
    }
    // The text is kept as written, for the messages that name the accepted flags.
    mask_out = mask;
    text_out = text;
}

/// The device of a trajectory (the input's or the reference's): type, frame and file.
struct device_read {
    // Each stays none when absent or refused, so callers set only what was read.
    std::optional<std::string> type;
    std::optional<std::string> frame;
    std::optional<std::string> file;
    /// The axes of a file in a local frame: as given by the attribute axes, else camera for KITTI poses,
    /// else the axes of its CS.
    local_axes axes = local_axes::enu;
    // Null when the device element is missing; every other field then keeps its default.
    const DOMElement* element = nullptr;
};

/// The axes of a local frame's file (attribute axes); a fault for an unknown name or for axes given to a
/// frame that is not local.
local_axes read_axes(options_reading& in, const char* prefix, const std::string& path, const device_read& read) {
    const long line = in.line_of(read.element);
    const frame_code frame = read.frame ? frame_code_of(*read.frame) : frame_code::unknown;
    const bool kitti = read.type && input_device_of(*read.type) == input_device::kitti_poses;
    // E.g. a kitti_poses device falls back to camera whatever its CS, a NED_NED_HPR file to ned,
    // and any other to enu.
    const local_axes fallback = kitti ? local_axes::camera : frame == frame_code::NED_NED_HPR ? local_axes::ned : local_axes::enu;
    const std::optional<std::string> text = options_reading::attribute(read.element, "axes");
    if (!text) return fallback;
    const std::optional<local_axes> axes = local_axes_of(*text);
    if (!axes) {
        in.report(fault_kind::bad_value, prefix, path + "@axes", line,
                  fmt::format("Incorrect axes \"{}\" at line {}; accepted: enu (x East, y North, z Up), ned (x North, y "
                              "East, z Down), camera (x right, y down, z forward)",
                              *text, line));
        // An unknown name is reported and the fallback used, so the run still has axes.
        return fallback;
    }
    // The axes are checked against the frame only when the CS was read; with the CS absent or
    // refused the named axes are kept.
    if (read.frame && !is_local(frame)) {
        in.report(fault_kind::bad_value, prefix, path + "@axes", line,
                  fmt::format("The axes \"{}\" at line {} are for a file on local axes: its CS must be NED_NED_HPR or "
                              "ENU_ENU_HPR, not {}",
                              *text, line, *read.frame));
        return fallback;
    }
    return *axes;
}

device_read read_trajectory_device(options_reading& in, const char* prefix, const std::string& path,
                                   const char* frame_owner, const char* file_message) {
    device_read read;
    read.element = in.one(prefix, path, true);
    if (read.element == nullptr) return read;
    const long line = in.line_of(read.element);
    in.take_findings(read.element);  // the checks below name what is wrong
    read.type = required_attribute(in, prefix, read.element, path, "type");
    // An unknown type is reported but kept in read.type, so the caller still stores its text; an
    // unknown CS, in contrast, is reset below and never stored.
    if (read.type && input_device_of(*read.type) == input_device::unknown)
        in.report(fault_kind::bad_value, prefix, path + "@type", line,
                  with_context("The given trajectory type is not valid",
                               fmt::format("type \"{}\" at line {}; accepted: general_text_file, general_binary_file, "
                                           "LUMOto_text_file, rtklib_pos_file, tum_file, euroc_csv, kitti_poses",
                                           *read.type, line)));
    read.frame = required_attribute(in, prefix, read.element, path, "CS");
    if (read.frame && frame_code_of(*read.frame) == frame_code::unknown) {
        in.report(fault_kind::bad_value, prefix, path + "@CS", line,
                  with_context("Introduced invalid CS in the reference solution",
                               fmt::format("CS \"{}\" of the {}'s device at line {}; accepted: {}", *read.frame,
                                           frame_owner, line, accepted_input_frames)));
        read.frame.reset();
    }
    // checked_text gives none for a refused text, and the file then stays unset in the returned
    // read.
    read.file = in.checked_text(prefix, read.element, path, options_reading::text_of(read.element), file_message);
    read.axes = read_axes(in, prefix, path, read);
    return read;
}

/// The files of the residuals or redundancies analysis.
void read_analysis_files(options_reading& in, const char* element, const char* message,
                         void (pathscore_options::*add)(const std::string&, int)) {
    const std::string path = std::string("pathscore_IO/input/") + element + "/device";
    for (const DOMElement* device : in.all(path)) {
        const long line = in.line_of(device);
        in.take_findings(device);
        // dim is checked first: a device without it is reported and skipped before its file text
        // is looked at.
        const std::optional<std::string> dim_text = options_reading::attribute(device, "dim");
        if (!dim_text) {
            in.report(fault_kind::missing, option_section::io, path + "@dim", line,
                      fmt::format("Attribute not found: dim in label device at line {}", line));
            continue;
        }
        const std::optional<std::string> file = in.checked_text(option_section::io, device, path, options_reading::text_of(device), message);
        // A refused file text was reported by checked_text; its dim is then not checked.
        if (!file) continue;
        const std::optional<double> dim = whole_number(*dim_text);
        // dim must be a whole number from 1 to 1000000: "3" is kept, while "0", "2.5" or "2000000"
        // are refused and the file is not added.
        if (!dim || *dim < 1 || *dim != std::floor(*dim) || *dim > 1000000) {
            in.report(fault_kind::bad_value, option_section::io, path + "@dim", line,
                      fmt::format("The dim attribute of the {} file \"{}\" must be a positive whole number ({}, line {})",
                                  element, *file, *dim_text, line));
            continue;
        }
        (in.options().*add)(*file, static_cast<int>(*dim));
    }
}

/// The local origin when given (local_xyz_origin or local_llh_origin under the output).
void read_local_origin(options_reading& in) {
    const bool xyz_given = in.present("pathscore_IO/output/local_xyz_origin");
    const bool llh_given = in.present("pathscore_IO/output/local_llh_origin");
    // Both forms given: one fault, and neither origin is read.
    if (xyz_given && llh_given) {
        in.report(fault_kind::twice, option_section::io, "pathscore_IO/output/local_llh_origin", 0,
                  "Give the local origin once: local_xyz_origin (ECEF X, Y, Z) or local_llh_origin (latitude, "
                  "longitude, height), not both");
        return;
    }
    if (!xyz_given && !llh_given) return;
    const std::string base = xyz_given ? "pathscore_IO/output/local_xyz_origin/" : "pathscore_IO/output/local_llh_origin/";
    const std::vector<std::string> names = xyz_given ? std::vector<std::string>{"X", "Y", "Z"}
                                                     : std::vector<std::string>{"latitude", "longitude", "height"};
    double values[3] = {0.0, 0.0, 0.0};
    bool complete = true;
    // Each of the three components is read even after an earlier one failed, so every bad
    // component is reported; any failure leaves the origin unset.
    for (int i = 0; i < 3; ++i) {
        const DOMElement* element = in.one(option_section::io, base + names[i], true);
        if (element == nullptr) {
            complete = false;
            continue;
        }
        const std::string text = options_reading::text_of(element);
        // Names hold X, Y, Z for the ECEF form and latitude, longitude, height for the geodetic
        // one, read in that order into values.
        const std::optional<double> value = whole_number(text);
        const bool schema_refused = !in.take_findings(element).empty();
        if (!value || schema_refused) {
            in.report(fault_kind::bad_value, option_section::io, base + names[i], in.line_of(element),
                      fmt::format("Not a number in label {}: \"{}\" (line {})", names[i], text, in.line_of(element)));
            complete = false;
            continue;
        }
        values[i] = *value;
    }
    if (!complete) return;
    vector_d origin(1, 3);
    if (xyz_given) {
        origin(1) = values[0];
        origin(2) = values[1];
        origin(3) = values[2];
    } else {
        try {
            // Latitude and longitude in degrees and height in metres are converted to ECEF on
            // WGS84; an out-of-range value reaches the report through the thrown description.
            origin = xyz_of_llh(values[0], values[1], values[2]);
        } catch (const e_any& e) {
            in.report(fault_kind::bad_value, option_section::io, "pathscore_IO/output/local_llh_origin", 0, e._description());
            return;
        }
    }
    // Also marks the origin as given, which check_local_origin and on_local_axes read.
    in.options().set_local_xyz_origin(origin);
}

/// Without a local origin, a trajectory on local axes cannot be compared with one on the Earth. When every
/// trajectory read is on local axes, the run works on them: its output is NED_NED_HPR on those axes (when
/// the output device gives no CS; a LPH_ENU_HPR output needs the origin). A NED output of trajectories on
/// the Earth takes the first epoch's position as origin when the input manager opens the files.
void check_local_origin(options_reading& in) {
    pathscore_options& options = in.options();
    // With an origin given, local axes are placed on the Earth and none of the cases below
    // applies.
    if (options.is_local_xyz_origin_given()) return;
    const bool trajectory_local = is_local(options.get_trajectory_frame());
    // The reference counts only when the assessment is on and its CS was read; otherwise only the
    // input decides.
    const bool compared = options.external_assessment_ON_ && options.get_reference_frame() != frame_code::unknown;
    const bool reference_local = compared && is_local(options.get_reference_frame());
    if (!trajectory_local && !reference_local) return;
    const std::string local_owner = trajectory_local ? "input trajectory" : "reference";
    const std::string local_frame = trajectory_local ? options.get_trajectory_input_CRF() : options.get_ref_sol_CRF();
    const std::string missing = fmt::format("The {} is in the local frame {}, but no local origin was given "
                                            "(pathscore_IO/output/local_xyz_origin or local_llh_origin)",
                                            local_owner, local_frame);
    // Mixed case, e.g. an input in NED_NED_HPR and a reference in LPH_ENU_HPR: a fault, since the
    // local axes cannot be placed on the Earth without an origin.
    if (compared && trajectory_local != reference_local) {
        in.report(fault_kind::missing, option_section::io, "pathscore_IO/output/local_xyz_origin", 0,
                  fmt::format("{}: the {} is in {}, on the Earth, and the local axes must be placed on the Earth to "
                              "be compared with it",
                              missing, trajectory_local ? "reference" : "input trajectory",
                              trajectory_local ? options.get_ref_sol_CRF() : options.get_trajectory_input_CRF()));
        return;
    }
    // Every trajectory on local axes: the run stays on them.
    const auto outputs = in.all("pathscore_IO/output/device");
    const std::optional<std::string> output_CS =
        outputs.empty() ? std::nullopt : options_reading::attribute(outputs.front(), "CS");
    // No CS on the output device, or no output device at all, gives a NED_NED_HPR output on the
    // trajectories' own axes.
    if (!output_CS) {
        options.set_output_CRF(code_of(frame_code::NED_NED_HPR));
        return;
    }
    // The output frame is NED_NED_HPR or LPH_ENU_HPR here (the latter also when the given CS was
    // refused); only LPH_ENU_HPR is reported.
    if (options.get_output_frame() == frame_code::LPH_ENU_HPR)
        in.report(fault_kind::missing, option_section::io, "pathscore_IO/output/local_xyz_origin", 0,
                  fmt::format("{}: a LPH_ENU_HPR output needs it to place the local axes on the Earth (without it, "
                              "a NED_NED_HPR output works on the trajectories' own axes)",
                              missing));
}

void read_input_output(options_reading& in) {
    pathscore_options& options = in.options();
    // Nothing reads the repository folder; it stays accepted and its text is checked.
    if (const auto items = in.all("PS_general_repository_folders/item"); !items.empty())
        in.checked_text(option_section::io, items.front(), "PS_general_repository_folders/item", options_reading::text_of(items.front()));

    const std::string trajectory_path = "pathscore_IO/input/trajectory/device";
    const device_read trajectory =
        read_trajectory_device(in, option_section::io, trajectory_path, "input trajectory", "Incorrect trajectory input file");
    const long trajectory_line = trajectory.element != nullptr ? in.line_of(trajectory.element) : 0;
    // Each value read goes through its guarded setter; a value that was not read leaves the option
    // at its default.
    if (trajectory.type)
        set_guarded(in, option_section::io, trajectory_path + "@type", trajectory_line,
                    [&] { options.set_trajectory_input_type(*trajectory.type); });
    if (trajectory.frame)
        set_guarded(in, option_section::io, trajectory_path + "@CS", trajectory_line,
                    [&] { options.set_trajectory_input_CRF(*trajectory.frame); });
    if (trajectory.file)
        set_guarded(in, option_section::io, trajectory_path, trajectory_line, [&] { options.set_trajectory_input_file(*trajectory.file); });
    // Copied whether or not the device was read; without it the axes are enu.
    options.trajectory_axes_ = trajectory.axes;
    read_boresight(in, option_section::io, "pathscore_IO/input/trajectory", options.trajectory_boresight_);
    read_lever_arm(in, option_section::io, "pathscore_IO/input/trajectory", options.trajectory_lever_arm_);
    // The times file is optional (false), so its absence is no fault.
    if (auto times = in.path_text(option_section::io, "pathscore_IO/input/trajectory/times_file", false))
        options.trajectory_times_file_ = *times;
    read_accepted_quality(in, option_section::io, "pathscore_IO/input/trajectory", options.trajectory_rtklib_accept_quality_,
                          options.trajectory_rtklib_accept_quality_text_);
    if (auto metadata = in.path_text(option_section::io, "pathscore_IO/input/trajectory_metadata/device", false))
        options.set_trajectory_metadata_file(*metadata);

    // The files are read only when the matching statistics switch is on; those switches come from
    // read_rows(analysis_files), which read runs before this function.
    if (options.residuals_stat_ON_)
        read_analysis_files(in, "residuals", "Incorrect residuals input file", &pathscore_options::add_residuals_file);
    if (options.redundancies_stat_ON_)
        read_analysis_files(in, "redundancies", options_reading::control_character_message, &pathscore_options::add_redundancies_file);

    const std::string output_path = "pathscore_IO/output/device";
    // The output device is required; missing, none of the output settings below is changed.
    if (const DOMElement* output = in.one(option_section::io, output_path, true)) {
        const long line = in.line_of(output);
        in.take_findings(output);
        if (auto type = required_attribute(in, option_section::io, output, output_path, "type"))
            set_guarded(in, option_section::io, output_path + "@type", line, [&] { options.set_output_type(*type); });
        if (auto file = in.checked_text(option_section::io, output, output_path, options_reading::text_of(output),
                                        "Incorrect output file path"))
            set_guarded(in, option_section::io, output_path, line, [&] { options.set_output_file(*file); });
        const std::optional<std::string> output_CS = options_reading::attribute(output, "CS");
        // No CS gives LPH_ENU_HPR; a known code such as ENU_ENU_HPR is still refused as an output,
        // and an unknown spelling gives unknown and is refused too.
        const frame_code output_frame = output_CS ? frame_code_of(*output_CS) : frame_code::LPH_ENU_HPR;
        if (output_frame != frame_code::NED_NED_HPR && output_frame != frame_code::LPH_ENU_HPR)
            in.report(fault_kind::bad_value, option_section::io, output_path + "@CS", line,
                      with_context("Introduced invalid output CS",
                                   fmt::format("CS \"{}\" at line {}; accepted: NED_NED_HPR, LPH_ENU_HPR",
                                               output_CS.value_or(""), line)));
        else
            options.set_output_CRF(code_of(output_frame));  // kept in its canonical spelling for the reports
    }

    in.read_rows(option_section::io);
    // The local origin is read after the frames are set, so check_local_origin later sees both.
    read_local_origin(in);

    // The files: the inputs must be readable and the output prefix writable.
    if (trajectory.file && !trajectory.file->empty() && !is_readable_file(*trajectory.file))
        in.report(fault_kind::bad_value, option_section::io, trajectory_path, trajectory_line,
                  with_context("Incorrect trajectory input file", unreadable_context(*trajectory.file)));
    if (options.residuals_stat_ON_)
        for (const std::string& residuals_file : options.get_residuals_files())
            if (!is_readable_file(residuals_file))
                in.report(fault_kind::bad_value, option_section::io, "pathscore_IO/input/residuals/device", 0,
                          with_context("Incorrect residuals input file", unreadable_context(residuals_file)));
    const std::string output_file = options.get_output_file();
    // The probe may create and remove the output file, as is_writable_path does; an empty output
    // text is not probed.
    if (!output_file.empty() && !is_writable_path(output_file))
        in.report(fault_kind::bad_value, option_section::io, output_path, 0,
                  with_context("Incorrect output file path", unwritable_context(output_file)));
}

// ---------------------------------------------------------------------------------------------------
// Control sections

/// An epoch of the time interval: -1 or the largest number for "r" and "-", the given time for "a".
void read_epoch(options_reading& in, const char* name, double open_value, double& field) {
    const std::string path = std::string("pathscore_control/time_interval/") + name;
    const DOMElement* element = in.one(option_section::time_interval, path, true);
    if (element == nullptr) return;
    const long line = in.line_of(element);
    const std::optional<std::string> s = required_attribute(in, option_section::time_interval, element, path, "s");
    if (!s) return;
    const std::string text = options_reading::text_of(element);
    // s="r" takes the open value whatever the text; s="a" takes the text, "-" meaning open; e.g.
    // epoch_first s="a" "100" gives 100 s.
    if (*s == "r") {
        in.take_findings(element);
        field = open_value;
    } else if (*s == "a") {
        in.take_findings(element);
        if (text == "-") {
            field = open_value;
            return;
        }
        const std::optional<double> value = whole_number(text);
        // A non-number is reported and the field keeps its previous value.
        if (!value)
            in.report(fault_kind::bad_value, option_section::time_interval, path, line,
                      fmt::format("Not a number in label {}: \"{}\" (line {})", name, text, line));
        else
            field = *value;
    } else {
        // Any other s is a fault and the field is left unchanged.
        in.report(fault_kind::bad_value, option_section::time_interval, path + "@s", line,
                  with_context("Incorrect epoch s type", fmt::format("{} s=\"{}\" at line {}", name, *s, line)));
        in.take_findings(element);
    }
}

/// The time interval; absent, the whole file: no limit on either side (the -1 s of "r" and "-" would leave
/// out every epoch before it, and times made negative by a time offset with them).
void read_time_interval(options_reading& in) {
    if (!in.present("pathscore_control/time_interval")) {
        in.options().epoch_first_ = std::numeric_limits<double>::lowest();
        in.options().epoch_last_ = std::numeric_limits<double>::max();
        return;
    }
    // Present but without an epoch element, a field keeps its previous value: the -1 s default for
    // the first epoch, the largest number for the last.
    read_epoch(in, "epoch_first", -1.0, in.options().epoch_first_);
    read_epoch(in, "epoch_last", std::numeric_limits<double>::max(), in.options().epoch_last_);
}

void read_integrity(options_reading& in) {
    pathscore_options& options = in.options();
    // A type II error probability without an integrity risk is reported as a missing element.
    if (in.present("pathscore_control/type_II_error_probability") && !in.present("pathscore_control/integrity_risk"))
        in.missing(option_section::integrity, "pathscore_control/integrity_risk");
    in.read_rows(option_section::integrity);
    const DOMElement* element = in.one(option_section::integrity, "pathscore_control/Alarm_Limit_Matrix", false);
    if (element == nullptr) return;
    const std::string text = options_reading::text_of(element);
    const long line = in.line_of(element);
    const std::optional<std::vector<double>> w = number_list(text);
    // At least six numbers are needed; more are accepted and those after the sixth ignored.
    if (!w || w->size() < 6) {
        in.take_findings(element);
        in.report(fault_kind::bad_value, option_section::integrity, "pathscore_control/Alarm_Limit_Matrix", line,
                  fmt::format("Incorrect Alarm_Limit_Matrix: the element must hold six numbers (\"{}\" at line {})", text, line));
        return;
    }
    // A negative limit would turn the integrity rates around without a word.
    if (std::any_of(w->begin(), w->begin() + 6, [](double v) { return v < 0.0; })) {
        in.take_findings(element);
        in.report(fault_kind::bad_value, option_section::integrity, "pathscore_control/Alarm_Limit_Matrix", line,
                  fmt::format("Incorrect Alarm_Limit_Matrix: alarm limits must not be negative (\"{}\" at line {})", text, line));
        return;
    }
    matrix_ge H(1, 3, 1, 3);
    // Each diagonal entry is the product of a pair: "2 3 2 3 4 5" gives 6, 6 and 20.
    H(1, 1) = (*w)[0] * (*w)[1];
    H(2, 2) = (*w)[2] * (*w)[3];
    H(3, 3) = (*w)[4] * (*w)[5];
    // A product can overflow even when both its numbers are finite, e.g. 1e200 × 1e200.
    if (!std::isfinite(H(1, 1)) || !std::isfinite(H(2, 2)) || !std::isfinite(H(3, 3))) {
        in.report(fault_kind::bad_value, option_section::integrity, "pathscore_control/Alarm_Limit_Matrix", line,
                  fmt::format("Incorrect Alarm_Limit_Matrix: the products of its numbers are out of range (\"{}\" at line {})",
                              text, line));
        return;
    }
    in.take_findings(element);
    options.set_alarm_limit_matrix(H);
    // Set only when the matrix was accepted; check_options uses it for the normalized differences,
    // the availability test and the NED output.
    options.alarm_limit_provided_ = true;
}

/// text without the white space around it.
std::string trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(white_space);
    // E.g. "  robust\n" gives "robust", and text of white space only gives an empty string.
    return begin == std::string::npos ? std::string() : text.substr(begin, text.find_last_not_of(white_space) + 1 - begin);
}

/// One word of a closed list (a method) at `path` under the external assessment: what `parse` makes of it
/// (white space around it aside), or none when the element is absent or the word is not one of `accepted`
/// (then a bad value "Incorrect WHAT ... accepted: ACCEPTED" with its line).
template <typename Parse>
auto read_word(options_reading& in, const std::string& path, const char* what, const char* accepted, Parse parse)
    -> decltype(parse(std::string())) {
    const DOMElement* element = in.one(option_section::external, path, false);
    if (element == nullptr) return std::nullopt;
    const long line = in.line_of(element);
    const std::string text = options_reading::text_of(element);
    in.take_findings(element);
    auto value = parse(trimmed(text));
    if (!value)
        in.report(fault_kind::bad_value, option_section::external, path, line,
                  fmt::format("Incorrect {} \"{}\" at line {}; accepted: {}", what, text, line, accepted));
    return value;
}

/// The method of the systematic-error fit (`systematic_errors/method`, under the external assessment).
void read_systematic_errors(options_reading& in) {
    const auto robust = read_word(in, std::string(external_assessment_path) + "/systematic_errors/method",
                                  "systematic-error method", "robust, least_squares",
                                  [](const std::string& word) -> std::optional<bool> {
                                      // robust maps to true and least_squares to false; anything
                                      // else to none, which read_word reports.
                                      if (word == "robust" || word == "least_squares") return word == "robust";
                                      return std::nullopt;
                                  });
    // Left at its default, robust, when absent or refused.
    if (robust) in.options().systematic_robust_ = *robust;
}

/// The alignment of the input onto the reference (`alignment`, under the external assessment): its method
/// and the count of compared epochs it is estimated from.
void read_alignment(options_reading& in) {
    pathscore_options& options = in.options();
    const std::string path = std::string(external_assessment_path) + "/alignment";
    if (const auto method = read_word(in, path + "/method", "alignment method",
                                      "none, origin, position, position_yaw, se3, sim3",
                                      [](const std::string& word) { return alignment_method_of(word); }))
        options.alignment_method_ = *method;
    if (const DOMElement* element = in.one(option_section::external, path + "/epochs", false)) {
        const long line = in.line_of(element);
        const std::string text = options_reading::text_of(element);
        const std::optional<double> value = whole_number(text);
        in.take_findings(element);
        // A whole number from 1 up to below 1e15, so the cast to uint64 is exact: "500" gives 500,
        // while "0" or "2.5" is a fault.
        if (value && *value >= 1.0 && *value == std::floor(*value) && *value < 1e15)
            options.alignment_epochs_ = static_cast<std::uint64_t>(*value);
        else
            in.report(fault_kind::bad_value, option_section::external, path + "/epochs", line,
                      fmt::format("Incorrect alignment epochs \"{}\" at line {}: the count of compared epochs the "
                                  "alignment is estimated from must be a whole number of at least 1",
                                  text, line));
    }
}

/// The preset of the relative errors (`relative_error/preset`, under the external assessment): it gives the
/// lengths, so none may be given beside it, nor durations or a stride.
void read_relative_error_preset(options_reading& in) {
    pathscore_options& options = in.options();
    const std::string path = std::string(external_assessment_path) + "/relative_error";
    const DOMElement* element = in.one(option_section::external, path + "/preset", false);
    if (element == nullptr) return;
    const long line = in.line_of(element);
    const std::string text = options_reading::text_of(element);
    const std::string word = trimmed(text);
    in.take_findings(element);
    // Only "kitti" is accepted, once trimmed.
    if (word != "kitti") {
        in.report(fault_kind::bad_value, option_section::external, path + "/preset", line,
                  fmt::format("Incorrect relative_error preset \"{}\" at line {}; accepted: kitti", text, line));
        return;
    }
    // A stride is refused by its element's presence, whatever its value; this runs after
    // read_rows(external) filled the distances and durations checked beside it.
    const bool stride = in.one(option_section::external, path + "/stride", false) != nullptr;
    if (options.relative_error_.any() || stride) {
        in.report(fault_kind::bad_value, option_section::external, path + "/preset", line,
                  fmt::format("The relative_error preset kitti at line {} gives the lengths (100, 200, ..., 800 m) and "
                              "the starts (every 10th pose): distances, durations and stride cannot be given beside it",
                              line));
        return;
    }
    options.relative_error_.preset = relative_error_preset::kitti;
    // Eight lengths, 100 to 800 m, each with its text "100" to "800" as its key in the summary.
    for (int metres = 100; metres <= 800; metres += 100) {
        options.relative_error_.distances.values.push_back(metres);
        options.relative_error_.distances.texts.push_back(std::to_string(metres));
    }
}

/// How the input epochs are paired with the reference (`pairing/method`, under the external assessment); its
/// max_time_difference is read by the table.
void read_pairing(options_reading& in) {
    if (const auto method = read_word(in, std::string(external_assessment_path) + "/pairing/method", "pairing method",
                                      "interpolate, nearest",
                                      [](const std::string& word) -> std::optional<pairing_method> {
                                          // pairing_method_of gives unknown for a word it does not
                                          // know; that becomes none so read_word reports it.
                                          const pairing_method m = pairing_method_of(word);
                                          if (m == pairing_method::unknown) return std::nullopt;
                                          return m;
                                      }))
        in.options().pairing_method_ = *method;
}

/// The external assessment: on with exactly one tPVA_external-assessment element; then its reference.
void read_external_assessment(options_reading& in) {
    pathscore_options& options = in.options();
    const auto found = in.all(external_assessment_path);
    // No element, or more than one, leaves the assessment off.
    options.external_assessment_ON_ = found.size() == 1;
    if (!options.external_assessment_ON_) return;
    // Faults are counted before the switches are read, so a switch that failed to read is told
    // apart from one that is off.
    const std::size_t faults_before = in.fault_count();
    for (const char* section : {option_section::ext_pos, option_section::ext_vel, option_section::ext_att})
        in.read_rows(section);
    // An assessment whose every switch is off compares nothing: its reference is neither needed nor read. A
    // switch that could not be read is not taken for off.
    if (in.fault_count() == faults_before && !options.ext_position_stat_ON_ && !options.ext_position_plotting_ON_ && !options.ext_velocity_stat_ON_ &&
        !options.ext_velocity_plotting_ON_ && !options.ext_attitude_stat_ON_ && !options.ext_attitude_plotting_ON_) {
        // Turned off with a WARN item; the reference, its options and its files below are then not
        // read.
        options.external_assessment_ON_ = false;
        in.report(fault_kind::bad_value, "", external_assessment_path, in.line_of(found.front()),
                  "The reference solution is ignored: every stat_ON and plotting_ON of tPVA_external-assessment is "
                  "NO, so the trajectory is assessed on its own",
                  "WARN");
        return;
    }

    const std::string device_path = std::string(external_assessment_path) + "/reference_solution/device";
    const device_read reference =
        read_trajectory_device(in, option_section::external, device_path, "reference", "Incorrect reference solution input file");
    const long line = reference.element != nullptr ? in.line_of(reference.element) : 0;
    // Type and CS are stored without a guard; only the file goes through set_guarded, and its
    // readability is checked only when that setter accepted it.
    if (reference.type) options.set_ref_sol_type(*reference.type);
    if (reference.frame) options.set_ref_sol_CRF(*reference.frame);
    options.ref_sol_axes_ = reference.axes;
    if (reference.file) {
        if (set_guarded(in, option_section::external, device_path, line, [&] { options.set_ref_sol_file(*reference.file); }) &&
            !is_readable_file(*reference.file))
            in.report(fault_kind::bad_value, option_section::external, device_path, line,
                      with_context("Incorrect reference solution input file", unreadable_context(*reference.file)));
    }
    const std::string reference_path = std::string(external_assessment_path) + "/reference_solution";
    read_boresight(in, option_section::external, reference_path, options.ref_sol_boresight_);
    read_lever_arm(in, option_section::external, reference_path, options.ref_sol_lever_arm_);
    if (auto times = in.path_text(option_section::external, reference_path + "/times_file", false))
        options.ref_sol_times_file_ = *times;
    read_accepted_quality(in, option_section::external, reference_path, options.ref_sol_rtklib_accept_quality_,
                          options.ref_sol_rtklib_accept_quality_text_);
    // The table rows come before the preset, which checks the distances, durations and stride they
    // may have set.
    in.read_rows(option_section::external);
    read_relative_error_preset(in);
    read_alignment(in);
    read_systematic_errors(in);
    read_pairing(in);
    // Only a general reference type reads, and requires, a metadata file.
    if (is_general(options.get_reference_device())) {
        if (auto metadata = in.path_text(option_section::external, std::string(external_assessment_path) + "/reference_solution_metadata/device", true))
            options.set_ref_sol_metadata_file(*metadata);
    }
}

/// Every file element of the options, read by the run or not, into named_files_ (its text as written).
void record_named_files(options_reading& in) {
    const std::string external = external_assessment_path;
    // Recorded whatever the switches, so a file no analysis reads is still known; each element
    // found adds one entry, empty texts aside.
    const std::pair<std::string, const char*> files[] = {
        {"pathscore_IO/input/trajectory/device", "input trajectory"},
        {"pathscore_IO/input/trajectory/times_file", "times file of the input trajectory"},
        {"pathscore_IO/input/trajectory_metadata/device", "metadata file of the input trajectory"},
        {"pathscore_IO/input/residuals/device", "residuals file"},
        {"pathscore_IO/input/redundancies/device", "redundancies file"},
        {external + "/reference_solution/device", "reference trajectory"},
        {external + "/reference_solution/times_file", "times file of the reference"},
        {external + "/reference_solution_metadata/device", "metadata file of the reference"},
        {external + "/segments_file", "segments file"}};
    for (const auto& [path, role] : files)
        for (const DOMElement* element : in.all(path))
            if (const std::string text = options_reading::text_of(element); !text.empty())
                in.options().named_files_.emplace_back(text, role);
}

// ---------------------------------------------------------------------------------------------------
// Checks

/// Checks that a trajectory type and its metadata file fit together.
void check_metadata(input_device device, const std::string& type, const std::string& metadata_file,
                    const char* missing_message, const char* unused_message, const char* prefix, err_report& err) {
    try {
        // A general type needs a readable metadata file; the other known types take none, and a
        // given one only warns.
        if (is_general(device)) {
            if (metadata_file.empty() || !is_readable_file(metadata_file))
                throw e_any(with_context(missing_message, metadata_file.empty() ? std::string("\"\"")
                                                                                 : unreadable_context(metadata_file)));
        } else if (device == input_device::LUMOto_text_file || device == input_device::rtklib_pos_file ||
                   device == input_device::tum_file || device == input_device::euroc_csv ||
                   device == input_device::kitti_poses) {
            if (!metadata_file.empty()) add_item_with_status(err, unused_message, "WARN");
        } else {
            // Any other device, such as an unknown one, becomes an error item naming the type
            // text.
            throw e_any(with_context("The given trajectory type is not valid", fmt::format("\"{}\"", type)));
        }
    } catch (e_any& e) {
        // Every failure gets the caller's prefix and becomes one error item.
        e.set_description(prefix + e._description());
        err.add_err_item(err_item(e));
    }
}

/// An aligned run pairs the compared positions: the position comparison is switched on. (Both files are read
/// twice; every input is a regular file, which is checked where it is read.)
void check_alignment(pathscore_options& options, err_report& err) {
    const char* method = name_of(options.alignment_method_);
    // The alignment is estimated from compared positions, so the position statistics are switched
    // on with a warning.
    if (!options.ext_position_stat_ON_) {
        add_item_with_status(err,
                             fmt::format("Alignment \"{}\" requested, but the position comparison is not: it is "
                                         "estimated from the compared positions. Setting "
                                         "tPVA_external-assessment/position/stat_ON to YES.",
                                         method),
                             "WARN");
        options.ext_position_stat_ON_ = true;
    }
}

bool is_error_status(const err_report& err) {
    const std::string status = err.get_status();
    // WARN items alone never stop the reading or the checks.
    return status == "ERROR" || status == "FATAL";
}

}  // namespace
// ---------------------------------------------------------------------------------------------------

void pathscore_options_reader::set_file_name(const std::string& name) {
    file_name_ = name;
    // The stated text is what the check reports when the name is empty.
    PS_ENSURE_STATED(!file_name_->empty(), "strcmp(file_name_, \"\")");
}

std::string pathscore_options_reader::get_file_name() const {
    // read calls this first, so reading without a file name set fails this precondition.
    PS_REQUIRE(is_file_name_set());
    return *file_name_;
}

void pathscore_options_reader::read(pathscore_options* options_in, log_report* log_in, err_report* err_in) {
    const std::string file_name = get_file_name();
    PS_REQUIRE(options_in != nullptr);
    PS_REQUIRE(log_in != nullptr);
    PS_REQUIRE(err_in != nullptr);
    pathscore_options& options = *options_in;
    log_report& log = *log_in;
    err_report& err = *err_in;
    // Faults are cleared per call, so faults_ holds only those of the latest read.
    faults_.clear();

    log_debug(log, "Opening Options File ...");
    // Checked without opening, so the parser is the only one to read the file; a failure is a
    // FATAL fault, an error item and a thrown e_I_file_bad_name.
    if (!may_be_read(file_name)) {
        e_I_file_bad_name e("Options file name not valid: " + file_name + " (" +
                            path_diagnosis::why_unreadable(file_name) + ")");
        err.add_err_item(err_item(e));
        faults_.push_back({fault_kind::unreadable, "", 0, "FATAL", e._description(), ""});
        throw e;
    }

    {
        options_file_parser parser(file_name);
        // Without a schema file the parse has no schema, and no findings are sorted below.
        if (schema_file_) parser.set_schema(*schema_file_);
        try {
            // A parser whose XML platform failed to start cannot parse; report it like a parse failure.
            if (!parser.is_parser_valid()) throw e_algorithm_error_detected();
            parser.parse();
        } catch (e_algorithm_error_detected& e) {
            std::string description = e._description();
            // Parse errors are numbered from 1; each is appended on its own indented line.
            const std::unique_ptr<parse_errors> errors = parser.get_parse_errors();
            for (int i = 1; i <= errors->get_number_of_errors(); ++i)
                description += "\n\t\t" + errors->get_error(i)->_description();
            e.set_description("Unable to parse the XML options file\n\t\t:" + description);
            faults_.push_back({fault_kind::unreadable, "", 0, "FATAL", e._description(), ""});
            // The caught exception is rethrown with its new description.
            throw;
        }

        const std::string root = parser.get_root_label_name();
        // A wrong root skips every section reader: one ERROR item names the cause.
        if (root != options_reading::root_label) {
            // Every section would fail on its own; one item that names the cause says more.
            const std::string text = fmt::format("The options file {} has the root element \"{}\"; \"{}\" is expected",
                                                 file_name, root, options_reading::root_label);
            add_item(err, text, code_keyword_bad, "pathscore_options_reader.read", "ERROR");
            faults_.push_back({fault_kind::wrong_root, root, 1, "ERROR", text, ""});
        } else {
            const options_schema_checker::sorted_findings findings =
                schema_file_ ? options_schema_checker::sort(parser, *schema_file_) : options_schema_checker::sorted_findings{};
            // in holds the parser, options, error report, faults and findings for every section
            // reader below, and lives only until the block ends.
            options_reading in(parser, file_name, options, err, faults_, findings);
            in.report_unknown_elements();
            log_debug(log, "Reading the lineage ...");
            read_lineage(in);
            log_debug(log, "Checking if residuals and redundancies analysis is performed ...");
            // The analysis switches are read before read_input_output, which reads the residuals
            // and redundancies files only when they are on.
            in.read_rows(option_section::analysis_files);
            log_debug(log, "Reading input and output files paths ...");
            read_input_output(in);
            log_debug(log, "Setting log and error monitors ...");
            read_log_monitor(in);
            read_err_monitor(in, err);
            log_debug(log, "Reading PS control options ...");
            read_time_interval(in);
            log_debug(log, "Reading integrity control options ...");
            read_integrity(in);
            for (const char* section : {option_section::requirements, option_section::time, option_section::pos, option_section::vel, option_section::att,
                                        option_section::extended, option_section::self})
                in.read_rows(section);
            // read_external_assessment comes before check_local_origin, which needs the reference
            // frame; the named files and the leftover findings come last.
            read_external_assessment(in);
            check_local_origin(in);
            record_named_files(in);
            in.report_remaining_findings();
        }
    }  // the parser is released here

    // Errors from every section are judged together, after the parser is released.
    if (is_error_status(err)) {
        log.add_log_item(1, log_item("pathscore_driver", "FATAL",
                                     "[FATAL] Critical error while reading the options, see the error report output",
                                     1));
        throw_located("Error while reading the options", "read", __LINE__);
    }
}

// const on the reader only; the options passed in are corrected in place.
void pathscore_options_reader::check_options(pathscore_options* options_in, err_report* err_in) const {
    PS_REQUIRE(options_in != nullptr);
    PS_REQUIRE(err_in != nullptr);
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
        add_item_with_status(err,
                             fmt::format("First epoch to be analysed is before the last one. Check the options file "
                                         "(epoch_first {} s is not before epoch_last {} s)",
                                         options.epoch_first_, options.epoch_last_),
                             "WARN");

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
    // Without a local origin, the input manager takes the first epoch's position.
    if (options.alarm_limit_provided_ && options.get_output_frame() != frame_code::NED_NED_HPR) {
        add_item_with_status(err,
                             "Alarm Limit provided, but the output CS for position is not North, East, Down. "
                             "Changing the output CS to NED_NED_HPR.",
                             "WARN");
        options.set_output_CRF(code_of(frame_code::NED_NED_HPR));
    }
    // The alignment is estimated and applied in North, East, Down axes of the local origin.
    if (options.external_assessment_ON_ && options.alignment_method_ != alignment_method::none &&
        options.get_output_frame() != frame_code::NED_NED_HPR) {
        add_item_with_status(err,
                             fmt::format("Alignment \"{}\" requested, but the output CS for position is not North, "
                                         "East, Down: the alignment is made on the North, East, Down axes of the "
                                         "local origin (local_xyz_origin or local_llh_origin; without them, the "
                                         "first reference epoch's position). Changing the output CS to NED_NED_HPR.",
                                         name_of(options.alignment_method_)),
                             "WARN");
        options.set_output_CRF(code_of(frame_code::NED_NED_HPR));
    }
    if (options.external_assessment_ON_ && options.alignment_method_ != alignment_method::none)
        check_alignment(options, err);
    // Fires only when the output is still LPH_ENU_HPR after the changes above.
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
