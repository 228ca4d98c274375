#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMLSParser.hpp>

#include "options/dom_node_utilities.h"
#include "options/options_file_parser_error_handler.h"
#include "options/parse_errors.h"

/// Reads one XML options file into a DOM tree and walks it by labels. A label is an element; a label
/// path names elements from an ancestor down, separated by "/" or "\" (runs of separators count as
/// one). The parser keeps a current label and a stack of the labels visited, so that a reader can step
/// down into a sub-element, read it and step back with backtrack().
///
/// Use: construct, parse() once, then navigate and read. A label or attribute that does not exist
/// throws e_algorithm_object_not_found and leaves the walk unchanged; a text that is not a number
/// throws e_I_parse_error. Everything that goes wrong while the file is parsed is collected in
/// get_parse_errors().
///
/// The file is read once into memory (at most max_file_bytes) and parsed from there: nothing reads it a
/// second time. A document type declaration is refused, so no DTD, external entity or entity expansion is
/// ever met; a nesting deeper than max_depth or more than max_elements elements stop the parse. With a
/// schema (set_schema), the same parse validates the document against it: what the schema finds (an
/// undeclared element, a value of the wrong type, outside its range or its list) does not fail the parse
/// but is kept, with its line and the element it concerns, in get_schema_findings().
class options_file_parser {
public:
    /// Bounds far beyond any real options file (a few hundred elements, seven levels, some kilobytes).
    static constexpr std::size_t max_file_bytes = std::size_t{4} << 20;
    static constexpr int max_depth = 256;
    static constexpr long max_elements = 20000;

    /// One problem the schema found: its message, the line of the file and the element it concerns (an
    /// element's start tag for its attributes and for an undeclared element, its end for its content).
    struct schema_finding {
        std::string message;
        long line = 0;
        const xercesc::DOMElement* element = nullptr;
    };

    /// Sets up the XML platform and a DOM load-save parser for file_name. Never throws for a platform
    /// failure: the failure is recorded in the parse errors and the parser is marked invalid.
    explicit options_file_parser(const std::string& file_name);
    /// Releases the DOM parser (and with it the document), then the XML platform.
    ~options_file_parser();
    options_file_parser(const options_file_parser&) = delete;
    options_file_parser& operator=(const options_file_parser&) = delete;

    /// Validates the document against the XML Schema at schema_path in the parse (before parse()). A
    /// schema that cannot be loaded fails the parse.
    void set_schema(const std::string& schema_path) { schema_path_ = schema_path; }

    /// Parses the file once. Throws e_algorithm_error_detected when parsing fails; the messages are
    /// then in get_parse_errors(). Without a schema, a warning or an error of the XML library fails the
    /// parse as a fatal error does; with one, only what is not the schema's finding does. A file with a
    /// document type declaration (<!DOCTYPE ...>), larger than max_file_bytes, nested deeper than
    /// max_depth or holding more than max_elements elements is refused.
    void parse();

    /// What the schema found, in the order met (empty without a schema).
    const std::vector<schema_finding>& get_schema_findings() const { return findings_; }
    /// The line of the file where element starts (0 for an element the parse did not build).
    long get_line(const xercesc::DOMElement* element) const;
    /// The line of the current label.
    long get_current_line() const { return get_line(current_label_); }
    /// The path of element from the root, names separated by "/" ("op_file_pathscore/pathscore_IO/output").
    static std::string path_of(const xercesc::DOMElement* element);
    /// How many times the file was read from its storage (1 after a parse, whatever the schema did).
    int get_file_reads() const { return file_reads_; }

    /// Makes the label at label_path (starting with the root element's name) current; label_index
    /// (from 1) selects the n-th element of the last name among its siblings. The stack then holds
    /// only that label.
    void set_current_label(const std::string& label_path, int label_index = 1);
    /// Steps from the current label down to the label at the relative label_path; pushes one level on
    /// the stack however many names the path holds.
    void set_current_sublabel(const std::string& label_path, int label_index = 1);
    /// Returns to the label that was current before the last navigation.
    void backtrack();

