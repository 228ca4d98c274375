#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

#include "buffered_output_file.h"
#include "analysis/number_record_reader.h"

class run_plan;
class trajectory_statistics;

/// Redundancies analysis of an estimator's redundancy-number files. An input file is text: numbers
/// separated by any mix of blanks, tabs and line ends, forming records of 1 + n values, the record's time
/// (s) then the redundancy number of each of the n parameters; no header. For every parameter the
/// analysis derives from each redundancy number r its controllability √(1/r)·δ0 and sensitivity
/// √((1 − r)/r)·δ0, δ0 being the non-centrality parameter of the options' type I and type II error
/// probabilities (see redundancy_parameter), keeps the statistics of the three quantities and writes them
/// per record to a result file beside the other outputs. One reader serves every redundancies file of a
/// run, one file after another.
class redundancies_reader {
public:
    /// A reader for the run of `plan` (not owned; it must outlive the reader): the result files' names and
    /// the type I and type II error probabilities are read from it at each analysis.
    explicit redundancies_reader(const run_plan& plan);

    /// Analyses the redundancies file at path, whose records carry parameter_count (≥ 0) redundancy
    /// numbers after the time. Writes the result file output_names::redundancies_result(path), replacing any
    /// file of that name: a header of three lines, then one line per complete record with the time and,
    /// per parameter, redundancy, controllability and sensitivity (each "%.10e" followed by three blanks),
    /// then an empty line. Stores in statistics a new redundancies list of parameter_count entries,
    /// parameter 1 first; the previous list is replaced. Reading stops at the end of the file or at the
    /// first text that is not a number; a last record cut short adds no sample and writes no line.
    /// Throws e_IO "Error while trying to open redundancies file, check the options file." followed by the
    /// path and the reason when the input cannot be opened or the result file cannot be created, and e_IO
    /// "Error while trying to close redundancies file." followed by the reason when the result file could
    /// not all be written.
    void analyse(const std::string& path, int parameter_count, trajectory_statistics& statistics);

private:
    /// Appends value as "%.10e" followed by three blanks to the line being built.
    void append_number(double value);

    const run_plan* plan_;
    number_record_reader input_;
    buffered_output_file output_;
    std::vector<double> record_;  // time(1) + redundancy numbers(parameter_count), reused from file to file
    fmt::memory_buffer line_;
};
