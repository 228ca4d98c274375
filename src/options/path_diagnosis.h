#pragma once

#include <string>

/// Tells a user why a path given in the options cannot be used, in words that say what to fix.
class path_diagnosis {
public:
    /// Why a file cannot be read at `path`: "does not exist", "is a folder", "is not a regular file" or
    /// "is not readable", then
    /// "; absolute path tried: " and the absolute path. Empty when the file can be read.
    static std::string why_unreadable(const std::string& path);

    /// Why a file cannot be created at `path` (an output file or an output prefix): its folder does not
    /// exist, is not a folder or is not writable, or the path is a folder; with the absolute path tried.
    /// Empty when nothing is found wrong.
    static std::string why_unwritable(const std::string& path);

    /// The absolute, normalized form of `path` (the path itself when it cannot be made absolute).
    static std::string absolute(const std::string& path);
};
