/*
 * Escapes text for XML and HTML, finds control bytes and compares ASCII words ignoring case; each
 * function walks the text once, byte by byte.
 */
#include "markup_text.h"

#include <cctype>

std::string markup_escaped(std::string_view text, markup_context where) {
    // In content, quotes cannot end anything and pass unchanged; in an attribute both kinds are
    // replaced, so either quoting style stays closed.
    const bool quotes = where == markup_context::attribute;
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += quotes ? "&quot;" : "\"";
                break;
            case '\'':
                out += quotes ? "&#39;" : "'";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::size_t first_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast keeps bytes 0x80 and above, which a signed char would make negative, from
        // counting as control characters.
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) return i;
    }
    return std::string_view::npos;
}

bool same_ignoring_case(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}
