#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
class options_file_parser {
public:
    /// Sets up the XML platform and a DOM load-save parser for file_name. Never throws for a platform
    /// failure: the failure is recorded in the parse errors and the parser is marked invalid.
    explicit options_file_parser(const std::string& file_name);
    /// Releases the DOM parser (and with it the document), then the XML platform.
    ~options_file_parser();
    options_file_parser(const options_file_parser&) = delete;
    options_file_parser& operator=(const options_file_parser&) = delete;

    /// Parses the file once. Throws e_algorithm_error_detected when parsing fails; the messages are
    /// then in get_parse_errors(). A warning of the XML library fails the parse as an error does. A file
    /// with a document type declaration (<!DOCTYPE ...>) is refused: no DTD or entity is ever loaded.
    void parse();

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

    struct dom_parser_release {
        void operator()(xercesc::DOMLSParser* parser) const { parser->release(); }
    };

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
    std::unique_ptr<xercesc::DOMLSParser, dom_parser_release> dom_parser_;
    bool parsing_done_ = false;
    bool parser_valid_ = true;
    std::string file_name_;
};
