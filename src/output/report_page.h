#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

/// The HTML page of a run, filled from its template (report_page.html, built into the program). The
/// template holds every piece of markup: "{{name}}" marks a text to fill in, and a block between
/// "<!--BEGIN name-->" and "<!--END name-->" is written once per entry given for it (not at all without
/// one). "<!--IF name-->A<!--ELSE name-->B<!--ENDIF name-->" keeps A when name has a text that is not
/// empty, else B (the ELSE part may be left out). Every text filled in is escaped for HTML, so that nothing
/// from an options file or a data file can add markup to the page.
class report_page {
public:
    /// The texts of one entry of a block, by placeholder name.
    using fields = std::vector<std::pair<std::string, std::string>>;

    /// A page from the template built into the program.
    report_page();
    /// A page from the template text given (tests).
    explicit report_page(std::string template_text);

    /// The template built into the program.
    static const char* built_in_template();

    /// Sets the text of placeholder name outside the blocks.
    void set(const std::string& name, const std::string& text);
    /// Adds one entry to block name.
    void add(const std::string& block, const fields& entry);

    /// The page. Throws e_any naming a placeholder of the template that received no text, or a block
    /// without its end.
    std::string text() const;

private:
    std::string template_;
    std::map<std::string, std::string> values_;
    std::map<std::string, std::vector<fields>> blocks_;
};
