/*
 * Keeps a fixed number of buckets, each holding per column the smallest and largest of the rows it
 * took, so a line figure of any length ends in at most `buckets` buckets. add fills the last
 * bucket until it holds width_ rows, then opens a new one; when all capacity_ buckets are used,
 * merge_pairs folds neighbours in pairs and doubles width_. break_line only sets pending_break_,
 * which the next add stores as a flag on its bucket. write replays the buckets in order from those
 * flags and counts.
 */
#include "output/min_max_decimator.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "contract.h"

min_max_decimator::min_max_decimator(std::size_t columns, std::size_t buckets)
    : columns_(columns),
      capacity_(buckets),
      min_(buckets * columns),
      max_(buckets * columns),
      count_(buckets),
      flags_(buckets) {
    // An even capacity of at least 2 lets merge_pairs free exactly half the buckets, leaving room
    // for the row that caused the merge.
    PS_REQUIRE(columns >= 1 && columns <= 64 && buckets >= 2 && buckets % 2 == 0);
}

void min_max_decimator::add(const double* row) {
    ++rows_added_;
    // A new bucket starts when there is none yet or the last one already holds width_ rows; while
    // width_ is 1, each row gets its own bucket.
    if (used_ == 0 || count_[used_ - 1] >= width_) {
        // The merge comes before the slot is taken, so the incoming row always starts a fresh
        // bucket of the doubled width.
        if (used_ == capacity_) merge_pairs();
        const std::size_t b = used_++;
        std::copy(row, row + columns_, min_.begin() + b * columns_);
        std::copy(row, row + columns_, max_.begin() + b * columns_);
        count_[b] = 1;
        flags_[b] = pending_break_ ? break_before : 0;
    } else {
        const std::size_t b = used_ - 1;
        double* low = &min_[b * columns_];
        double* high = &max_[b * columns_];
        for (std::size_t k = 0; k < columns_; ++k) {
            // fmin and fmax return the other operand when one is NaN, so NaN is skipped; a column
            // stays NaN only while every value in it was NaN.
            low[k] = std::fmin(low[k], row[k]);
            high[k] = std::fmax(high[k], row[k]);
        }
        ++count_[b];
        // One flag records any number of breaks inside the bucket; write places it between the
        // bucket's smallest row and its largest row.
        if (pending_break_) flags_[b] |= break_inside;
    }
    pending_break_ = false;
}

void min_max_decimator::break_line() {
    if (used_ > 0) pending_break_ = true;
}

void min_max_decimator::merge_pairs() {
    // Bucket 2i and 2i+1 become bucket i; a break before the second lies inside the merged one.
    for (std::size_t i = 0; 2 * i < used_; ++i) {
        const std::size_t a = 2 * i, b = 2 * i + 1;
        // Moving bucket 2i down to slot i is safe in one forward pass, because i ≤ 2i and the
        // slots below 2i were already read.
        if (a != i) {
            std::copy_n(min_.begin() + a * columns_, columns_, min_.begin() + i * columns_);
            std::copy_n(max_.begin() + a * columns_, columns_, max_.begin() + i * columns_);
            count_[i] = count_[a];
            flags_[i] = flags_[a];
        }
        if (b >= used_) continue;
        double* low = &min_[i * columns_];
        double* high = &max_[i * columns_];
        const double* other_low = &min_[b * columns_];
        const double* other_high = &max_[b * columns_];
        for (std::size_t k = 0; k < columns_; ++k) {
            low[k] = std::fmin(low[k], other_low[k]);
            high[k] = std::fmax(high[k], other_high[k]);
        }
        count_[i] += count_[b];
        // A break before the second bucket, or inside it, ends up inside the merged bucket.
        if (flags_[b] != 0) flags_[i] |= break_inside;
    }
    // With an odd count the last bucket moves alone: for example, 5 used buckets become 3, the
    // fifth keeping its count and flags in slot 2.
    used_ = (used_ + 1) / 2;
    width_ *= 2;
}

std::uint64_t min_max_decimator::rows_written() const {
    std::uint64_t rows = 0;
    // This matches write: one row for a bucket of one epoch, two rows (smallest, then largest)
    // otherwise.
    for (std::size_t b = 0; b < used_; ++b) rows += count_[b] == 1 ? 1 : 2;
    return rows;
}

void min_max_decimator::write(buffered_output_file& out, buffered_output_file::record_formatter formatter) const {
    for (std::size_t b = 0; b < used_; ++b) {
        if (flags_[b] & break_before) out.write(std::string_view("\n"));
        out.write_record(&min_[b * columns_], columns_, formatter);
        if (count_[b] == 1) continue;
        if (flags_[b] & break_inside) out.write(std::string_view("\n"));
        out.write_record(&max_[b * columns_], columns_, formatter);
    }
    // A break asked for after the last row is still written as a trailing empty line.
    if (pending_break_) out.write(std::string_view("\n"));
}
