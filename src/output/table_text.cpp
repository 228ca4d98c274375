#include "output/table_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

// Below these a figure is noise of the arithmetic, not a finding: absolutely, and against its column.
constexpr double zero_absolute = 1e-12;
constexpr double zero_of_column = 1e-9;

// Four significant digits in exponent notation, the exponent without sign or zeros it does not need:
// "1.235e8", "-2.500e-11".
std::string exponent_text(double value) {
    const std::string text = fmt::format("{:.3e}", value);
    const std::size_t e = text.find('e');
    const int exponent = std::stoi(text.substr(e + 1));
    return text.substr(0, e + 1) + std::to_string(exponent);
}

// The number of characters a UTF-8 text shows (a continuation byte adds none).
std::size_t shown_length(const std::string& text) {
    std::size_t n = 0;
    for (const unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

std::string table_text::figure(double value, int decimals, double column_largest) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0.0 ? "inf" : "-inf";
    const double magnitude = std::fabs(value);
    // A zero keeps the decimals of its column (and no sign).
    if (magnitude < zero_absolute || magnitude < zero_of_column * column_largest)
        return fmt::format("{:.{}f}", 0.0, std::clamp(decimals, 0, 6));
    // The decimals for four significant digits: 3 - (the power of ten of the leading digit).
    const int significant = 3 - static_cast<int>(std::floor(std::log10(magnitude)));
    for (int d = std::max(decimals, significant); d >= std::max(significant, 0); --d) {
        std::string text = fmt::format("{:.{}f}", value, d);
        if (text.size() <= widest_figure) return text;
    }
    return exponent_text(value);
}

std::string table_text::count(std::uint64_t value) {
    std::string text = std::to_string(value);
    return text.size() <= widest_figure ? text : exponent_text(static_cast<double>(value));
}

double table_text::largest(std::initializer_list<double> values) {
    double most = 0.0;
    for (const double v : values)
        if (std::isfinite(v)) most = std::max(most, std::fabs(v));
    return most;
}

std::string table_text::right(const std::string& text, std::size_t width) {
    const std::size_t shown = shown_length(text);
    return std::string(shown < width ? width - shown : 1, ' ') + text;
}

std::string table_text::left(const std::string& text, std::size_t width) {
    const std::size_t shown = shown_length(text);
    return text + std::string(shown < width ? width - shown : 1, ' ');
}
