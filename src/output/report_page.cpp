/*
 * Builds the page from a template string by plain text search. text() cuts out each BEGIN/END
 * block; every remaining piece, and each block body once per entry, goes through filled. filled
 * first resolves the IF/ELSE/ENDIF marks in chosen, then replaces each {{name}} with its escaped
 * value. set and add only store texts in values_ and blocks_. A missing value or an unmatched mark
 * therefore shows up only when text() is called, as e_any.
 */
#include "output/report_page.h"

#include "e_any.h"
#include "markup_text.h"
#include "output/report_page_template.h"

namespace {

constexpr const char* begin_mark = "<!--BEGIN ";
constexpr const char* end_mark = "<!--END ";
constexpr const char* mark_close = "-->";

// Keeps of each "<!--IF name-->A<!--ELSE name-->B<!--ENDIF name-->" of text the part A when name has a
// text that is not empty, else the part B (the ELSE part may be left out).
std::string chosen(const std::string& text, const std::map<std::string, std::string>& values) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t open = text.find("<!--IF ", at);
        if (open == std::string::npos) break;
        // 7 is the length of "<!--IF ", and the 3 below is the length of "-->".
        const std::size_t name_start = open + 7;
        const std::size_t name_end = text.find(mark_close, name_start);
        if (name_end == std::string::npos) throw e_any("The report page template has an unfinished condition mark");
        const std::string name = text.substr(name_start, name_end - name_start);
        const std::string else_mark = "<!--ELSE " + name + mark_close;
        const std::string end_mark_text = "<!--ENDIF " + name + mark_close;
        const std::size_t body = name_end + 3;
        const std::size_t end = text.find(end_mark_text, body);
        if (end == std::string::npos) throw e_any("The report page template has no end for condition " + name);
        std::size_t middle = text.find(else_mark, body);
        // An ELSE of the same name found past this ENDIF belongs to a later condition, so it is
        // ignored; npos also passes through this test unchanged.
        if (middle > end) middle = std::string::npos;
        const auto value = values.find(name);
        // A name present with an empty text counts as unset, just like a name with no value at
        // all.
        const bool set = value != values.end() && !value->second.empty();
        out.append(text, at, open - at);
        if (set)
            out.append(text, body, (middle == std::string::npos ? end : middle) - body);
        else if (middle != std::string::npos)
            out.append(text, middle + else_mark.size(), end - middle - else_mark.size());
        at = end + end_mark_text.size();
    }
    out.append(text, at, std::string::npos);
    return out;
}

// Replaces every "{{name}}" of text with its escaped value; a name without a value fails.
std::string filled(const std::string& raw, const std::map<std::string, std::string>& values) {
    const std::string text = chosen(raw, values);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        const std::size_t open = text.find("{{", at);
        if (open == std::string::npos) break;
        const std::size_t close = text.find("}}", open + 2);
        // A "{{" with no "}}" after it is copied into the page as it stands.
        if (close == std::string::npos) break;
        const std::string name = text.substr(open + 2, close - open - 2);
        const auto value = values.find(name);
        if (value == values.end()) throw e_any("The report page template has no text for {{" + name + "}}");
        out.append(text, at, open - at);
        // The template puts values in element content and in attribute values alike.
        out += markup_escaped(value->second, markup_context::attribute);
        at = close + 2;
    }
    out.append(text, at, std::string::npos);
    return out;
}

}  // namespace

report_page::report_page() : template_(built_in_template()) {}

report_page::report_page(std::string template_text) : template_(std::move(template_text)) {}

const char* report_page::built_in_template() { return report_page_template::text; }

void report_page::set(const std::string& name, const std::string& text) { values_[name] = text; }

void report_page::add(const std::string& block, const fields& entry) { blocks_[block].push_back(entry); }

std::string report_page::text() const {
    // Blocks first: each is cut out and written once per entry, with the entry's texts and the page's.
    std::string page;
    std::size_t at = 0;
    while (true) {
        const std::size_t begin = template_.find(begin_mark, at);
        if (begin == std::string::npos) break;
        const std::size_t name_start = begin + std::char_traits<char>::length(begin_mark);
        const std::size_t name_end = template_.find(mark_close, name_start);
        if (name_end == std::string::npos) throw e_any("The report page template has an unfinished block mark");
        const std::string name = template_.substr(name_start, name_end - name_start);
        const std::string end_text = end_mark + name + mark_close;
        const std::size_t body_start = name_end + std::char_traits<char>::length(mark_close);
        const std::size_t end = template_.find(end_text, body_start);
        if (end == std::string::npos) throw e_any("The report page template has no end for block " + name);
        // The text between the previous block (or the start) and this block is filled with the
        // page's values alone.
        page += filled(template_.substr(at, begin - at), values_);
        std::string body = template_.substr(body_start, end - body_start);
        // With the newline after the BEGIN mark dropped here and the one after the END mark
        // skipped below, "A\n<!--BEGIN r-->\n{{x}}\n<!--END r-->\nB" with two entries x=1 and x=2
        // gives "A\n1\n2\nB".
        if (!body.empty() && body.front() == '\n') body.erase(0, 1);
        const auto entries = blocks_.find(name);
        // A block to which no entry was added is dropped from the page entirely.
        if (entries != blocks_.end())
            for (const fields& entry : entries->second) {
                // Each entry gets its own copy, so its fields never carry over to the next entry.
                // An entry's field overrides a page value of the same name, and when one entry
                // holds two equal names, the later one wins.
                std::map<std::string, std::string> values = values_;
                for (const auto& field : entry) values[field.first] = field.second;
                page += filled(body, values);
            }
        at = end + end_text.size();
        if (at < template_.size() && template_[at] == '\n') ++at;
    }
    page += filled(template_.substr(at), values_);
    return page;
}
