#pragma once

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

    /// A commented metadata file naming every tag, for a comma-separated file with a header line.
    static std::string metadata();
};
