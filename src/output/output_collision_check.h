#pragma once

#include <optional>
#include <string>
#include <vector>

class pathscore_options;

/// The files a run writes, checked against the files it reads and against each other before anything is
/// written: an output that is an input would destroy it (an error report named like the trajectory, a log
/// file named like the options file), and two outputs of one name would overwrite each other (a
/// redundancies file REPORT.red, whose result P_REPORT.txt is also the trajectory report; two redundancies
/// files of one stem). Two names are the same file when std::filesystem::equivalent says so, or, for a
/// file not yet there, when their paths are equal once made absolute and resolved as far as they exist.
class output_collision_check {
public:
    /// A file of the run and what it is to the run ("trajectory report", "input trajectory", ...).
    struct file {
        std::string path;
        std::string role;
    };

    /// Every output of the run: every name under the output prefix for the run's record format (reports,
    /// summaries, record files, plot data and scripts; the page, its data, script, log and images with
    /// html_report_ON), the result file of each redundancies file when that analysis runs, the log file
    /// and the error report.
    static std::vector<file> outputs(const pathscore_options& options);
    /// Every input of the run: the options file, the trajectory and its metadata file, the reference and
    /// its metadata file when it is compared, the residuals and redundancies files; then every file the options
    /// name that the run does not read (named_files_).
    static std::vector<file> inputs(const pathscore_options& options, const std::string& options_file);

    /// One sentence for each output that is an input or another output, naming both files and their roles,
    /// and for each output that has a fleet's name (output_names::fleet_file_names); empty when there is none.
    /// A redundancies file listed twice shares its result file without a clash.
    static std::vector<std::string> clashes(const pathscore_options& options, const std::string& options_file);

    /// The sentence for an output at `path` (with its role) that is one of the inputs of the options known
    /// so far; none when it is none of them. The driver asks it before writing the error report, whatever
    /// stage the run failed at.
    static std::optional<std::string> input_clash(const file& output, const pathscore_options& options,
                                                  const std::string& options_file);

    /// Whether two names are one file: std::filesystem::equivalent when both exist, else the same path once
    /// made absolute and resolved as far as it exists. Empty names are no file.
    static bool same_file(const std::string& a, const std::string& b);

    /// The error report's file as the driver writes it: the error device's path, or "Pathscore.err" in the
    /// working folder when the options name none; none when the report goes to no file.
    static std::optional<std::string> error_report_path(const pathscore_options& options);
};
