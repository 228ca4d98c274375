/*
 * Reads a parsed options file into pathscore_options. Paths under the root are resolved to
 * elements by all and one. read_rows converts each option_table row's text and stores it through
 * the row's member pointer. Every fault passes through report, report_item or missing, each of
 * which adds an err_report item and appends an options_fault. The constructor groups the schema's
 * findings by element. take_findings hands out an element's findings as that element is reported,
 * so report_remaining_findings, called after reading, reports only the findings no read claimed.
 */
#include "options/options_reading.h"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "e_any.h"
#include "markup_text.h"
#include "monitoring/err_item.h"
#include "monitoring/err_report.h"
#include "options/dom_node_utilities.h"
#include "options/options_table.h"
#include "options/pathscore_options.h"

using xercesc::DOMElement;

namespace {

// Error code of the WARN items made for unknown elements.
constexpr const char* code_keyword_bad = "e_I_keyword_bad";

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
            // Other control bytes are shown in two-digit hex, for example 0x1B as "control
            // character 0x1B".
            return fmt::format("control character 0x{:02X}", c);
    }
}

}  // namespace

std::string with_context(const std::string& message, const std::string& context) {
    return fmt::format("{} ({})", message, context);
}

void add_item(err_report& err, const std::string& description, const char* err_code, const char* origin,
              const char* status) {
    err.add(status, origin, description, err_code);
}

