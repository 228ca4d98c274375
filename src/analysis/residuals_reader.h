#pragma once

#include <string>
#include <vector>

#include "analysis/number_record_reader.h"

class trajectory_statistics;

/// Residuals analysis of an estimator's residuals files. A residuals file is text: numbers separated by
/// any mix of blanks, tabs and line ends, forming records of 1 + n values, the record's time (s, not used)
/// then one residual per parameter in parameter order; no header, no record separator. The analysis gives,
/// per parameter, the statistics (mean, variance, max, min) of its residuals, in the unit of the file.
/// One reader serves every residuals file of a run, one file after another.
class residuals_reader {
public:
    residuals_reader() = default;

    /// Analyses the residuals file at path, whose records carry parameter_count (≥ 0) residuals after the
    /// time, and stores in statistics a new residuals list of parameter_count accumulators, parameter 1
    /// first, each counting its own samples; the previous list is replaced. Reading stops at the end of
    /// the file or at the first text that is not a number; a last record cut short adds no sample, so every
    /// accumulator counts the complete records. Throws e_IO "Error while trying to open residuals file,
    /// check the options file." followed by the path and the reason when the file cannot be opened.
    void analyse(const std::string& path, int parameter_count, trajectory_statistics& statistics);

private:
    number_record_reader input_;
    std::vector<double> record_;  // time(1) + residuals(parameter_count), reused from file to file
};
