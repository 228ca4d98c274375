#pragma once

#include <string>
#include <string_view>

/// Texts written into an HTML page (titles, file names, messages of a run), so that no text from an
/// options file or a data file name can add markup, a script or an attribute to the page.
namespace html_text {

/// text with "&", "<", ">", the double quote and the single quote written as the character references
/// "&amp;", "&lt;", "&gt;", "&quot;" and "&#39;": safe as element content and as the value of an
/// attribute in either kind of quotes.
std::string escaped(std::string_view text);

}  // namespace html_text
