#pragma once

#include <string>

class accuracy_summary;
class pathscore_options;

/// Writes the accuracy summary of a run beside its other outputs: "<output prefix>_SUMMARY.json" for
/// pipelines and "<output prefix>_SUMMARY.txt" for people.
class pathscore_summary_writer {
public:
    /// Path of the JSON summary for the output prefix of options.
    static std::string json_path(const pathscore_options& options);
    /// Path of the text summary for the output prefix of options.
    static std::string text_path(const pathscore_options& options);

    /// Writes both files (JSON indented by two blanks, UTF-8). Throws e_IO naming the path when a file
    /// cannot be created or written.
    static void write(const accuracy_summary& summary, const pathscore_options& options);
};
