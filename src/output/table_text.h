#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

/// How every table of the summary's text, the pages and the fleet's outputs prints a figure, so that no two
/// columns run together whatever the values: a figure takes at most widest_figure characters, a cell at
/// least one blank more than its text.
namespace table_text {

/// The most characters a figure or a count takes.
constexpr std::size_t widest_figure = 10;

/// A figure of a column whose largest finite magnitude is column_largest (0: the figure alone): 0 (with
/// `decimals` decimals, "0.000") when its magnitude is below 1e-9 of column_largest or below 1e-12; else
/// with `decimals` decimals, more when the
/// value needs them for four significant digits (0.007 with 3 is "0.007000"), fewer (not below four
/// significant digits) when the text would be longer than widest_figure; when even that is too long, four
/// significant digits in exponent notation ("1.235e8", "-2.500e-11", "1.000e300"). "nan", "inf", "-inf"
/// for the values that are no number.
std::string figure(double value, int decimals, double column_largest = 0.0);

/// A count: its digits when they fit in widest_figure characters, else four significant digits in exponent
/// notation.
std::string count(std::uint64_t value);

/// The largest finite magnitude of values (0 when none is finite): a column's column_largest.
double largest(std::initializer_list<double> values);

/// text right-aligned in a cell of width characters, with at least one blank before it whatever its length.
std::string right(const std::string& text, std::size_t width);

/// text left-aligned in a cell of width characters, with at least one blank after it whatever its length.
std::string left(const std::string& text, std::size_t width);

}  // namespace table_text
