#pragma once

#include <optional>
#include <string>

class err_report;
class log_report;
class pathscore_options;

/// Reads the XML options file (root element op_file_pathscore) into the options container, section by
/// section, and checks the options for consistency.
///
/// Problems in the file become items of the error report and do not stop the reading at once: each
/// section runs in its own guard and the next section still runs. Only at the end does the reading fail,
/// with e_any "Error while reading the options", when the error report's status is ERROR or FATAL. An
/// options file that cannot be opened or parsed fails at once.
///
/// Driver use: set_file_name(path); read(&options, &log, &err); check_options(&options, &err).
class pathscore_options_reader {
public:
    pathscore_options_reader() = default;

    /// Stores the options file name; it must not be empty.
    void set_file_name(const std::string& name);
    /// The options file name; it must have been set.
    std::string get_file_name() const;
    bool is_file_name_set() const { return file_name_.has_value(); }

    /// The XML Schema against which read looks for elements it does not know (each becomes a "WARN" item
    /// with its line and the nearest known name). Without one, unknown elements are not looked for.
    void set_schema_file(const std::string& path) { schema_file_ = path; }

    /// Parses the options file and fills options. Progress goes to log as DEBUG items (parent 2, depth 2),
    /// problems go to err. Throws e_I_file_bad_name when the file cannot be opened, e_algorithm_error_detected
    /// (with the XML library's messages) when it cannot be parsed, and e_any "Error while reading the
    /// options" when any section left the error report at ERROR or FATAL. None of the pointers is owned.
    void read(pathscore_options* options, log_report* log, err_report* err) const;

    /// Runs the consistency checks on options after read, adding WARN and ERROR items to err and
    /// correcting options (residuals and redundancies switches, output frame, availability test). Throws
    /// e_any "Error while checking the options" when the error report's status is then ERROR or FATAL.
    void check_options(pathscore_options* options, err_report* err) const;

private:
    std::optional<std::string> file_name_;
    std::optional<std::string> schema_file_;
};
