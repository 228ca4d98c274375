#pragma once

#include <optional>
#include <string>

/// The texts that the command line prints to get a user started: the help, commented options files and
/// a commented metadata file. Each is a complete file that the program accepts once its file names are
/// those of the user's data.
class pathscore_templates {
public:
    /// What the program does, its command line, the options and metadata files, the outputs and the exit
    /// codes. `program` is the name the program was started with.
    static std::string help(const std::string& program);

    /// A commented options file with only what a first comparison needs: the trajectory and its metadata,
    /// the reference and its metadata, the output prefix, the whole time window, position statistics and
    /// position differences. The switches that every options file must carry are present and off.
    static std::string minimal_options();

    /// A commented options file with every section and every element the reader knows.
    static std::string full_options();
    /// The short options file of a trajectory assessed on its own: no reference, the page on.
    static std::string standalone_options();
    /// A SLAM or odometry estimate against its ground truth, both TUM files on local axes: aligned by a
    /// similarity transform, relative pose errors over path lengths, the page on.
    static std::string slam_options();
    /// A GNSS/INS solution against a reference in latitude, longitude, height: signed errors, covariance
    /// consistency, integrity, drift over path lengths, systematic errors, requirements and the page.
    static std::string gnss_ins_options();

    /// The names `--template NAME` takes, in the order the help lists them, separated by ", ".
    static const char* template_names();
    /// The options file of the template `name`, or none when there is no template of that name.
    static std::optional<std::string> options_template(const std::string& name);

    /// A commented metadata file naming every tag, for a comma-separated file with a header line.
    static std::string metadata();
};
