/*
 * Turns the XML library's problem reports into one-line messages. When a validation sink is set,
 * handleError passes warnings and errors to it. Everything else is formatted as "severity at file,
 * line, char", cleaned by printable, kept as the last message and filed in the parse_errors
 * collection. has_errors_ and last_message_ are shared by handleError, get_error_message and
 * reset_errors, and only reset_errors clears them.
 */
#include "options/options_file_parser_error_handler.h"

#include <fmt/format.h>
#include <xercesc/dom/DOMLocator.hpp>

#include "options/dom_node_utilities.h"
#include "options/parse_errors.h"

namespace {

/// The library quotes offending bytes of the file in its messages; bytes that are not valid UTF-8 and
/// control characters become '?' so that the message can go into the XML error file and the console.
std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Sequence length from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3
        // and 11110xxx gives 4. Any other lead byte gives 0, which marks it invalid. This covers a
        // stray continuation byte 10xxxxxx and bytes 0xF8 and above. For example, 0xC3 >> 5 is 6,
        // so it starts 2 bytes.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool valid = length > 0 && i + length <= text.size();
        // Each following byte must have the top bits 10. For example, "\xC3A" fails because 'A' >>
        // 6 is 1.
        for (std::size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(text[i + k]) >> 6) == 0x2;
        // Only the bad lead byte is replaced and skipped, so each byte after it is judged afresh
        // as a possible lead byte.
        if (!valid) {
            out += '?';
            ++i;
        } else if (length == 1 && (c < 0x20 || c == 0x7F) && c != '\n' && c != '\t') {
            out += '?';
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

}  // namespace

options_file_parser_error_handler::options_file_parser_error_handler(parse_errors* errors) : errors_(errors) {}

bool options_file_parser_error_handler::handleError(const xercesc::DOMError& error) {
    // With a sink, warnings and errors go only to it. has_errors_ and last_message_ stay unchanged
    // and nothing is filed. Fatal errors always fall through to the recording below.
    if (validation_sink_ && error.getSeverity() != xercesc::DOMError::DOM_SEVERITY_FATAL_ERROR) {
        const xercesc::DOMLocator* location = error.getLocation();
        // The line is 0 when the library gives no location.
        validation_sink_(location != nullptr ? static_cast<long>(location->getLineNumber()) : 0,
                         printable(dom_node_utilities::transcode(error.getMessage())));
        return true;
    }
    has_errors_ = true;

    const char* format = nullptr;
    switch (error.getSeverity()) {
        case xercesc::DOMError::DOM_SEVERITY_WARNING: format = "Warning at file {} line {} char {}. {}"; break;
        case xercesc::DOMError::DOM_SEVERITY_ERROR: format = "Error at file {} line {} char {}. {}"; break;
        // Any severity other than warning or error is treated as fatal.
        default: format = "Fatal error at file {} line {} char {}. {}"; break;
    }

    std::string uri;
    long line = 0;
    long column = 0;
    // Without a location, the message shows an empty file name and line and char 0.
    if (const xercesc::DOMLocator* location = error.getLocation()) {
        uri = dom_node_utilities::transcode(location->getURI());
        line = static_cast<long>(location->getLineNumber());
        column = static_cast<long>(location->getColumnNumber());
    }
    // The whole formatted text is cleaned, so the URI's bytes are cleaned as well as the library's
    // message.
    last_message_ = printable(
        fmt::format(fmt::runtime(format), uri, line, column, dom_node_utilities::transcode(error.getMessage())));
    // With a null collection, the message is only kept as the last message.
    if (errors_ != nullptr) errors_->add_error(last_message_);
    return true;
}

std::string options_file_parser_error_handler::get_error_message() const {
    return last_message_.empty() ? std::string("No errors detected") : last_message_;
}

void options_file_parser_error_handler::reset_errors() {
    has_errors_ = false;
    last_message_.clear();
}
