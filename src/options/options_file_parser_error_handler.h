#pragma once

#include <functional>
#include <string>

#include <xercesc/dom/DOMError.hpp>
#include <xercesc/dom/DOMErrorHandler.hpp>

class parse_errors;

/// Receives the XML library's warnings and errors while an options file is parsed, turns each into a
/// readable message and files it in the parser's parse_errors collection.
class options_file_parser_error_handler : public xercesc::DOMErrorHandler {
public:
    /// A handler with no errors that files its messages in errors (not owned; must outlive the handler).
    explicit options_file_parser_error_handler(parse_errors* errors);

    /// Records the problem: "Warning|Error|Fatal error at file <uri> line <l> char <c>. <message>".
    /// Always true, so that parsing goes on after every problem.
    bool handleError(const xercesc::DOMError& error) override;

    /// True once a problem has been reported since construction or the last reset.
    bool has_errors() const { return has_errors_; }
    /// The last message, or "No errors detected" when there was none.
    std::string get_error_message() const;
    /// Forgets the problems reported so far (the collection keeps its messages).
    void reset_errors();
    /// From now on, warnings and errors (a schema's findings while validating) go to sink with their line
    /// and the library's message, and are neither filed nor counted; fatal errors still are.
    void set_validation_sink(std::function<void(long line, const std::string& message)> sink) {
        validation_sink_ = std::move(sink);
    }

private:
    bool has_errors_ = false;
    std::string last_message_;
    parse_errors* errors_;
    std::function<void(long, const std::string&)> validation_sink_;
};
