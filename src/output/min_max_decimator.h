#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "buffered_output_file.h"

/// The rows of a line figure, thinned while they come so that what is kept is what a reader would see on the
/// full line. Rows (one an epoch, a fixed number of columns, the first usually the time) fill buckets of
/// equal epoch counts; each bucket keeps, per column, its smallest and its largest value, so a spike of one
/// epoch survives in the bucket that holds it. While the rows fit, every bucket holds one row and the rows
/// come out as they went in; when the buckets are all used, neighbours merge in pairs and each new bucket
/// takes twice as many epochs. Memory is fixed at construction: at most `buckets` buckets, whatever the
/// number of rows. NaN values are ignored in the smallest and largest (a column of NaN stays NaN).
///
/// Line breaks (data gaps, epochs not compared) are kept: a break before a bucket's first row comes out
/// before it, a break inside a bucket of several rows between its two rows.
class min_max_decimator {
public:
    /// The largest number of buckets a figure keeps by default: at most twice as many rows are written.
    static constexpr std::size_t default_buckets = 16384;

    /// Rows of `columns` values (1..64), at most `buckets` (an even number, at least 2) buckets.
    explicit min_max_decimator(std::size_t columns, std::size_t buckets = default_buckets);

    /// Adds one row of `columns` values.
    void add(const double* row);
    /// The line breaks before the next row; nothing before the first row, and breaks in a row count once.
    void break_line();

    /// Writes the kept rows, each through `formatter` (a row of `columns` values), with an empty line at
    /// each break: one row for a bucket of one epoch, else the row of its smallest values, then that of its
    /// largest.
    void write(buffered_output_file& out, buffered_output_file::record_formatter formatter) const;

    /// Rows added so far.
    std::uint64_t rows_added() const { return rows_added_; }
    /// Rows that write gives.
    std::uint64_t rows_written() const;
    /// Epochs a full bucket holds (1 while nothing was merged).
    std::uint64_t epochs_per_bucket() const { return width_; }

private:
    enum flag : std::uint8_t { break_before = 1, break_inside = 2 };
    void merge_pairs();

    std::size_t columns_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    std::uint64_t width_ = 1;
    std::uint64_t rows_added_ = 0;
    bool pending_break_ = false;
    std::vector<double> min_;  // capacity_ × columns_
    std::vector<double> max_;
    std::vector<std::uint64_t> count_;
    std::vector<std::uint8_t> flags_;
};
