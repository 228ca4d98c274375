#pragma once

#include <string>
#include <string_view>

#include "buffered_output_file.h"

/// A text report file whose number format is state that carries from one number to the next, the way a
/// formatted text stream carries it: the notation (general, fixed or scientific), the explicit plus sign
/// and the precision stay in force until changed, so a line that sets nothing prints its numbers the way
/// the previous line left them. A new stream prints in the general notation with 6 significant digits and
/// no plus sign. Numbers are formatted with the C library's printf conversions (%g, %f, %e, %d), which
/// give the same digits as a standard formatted stream. There is no field width: no report pads a number.
class report_text_stream {
public:
    /// How a double is written: general (%g, precision = significant digits), fixed (%f) or scientific
    /// (%e), the precision being the digits after the point for the last two.
    enum class notation { general, fixed, scientific };

    report_text_stream() = default;

    /// Creates the file at path for writing (an existing file is truncated) and resets the number format
    /// to its initial state. Throws e_IO naming the path when the file cannot be created.
    void open(const std::string& path);
    /// True between a successful open and close.
    bool is_open() const { return file_.is_open(); }
    /// The path given to the last open ("" before any).
    const std::string& get_path() const { return file_.get_path(); }
    /// Flushes and closes. Throws e_IO naming the path when a write, the flush or the close failed. Nothing
    /// happens when the file is not open.
    void close() { file_.close(); }

    /// Switches to the general notation (the initial one).
    report_text_stream& general() {
        notation_ = notation::general;
        return *this;
    }
    /// Switches to fixed notation.
    report_text_stream& fixed() {
        notation_ = notation::fixed;
        return *this;
    }
    /// Switches to scientific notation.
    report_text_stream& scientific() {
        notation_ = notation::scientific;
        return *this;
    }
    /// Switches the explicit "+" of non-negative numbers on or off (integers included).
    report_text_stream& showpos(bool on) {
        showpos_ = on;
        return *this;
    }
    /// Sets the precision (≥ 0): significant digits in the general notation, decimals otherwise.
    report_text_stream& precision(int digits);

    /// The notation numbers are written in now.
    notation get_notation() const { return notation_; }
    /// The precision numbers are written with now.
    int get_precision() const { return precision_; }

    /// Appends the text as it is.
    report_text_stream& operator<<(std::string_view text);
    /// Appends the text as it is.
    report_text_stream& operator<<(const char* text) { return *this << std::string_view(text); }
    /// Appends the text as it is.
    report_text_stream& operator<<(const std::string& text) { return *this << std::string_view(text); }
    /// Appends the number in the current notation, precision and sign setting.
    report_text_stream& operator<<(double value);
    /// Appends the integer in decimal, with "+" when showpos is on and the value is not negative.
    report_text_stream& operator<<(int value) { return *this << static_cast<long long>(value); }
    /// Appends the integer in decimal, with "+" when showpos is on and the value is not negative.
    report_text_stream& operator<<(long long value);
    /// Appends an unsigned integer in decimal, never signed (as a formatted stream prints one).
    report_text_stream& operator<<(unsigned value);

    /// Ends the line.
    report_text_stream& end_line() { return *this << std::string_view("\n"); }

    /// The text `value` would be given with the given format state (used by the stream itself).
    static std::string format(double value, notation n, bool showpos, int precision);

private:
    buffered_output_file file_;
    notation notation_ = notation::general;
    bool showpos_ = false;
    int precision_ = 6;
};
