#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Where a text goes in an XML or HTML document.
enum class markup_context {
    content,    ///< character data of an element
    attribute,  ///< the value of an attribute, in either kind of quotes (also safe as content)
};

/// The one escaping of texts written into XML files and HTML pages: "&", "<" and ">" become "&amp;",
/// "&lt;" and "&gt;", and, for an attribute, the double and the single quote become "&quot;" and "&#39;"
/// (references that XML and HTML read alike). Every other byte stays, so no text from an options file, a
/// manifest or a data file name can add markup, an element or an attribute.
std::string markup_escaped(std::string_view text, markup_context where);

/// The position (from 0) of the first control character of `text`: a byte below 0x20 (tab and line end
/// included) or DEL (0x7F); std::string_view::npos when it holds none. A name or label read from a file
/// that holds one could end a line of a report early or send an escape sequence to a terminal.
std::size_t first_control_character(std::string_view text);
/// Whether `text` holds a control character (first_control_character).
inline bool has_control_character(std::string_view text) {
    return first_control_character(text) != std::string_view::npos;
}

/// Whether `text` and `word` are the same letters whatever their case (ASCII; a code or a name of the options).
bool same_ignoring_case(std::string_view text, std::string_view word);
