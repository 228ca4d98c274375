#pragma once

class accuracy_summary;
class output_names;

/// Writes the accuracy summary of a run beside its other outputs: "<output prefix>_SUMMARY.json" for
/// pipelines and "<output prefix>_SUMMARY.txt" for people.
class pathscore_summary_writer {
public:
    /// Writes both files under the run's output names (JSON indented by two blanks, UTF-8). Throws e_IO
    /// naming the path when a file cannot be created or written.
    static void write(const accuracy_summary& summary, const output_names& names);
};
