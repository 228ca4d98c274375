/*
 * Builds one error-file entry, either field by field or from a caught e_any, and renders it as an
 * indented XML block that write_xml appends to a file. status_rank orders the four status words;
 * set_status uses it to refuse any other word, and other code uses it to compare severities. Text
 * bound for XML or a terminal goes through one byte scanner: printable ASCII is kept, a
 * well-formed UTF-8 sequence is copied whole, and any other byte becomes "\xNN". The public
 * helpers differ only in which control bytes survive and whether the result is cut.
 */
#include "monitoring/err_item.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>

#include "contract.h"
#include "markup_text.h"

// Any other word gets no rank, including a lower-case "warn". set_status rejects such a word and
// err_report::set_status ignores it.
std::optional<int> status_rank(const std::string& status) {
    if (status == "SUCCESS") return 0;
    if (status == "WARN") return 1;
    if (status == "ERROR") return 2;
    if (status == "FATAL") return 3;
    return std::nullopt;
}

// Status and error code stay unset, so the item fails is_valid until set_status and set_err_code
// are called.
err_item::err_item() { date_time_.set_to_now(); }

namespace {

// "..\..\src\unit.cpp" or "src/unit.cpp" gives "unit": the text between the last separator and the last '.'.
std::string file_base_name(const std::string& file) {
    const std::size_t separator = file.find_last_of("\\/");
    const std::size_t start = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t dot = file.find_last_of('.');
    const std::size_t end = dot == std::string::npos || dot < start ? file.size() : dot;
    return file.substr(start, end - start);
}

}  // namespace

err_item::err_item(const e_any& exception) {
    exception._time(date_time_);
    const std::string severity = exception._severity();
    // Any severity other than these four leaves status_ unset, so the item fails is_valid until
    // set_status gives it one.
    if (severity == "INFORMATIONAL") status_ = "SUCCESS";
    else if (severity == "WARNING") status_ = "WARN";
    else if (severity == "FATAL ERROR") status_ = "ERROR";
    else if (severity == "No specific severity has been given") status_ = "FATAL";
    description_ = exception._description();

    const std::string class_in = exception._class_in();
    const std::string method_in = exception._method_in();
    const std::string file = exception._file();
    // The origin is the class name, with ".method" when a method is known; otherwise the file's
    // base name joined to the method; otherwise the whole file path. With neither class nor file
    // it stays unset. Example: file "src/unit.cpp" with method "run" gives "unit.run", and with no
    // method gives "src/unit.cpp".
    if (!class_in.empty()) {
        origin_ = method_in.empty() ? class_in : class_in + "." + method_in;
    } else if (!file.empty()) {
        const std::string base = file_base_name(file);
        origin_ = !base.empty() && !method_in.empty() ? base + "." + method_in : file;
    }
    err_code_ = exception._name_code();
}

// Description and origin are optional and play no part in validity.
bool err_item::is_valid() const { return date_time_.is_valid() && status_.has_value() && err_code_.has_value(); }

void err_item::set_status(const std::string& status) {
    PS_REQUIRE(status_rank(status).has_value());
    status_ = status;
}

void err_item::set_description(const std::string& description) { description_ = description; }
void err_item::set_origin(const std::string& origin) { origin_ = origin; }
void err_item::set_err_code(const std::string& err_code) { err_code_ = err_code; }

namespace {

// Length of the well-formed UTF-8 sequence of a character XML allows that starts text[i], or 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80;  // range of the second byte (Unicode table of well-formed sequences)
    unsigned char high = 0xBF;
    // C0 and C1 are excluded because every two-byte sequence they start is an overlong form.
    // Example: C3 A9 gives 2, while a lone C3 at the end of the text gives 0 through the bound
    // check below.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 the second byte must be A0..BF, so that code points below U+0800 are never
        // accepted in three bytes.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 needs a second byte of at least 90 and F4 one of at most 8F, which keeps four-byte
        // sequences between U+10000 and U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else
        return 0;
    // A sequence cut short by the end of the text is rejected before any of its missing bytes is
    // read.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    // U+FFFE and U+FFFF are not XML characters.
    if (lead == 0xEF && byte(i + 1) == 0xBF && byte(i + 2) >= 0xBE) return 0;
    return length;
}

void append_hex(std::string& out, unsigned char c) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 0xF];
}

// The text with control characters and broken UTF-8 written as "\xNN" (tab and line end kept when
// keep_layout), at most `keep` characters of it, then "... (N bytes)" when it was cut.
std::string printable(std::string_view text, bool keep_layout, std::size_t keep) {
    std::string out;
    out.reserve(std::min(text.size(), keep * 4 + 32));
    std::size_t characters = 0;
    std::size_t i = 0;
    while (i < text.size() && characters < keep) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A character is one printable byte, one escaped byte or one whole UTF-8 sequence, so keep
        // counts characters seen, not bytes written.
        ++characters;
        if (keep_layout && (c == '\t' || c == '\n')) {
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (const std::size_t length = c >= 0x80 ? utf8_sequence_length(text, i) : 0) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        } else {
            append_hex(out, c);
        }
        ++i;
    }
    // With keep 40, a 100-byte ASCII text gives its first 40 bytes followed by "... (100 bytes)".
    // With keep 0, any non-empty text gives only the suffix.
    if (i < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace

std::string err_item::quoted_value(std::string_view text, std::size_t keep) { return printable(text, false, keep); }

// keep equals the byte count, and no character is shorter than one byte, so the text is never cut.
std::string err_item::console_text(std::string_view text) { return printable(text, true, text.size()); }

std::string err_item::xml_text(std::string_view text) {
    // The "\xNN" escapes contain none of &, < or >, so escaping the markup afterwards leaves them
    // as they are.
    return markup_escaped(xml_characters(text), markup_context::content);
}

// Unlike printable, this keeps carriage return, escapes DEL (7F) and never cuts the text.
std::string err_item::xml_characters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else if (c == '\t' || c == '\n' || c == '\r')
            out += static_cast<char>(c);
        else if (const std::size_t length = c >= 0x80 ? utf8_sequence_length(text, i) : 0) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        } else {
            append_hex(out, c);
        }
        ++i;
    }
    return out;
}

std::string err_item::xml_block(int w) const {
    // Example: w 2 gives 4 blanks before the item tags and 6 before its fields.
    const std::string sp2(static_cast<std::size_t>(2 * w), ' ');
    const std::string sp3(static_cast<std::size_t>(3 * w), ' ');
    std::ostringstream block;
    block << '\n' << sp2 << "<err_item>\n";
    block << sp3 << "<date_time> " << date_time_ << " </date_time>\n";
    // An unset status or err_code writes an empty element, while an unset description or origin is
    // left out entirely.
    block << sp3 << "<status> " << status_.value_or("") << " </status>\n";
    if (description_) block << sp3 << "<description> " << xml_text(*description_) << " </description>\n";
    if (origin_) block << sp3 << "<origin> " << xml_text(*origin_) << " </origin>\n";
    block << sp3 << "<err_code> " << xml_text(err_code_.value_or("")) << " </err_code>\n";
    block << sp2 << "</err_item>\n\n";

    return block.str();
}

void err_item::write_xml(const std::string& path, int w) const {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "a"), &std::fclose);
    // A path that cannot be opened writes nothing and reports nothing; the handle closes the file
    // when the method returns.
    if (!file) return;
    const std::string text = xml_block(w);
    std::fwrite(text.data(), 1, text.size(), file.get());
}
