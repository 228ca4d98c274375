#pragma once

#include <optional>
#include <string>
#include <vector>

class err_report;
class log_report;
class pathscore_options;

/// One problem of an options file, as the reader met it: what kind, which element (its path under the
/// root, "pathscore_IO/output/device"; an attribute as "pathscore_IO/output/device@CS") and where.
struct options_fault {
    enum class kind {
        unreadable,       ///< the file cannot be opened, read or parsed, or goes beyond the parser's bounds
        wrong_root,       ///< the root element is not op_file_pathscore
        missing,          ///< an element the run needs is absent
        twice,            ///< an element that holds one value is given more than once
        bad_value,        ///< a value of the wrong type, outside its range or its list, or an unusable path
        unknown_element,  ///< an element the program does not know (a warning: it is ignored)
    };
    kind what = kind::bad_value;
    std::string element;
    long line = 0;            ///< line of the options file, 0 when there is none (a missing element)
    std::string status;       ///< the status of its item: "WARN", "ERROR" or "FATAL"
    std::string description;  ///< the text of its item
    /// For an unknown element, the nearest known name; for a missing element, the unknown element that
    /// stands where it was expected and is nearest to it ("line 12: <devce>").
    std::string did_you_mean;
};

/// Reads the XML options file (root element op_file_pathscore) into the options container and checks the
/// options for consistency.
///
/// The file is read once and parsed once; with a schema, the same parse validates it (types, lists,
/// ranges) and finds the elements the program does not know. Elements are mapped to the options' fields
/// by one table (pathscore_options_reader.cpp): path, field, kind, default and the message of a bad value.
/// Every switch (YES or NO, any case) and every section may be absent and then keeps its default (NO, or
/// the defaults of the options container); the elements that carry data (files, frames, numbers that a
/// section needs) are required where the run needs them. Problems become items of the error report, each
/// naming its element and line, and do not stop the reading at once: every problem of the file is
/// reported. Only at the end does the reading fail, with e_any "Error while reading the options", when
/// the error report's status is ERROR or FATAL. An options file that cannot be opened or parsed fails at
/// once.
///
/// Driver use: set_file_name(path); set_schema_file(schema); read(&options, &log, &err);
/// check_options(&options, &err).
class pathscore_options_reader {
public:
    pathscore_options_reader() = default;

    /// Stores the options file name; it must not be empty.
    void set_file_name(const std::string& name);
    /// The options file name; it must have been set.
    std::string get_file_name() const;
    bool is_file_name_set() const { return file_name_.has_value(); }

    /// The XML Schema the options file is validated against while it is parsed. Without one, the reader's
    /// own checks of each value still run, but unknown elements are not looked for.
    void set_schema_file(const std::string& path) { schema_file_ = path; }

    /// Parses the options file and fills options. Progress goes to log as DEBUG items (parent 2, depth 2),
    /// problems go to err (and to faults()). Throws e_I_file_bad_name when the file cannot be opened,
    /// e_algorithm_error_detected (with the XML library's messages) when it cannot be parsed, and e_any
    /// "Error while reading the options" when any problem left the error report at ERROR or FATAL. None of
    /// the pointers is owned.
    void read(pathscore_options* options, log_report* log, err_report* err);

    /// Runs the consistency checks on options after read, adding WARN and ERROR items to err and
    /// correcting options (residuals and redundancies switches, output frame, availability test). Throws
    /// e_any "Error while checking the options" when the error report's status is then ERROR or FATAL.
    void check_options(pathscore_options* options, err_report* err) const;

    /// The problems the last read met, in the order reported (warnings included).
    const std::vector<options_fault>& faults() const { return faults_; }

private:
    std::optional<std::string> file_name_;
    std::optional<std::string> schema_file_;
    std::vector<options_fault> faults_;
};