void refuse_control_characters(const std::string& text, const char* element,
                               const char* message) {
    // npos means the text holds no control character, and nothing is thrown.
    const std::size_t first = first_control_character(text);
    if (first == std::string_view::npos) return;
    // Tests a single byte by wrapping it in a one-character view.
    const auto is_control = [](char c) { return has_control_character(std::string_view(&c, 1)); };
    const auto found = text.begin() + static_cast<std::ptrdiff_t>(first);
    // UTF-8 continuation bytes do not start a character.
    const auto position = 1 + std::count_if(text.begin(), found,
                                            [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    std::string shown;
    // Every control byte in the text, not only the first, is shown escaped, so "a\tb" shows as
    // "a\x09b".
    for (char c : text) {
        if (is_control(c))
            shown += fmt::format("\\x{:02X}", static_cast<unsigned char>(c));
        else
            shown += c;
    }
    // For example: message (name: tab (0x09) at character 2 of "a\x09b").
    throw e_any(with_context(
        message, fmt::format("{}: {} at character {} of \"{}\"", element,
                             control_character_name(static_cast<unsigned char>(*found)), position, shown)));
}

options_reading::options_reading(const options_file_parser& parser, const std::string& file_name, pathscore_options& options,
                err_report& err, std::vector<options_fault>& faults,
                const options_schema_checker::sorted_findings& findings)
    : parser_(parser), file_name_(file_name), options_(options), err_(err), faults_(faults) {
    root_ = parser.get_root_element();
    // Findings are grouped by element so that take_findings can hand each element's findings out
    // once. Findings with no element sit under a null key and are reported only by
    // report_remaining_findings.
    for (const options_file_parser::schema_finding& f : findings.values) findings_[f.element].push_back(f);
    unknown_ = findings.unknown;
}

std::vector<const DOMElement*> options_reading::all(const std::string& path) const {
    const DOMElement* parent = root_;
    std::string_view rest = path;
    // Each name before the last slash moves to its first matching child. For "a/b/c", this is the
    // first <a> under the root, then the first <b> in it, then every <c> in that <b>. A missing
    // step gives an empty list.
    for (std::size_t slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
        parent = dom_node_utilities::get_first_child_element(parent, std::string(rest.substr(0, slash)));
        if (parent == nullptr) return {};
        rest.remove_prefix(slash + 1);
    }
    std::vector<const DOMElement*> found;
    for (const DOMElement* e = dom_node_utilities::get_first_child_element(parent, std::string(rest)); e != nullptr;
         e = dom_node_utilities::get_next_sibling_element(e, std::string(rest)))
        found.push_back(e);
    return found;
}

const DOMElement* options_reading::one(const char* prefix, const std::string& path, bool required) {
    const std::vector<const DOMElement*> found = all(path);
    if (found.empty()) {
        // An absent element that is not required gives null and no fault.
        if (required) missing(prefix, path);
        return nullptr;
    }
    if (found.size() > 1) {
        // Every copy's findings are taken here so that report_remaining_findings does not repeat
        // them. The fault carries the second copy's line.
        for (const DOMElement* e : found) take_findings(e);
        report(fault_kind::twice, prefix, path, parser_.get_line(found[1]),
               fmt::format("{} is given {} times (lines {} and {}); give it once", path, found.size(),
                           parser_.get_line(found[0]), parser_.get_line(found[1])));
        return nullptr;
    }
    return found.front();
}

std::string options_reading::text_of(const DOMElement* element) {
    return dom_node_utilities::get_node_text(element).value_or(std::string());
}
std::optional<std::string> options_reading::attribute(const DOMElement* element, const char* name) {
    return dom_node_utilities::get_attribute_value(element, name);
}
std::string options_reading::path_of(const DOMElement* element) const {
    const std::string path = options_file_parser::path_of(element);
    const std::string root = std::string(root_label) + "/";
    // The root's name and slash are cut only as a prefix, so "op_file_pathscore/stat/x" becomes
    // "stat/x".
    return path.rfind(root, 0) == 0 ? path.substr(root.size()) : path;
}
std::string options_reading::name_of(const std::string& path) {
    // Cuts at the last slash or at sign: "a/b@CS" gives "CS", and a path with neither is returned
    // whole.
    const std::size_t at = path.find_last_of("/@");
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::vector<std::string> options_reading::take_findings(const DOMElement* element) {
    std::vector<std::string> messages;
    const auto found = findings_.find(element);
    if (found == findings_.end()) return messages;
    for (const options_file_parser::schema_finding& f : found->second) messages.push_back(f.message);
    // Erasing the entry makes a second call for the same element return nothing.
    findings_.erase(found);
    return messages;
}

std::string options_reading::context(const DOMElement* element, const std::string& shown_path, const std::string& value) {
    std::string text = fmt::format("{} at line {}: \"{}\"", shown_path, line_of(element), value);
    // The element's findings are consumed here, so the fault's context is the only place they
    // appear.
    for (const std::string& finding : take_findings(element)) text += "; " + finding;
    return text;
}

void options_reading::report(fault_kind kind, const char* prefix, const std::string& element, long line, const std::string& message,
            const char* status, const std::string& did_you_mean) {
    // The prefix leads the message both in the item and in the fault.
    e_any failure(prefix + message);
    err_item item(failure);
    if (status != nullptr) item.set_status(status);
    err_.add_err_item(item);
    // The fault's status is the item's status after any override, or empty when the item has none.
    faults_.push_back({kind, element, line, item.get_status().value_or(""), prefix + message, did_you_mean});
}

void options_reading::report_item(fault_kind kind, const std::string& element, long line, const std::string& description,
                 const char* err_code, const char* origin, const char* status) {
    add_item(err_, description, err_code, origin, status);
    // Unlike report, this adds no prefix, and the item is built by add_item rather than from an
    // exception.
    faults_.push_back({kind, element, line, status, description, ""});
}

void options_reading::missing(const char* prefix, const std::string& path) {
    std::string message = fmt::format("Label not found: {}/{}", root_label, path);
    std::string hint;
    for (const options_schema_checker::unknown_element& u : unknown_) {
        if (u.suggestion.empty()) continue;
        const std::string expected = u.parent + "/" + u.suggestion;
        const std::string full = std::string(root_label) + "/" + path;
        // A suggestion applies when the missing path, taken with the root, equals the unknown
        // element's parent/suggestion or lies below it. For example, a missing "stat/plotting_ON"
        // matches an unknown <plotting_on> under op_file_pathscore/stat that suggests plotting_ON.
        // Only the first match is used.
        if (full == expected || full.rfind(expected + "/", 0) == 0) {
            hint = unknown_text(u);
            message += fmt::format(" (line {} has <{}>: did you mean <{}>?)", u.line, u.name, u.suggestion);
            break;
        }
    }
    // A missing element has no line, so the fault's line is 0. The unknown element's text goes in
    // as did_you_mean.
    report(fault_kind::missing, prefix, path, 0, message, nullptr, hint);
}

std::string options_reading::unknown_text(const options_schema_checker::unknown_element& u) const {
    std::string text = fmt::format("Unknown element <{}> at line {} of {} is ignored", u.name, u.line, file_name_);
    if (!u.suggestion.empty()) text += fmt::format("; did you mean <{}>?", u.suggestion);
    return text;
}

void options_reading::report_unknown_elements() {
    for (const options_schema_checker::unknown_element& u : unknown_) {
        // Each unknown element gives one WARN item and one unknown_element fault.
        add_item(err_, unknown_text(u), code_keyword_bad, "pathscore_options_reader.read", "WARN");
        std::string path = u.parent + "/" + u.name;
        // The root prefix is dropped so that the fault's path reads like the table's paths.
        if (path.rfind(std::string(root_label) + "/", 0) == 0) path.erase(0, std::string(root_label).size() + 1);
        faults_.push_back({fault_kind::unknown_element, path, u.line, "WARN", unknown_text(u), u.suggestion});
    }
}

void options_reading::report_remaining_findings() {
    std::vector<options_file_parser::schema_finding> left;
    for (const auto& [element, found] : findings_) left.insert(left.end(), found.begin(), found.end());
    // Leftover findings are sorted by line so that their items follow the file's order.
    std::sort(left.begin(), left.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
    for (const options_file_parser::schema_finding& f : left) {
        // A finding with no element is shown at the root's name.
        const std::string path = f.element != nullptr ? path_of(f.element) : std::string(root_label);
        report(fault_kind::bad_value, option_section::none, path, f.line,
               fmt::format("Incorrect value in the options file ({} at line {}: {})", path, f.line, f.message));
    }
    // Clearing the findings makes a second call report nothing.
    findings_.clear();
}

void options_reading::read_rows(const char* section) {
    for (const option_row& row : option_table()) {
        if (std::string_view(row.section) != section) continue;  // by text: a literal may have several copies
        // Rows are not required here, so an absent element leaves the option's default in place.
        const DOMElement* element = one(section, row.path, false);
        if (element == nullptr) continue;
        const std::string text = text_of(element);
        const std::optional<double> value = value_of(row.kind, text);
        const std::string name = name_of(row.path);
        // A value that converts is still refused when the schema has a finding about its element.
        // The message is the row's own or the kind's default. For list kinds, the reason
        // positive_list gives is added.
        if (!value || findings_.count(element) > 0) {
            std::string message = row.message != nullptr ? row.message : kind_message(row.kind, name);
            if (row.kind == value_kind::positive_list || row.kind == value_kind::path_length_list) {
                const std::variant<length_list, std::string> list = positive_list(text, row.kind);
                if (const auto* why = std::get_if<std::string>(&list)) message += ": " + *why;
            }
            report(fault_kind::bad_value, section, row.path, line_of(element),
                   with_context(message, context(element, row.path, text)));
            continue;
        }
        // Path texts also have their control characters refused. On refusal, checked_text has
        // already reported the fault, and nothing is stored.
        if (row.kind == value_kind::path && !checked_text(section, element, row.path, text, row.message)) continue;
        // The row's field is a variant of member pointers, and the pointer's type picks where the
        // value goes. Bools take "nonzero". Doubles, optional doubles and accuracy requirements
        // take the number. relative_error lists are parsed again from the text. Strings take the
        // text with blanks stripped.
        std::visit(
            [&](auto field) {
                using field_type = decltype(field);
                if constexpr (std::is_same_v<field_type, bool pathscore_options::*>)
                    options_.*field = *value != 0.0;
                else if constexpr (std::is_same_v<field_type, double pathscore_options::*> ||
                                   std::is_same_v<field_type, std::optional<double> pathscore_options::*>)
                    options_.*field = *value;
                else if constexpr (std::is_same_v<field_type, std::optional<double> accuracy_requirements::*>)
                    options_.requirements_.*field = *value;
                else if constexpr (std::is_same_v<field_type, length_list relative_error_options::*>)
                    options_.relative_error_.*field = std::get<length_list>(positive_list(text, row.kind));
                else if constexpr (std::is_same_v<field_type, std::string pathscore_options::*>)
                    options_.*field = dom_node_utilities::strip_blanks(text);
            },
            row.field);
    }
}

std::optional<std::string> options_reading::path_text(const char* prefix, const std::string& path, bool required,
                                     const char* message) {
    const DOMElement* element = one(prefix, path, required);
    if (element == nullptr) return std::nullopt;
    // The element's line, found by one, is what a control-character fault reports.
    return checked_text(prefix, element, path, text_of(element), message);
}

std::optional<std::string> options_reading::checked_text(const char* prefix, const DOMElement* element, const std::string& path,
                                        const std::string& text, const char* message) {
    try {
        refuse_control_characters(text, path.c_str(), message);
    } catch (const e_any& e) {
        // The exception becomes a bad_value fault and no text, so callers only test the optional.
        report(fault_kind::bad_value, prefix, path, line_of(element), e._description());
        return std::nullopt;
    }
    return text;
}
