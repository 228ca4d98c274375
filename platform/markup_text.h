#pragma once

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