    /// The text of the current label (its first child node's value) without leading and trailing blanks
    /// and tabs; empty for an empty element or an element whose first child is an element.
    std::string get_label_value() const;
    /// The text of the current label read as a decimal number (leading white space skipped, the longest
    /// numeric prefix used); throws e_I_parse_error when no number can be read.
    double get_label_value_as_double() const;
    /// The text of the current label's attribute attr_name, not stripped; throws
    /// e_algorithm_object_not_found when there is no such attribute.
    std::string get_attribute(const std::string& attr_name) const;
    /// The attribute read as a base-10 whole number (leading white space and a sign accepted, the
    /// longest run of digits used); throws e_I_parse_error when no number can be read.
    long get_attribute_as_long(const std::string& attr_name) const;
    /// As get_attribute_as_long, for a number that must fit an int.
    int get_attribute_as_int(const std::string& attr_name) const;
    /// How many child elements of the current label are named sublabel (0 when it has none).
    int get_number_of_sublabels(const std::string& sublabel) const;
    /// Replaces the content of the current label by the text (UTF-8), kept as one text node.
    void set_label_value(const std::string& text);
    /// Sets the current label's attribute attr_name to value (UTF-8), adding it when absent.
    void set_attribute(const std::string& attr_name, const std::string& value);
    /// Writes the document, with the changes made to it, to path as UTF-8 XML. Throws e_IO naming the path
    /// when it cannot be written.
    void write_file(const std::string& path) const;
    /// The name of the current label.
    std::string get_current_label_name() const;
    /// The document's root element; null before a successful parse.
    const xercesc::DOMElement* get_root_element() const {
        return parsing_done_ && document_ != nullptr ? document_->getDocumentElement() : nullptr;
    }
    /// The name of the document's root element; empty before a successful parse.
    std::string get_root_label_name() const;

    /// A copy of the problems collected so far, owned by the caller.
    std::unique_ptr<parse_errors> get_parse_errors() const;

    bool is_parser_valid() const { return parser_valid_; }
    bool is_parsing_done() const { return parsing_done_; }
    bool is_current_label_set() const { return current_label_ != nullptr; }
    bool is_backtracking_possible() const { return depth_ > 1; }
    /// Number of levels on the label stack (0 before the first navigation).
    int get_depth() const { return depth_; }

    /// The longest prefix of text (after leading white space) that forms a decimal number: optional
    /// sign, digits, optional point and fraction, optional exponent. None when there is no such prefix
    /// or the number is outside the range of double.
    static std::optional<double> leading_double(std::string_view text);
    /// The longest prefix of text (after leading white space) that forms a base-10 whole number with an
    /// optional sign. None when there is none or it is outside the range of long.
    static std::optional<long> leading_long(std::string_view text);

private:
    /// Holds one reference on the process-wide XML platform; several parsers share it.
    class xml_platform_reference {
    public:
        xml_platform_reference() = default;
        ~xml_platform_reference();
        xml_platform_reference(const xml_platform_reference&) = delete;
        xml_platform_reference& operator=(const xml_platform_reference&) = delete;
        /// Initialises the platform when this is the first reference; on failure gives the library's message.
        std::optional<std::string> acquire();

    private:
        bool held_ = false;
    };

    class tracking_parser;

    /// Reads the whole file into memory (at most max_file_bytes); none, with a message, when it cannot.
    std::optional<std::string> read_file(std::string& why_not);

    xercesc::DOMElement* find_label(xercesc::DOMElement* start, const std::string& label_path, int label_index) const;
    void push_label(xercesc::DOMElement* label);

    // Declared first so that it is released last, after the DOM parser.
    xml_platform_reference platform_;
    xercesc::DOMElement* current_label_ = nullptr;
    int depth_ = 0;
    std::vector<xercesc::DOMElement*> label_stack_;
    xercesc::DOMDocument* document_ = nullptr;
    parse_errors parse_errors_;
    std::unique_ptr<options_file_parser_error_handler> error_handler_;
    bool problem_ = false;
    std::string last_message_;
    std::unique_ptr<tracking_parser> dom_parser_;  // complete where the destructor is defined
    bool parsing_done_ = false;
    bool parser_valid_ = true;
    std::string file_name_;
    std::optional<std::string> schema_path_;
    std::vector<schema_finding> findings_;
    std::unordered_map<const xercesc::DOMElement*, long> lines_;
    int file_reads_ = 0;
};
