#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <xercesc/dom/DOMElement.hpp>

#include "options/options_file_parser.h"
#include "options/options_schema_checker.h"
#include "options/pathscore_options_reader.h"

class err_report;
class pathscore_options;

/// One reading of a parsed options file: finds its elements by path, hands out what the schema found
/// about each, reads the table's rows, and reports every fault both as an item of the error report and as
/// an options_fault naming its kind, element and line.
class options_reading {
public:
    using DOMElement = xercesc::DOMElement;
    using fault_kind = options_fault::kind;

    /// The name of the options file's root element.
    static constexpr const char* root_label = "op_file_pathscore";
    static constexpr const char* control_character_message = "Control character in a text of the options file";

    /// A reading of the parsed file named file_name into options, reporting to err and faults, with the
    /// schema's findings of its parse.
    options_reading(const options_file_parser& parser, const std::string& file_name, pathscore_options& options,
                    err_report& err, std::vector<options_fault>& faults,
                    const options_schema_checker::sorted_findings& findings);

    pathscore_options& options() { return options_; }

    // Finding elements. Paths are under the root element, names separated by "/".

    /// Every element of the last name of path in the first element of each name before it.
    std::vector<const DOMElement*> all(const std::string& path) const;
    bool present(const std::string& path) const { return !all(path).empty(); }
    /// The element at path that holds one value: null when it is absent (a fault "missing" when required)
    /// or given more than once (a fault "twice").
    const DOMElement* one(const char* prefix, const std::string& path, bool required);
    /// The element's text without blanks and tabs around it.
    static std::string text_of(const DOMElement* element);
    static std::optional<std::string> attribute(const DOMElement* element, const char* name);
    long line_of(const DOMElement* element) const { return parser_.get_line(element); }
    /// The path of element under the root.
    std::string path_of(const DOMElement* element) const;
    /// The last name of a path ("plotting_ON"; "CS" for ".../device@CS").
    static std::string name_of(const std::string& path);

    // The schema's findings and the faults.

    /// Faults reported so far.
    std::size_t fault_count() const { return faults_.size(); }

    /// What the schema found about element, each finding handed out once.
    std::vector<std::string> take_findings(const DOMElement* element);
    /// A fault of a section: one item with the section's prefix, made as from an exception (status FATAL
    /// unless given).
    void report(fault_kind kind, const char* prefix, const std::string& element, long line, const std::string& message,
                const char* status = nullptr, const std::string& did_you_mean = "");
    /// A fault whose item is built field by field (the monitors' and the lineage's).
    void report_item(fault_kind kind, const std::string& element, long line, const std::string& description,
                     const char* err_code, const char* origin, const char* status = "ERROR");
    /// A required element that is absent; when an unknown element stands where it was expected and is
    /// nearest to it, the item says so and the fault points at it.
    void missing(const char* prefix, const std::string& path);
    /// One "WARN" item for each element the program does not know: it is ignored, and a misspelt element
    /// would otherwise leave its default in place without a word.
    void report_unknown_elements();
    /// What the schema found that no reading of an element reported: one item each.
    void report_remaining_findings();

    // Reading.

    /// Reads the table's rows of one section into the options.
    void read_rows(const char* section);
    /// The text of a single element at path, with its control characters refused; none when absent or faulty.
    std::optional<std::string> path_text(const char* prefix, const std::string& path, bool required,
                                         const char* message = control_character_message);
    /// text refused (a fault with message) when it holds a control character.
    std::optional<std::string> checked_text(const char* prefix, const DOMElement* element, const std::string& path,
                                            const std::string& text, const char* message = control_character_message);

private:
    std::string unknown_text(const options_schema_checker::unknown_element& u) const;
    /// Where a value stands and what it is: the element, its line, the value and the schema's findings.
    std::string context(const DOMElement* element, const std::string& shown_path, const std::string& value);

    const options_file_parser& parser_;
    std::string file_name_;
    pathscore_options& options_;
    err_report& err_;
    std::vector<options_fault>& faults_;
    const DOMElement* root_ = nullptr;
    std::map<const DOMElement*, std::vector<options_file_parser::schema_finding>> findings_;
    std::vector<options_schema_checker::unknown_element> unknown_;
};

/// A fixed message followed by the offending value, so that the item says what was wrong.
std::string with_context(const std::string& message, const std::string& context);
/// Adds an item built field by field.
void add_item(err_report& err, const std::string& description, const char* err_code, const char* origin,
              const char* status);
/// Refuses a text that holds a control character (any byte below 0x20, tab and line break included, and
/// DEL): names, paths and the run identifier end up in file names, in gnuplot scripts and in the lines of
/// reports, where such a character would end a line or a command early. Throws e_any with message,
/// followed by the element, the character, its position (in characters, from 1) and the text with every
/// control character shown as \xNN.
void refuse_control_characters(const std::string& text, const char* element,
                               const char* message = options_reading::control_character_message);
