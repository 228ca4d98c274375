#pragma once

#include <optional>
#include <string>
#include <string_view>

/// A path split at its last separator, "/" or "\" (either counts, wherever it stands): the one way the
/// system takes a file name, its folder and its stem from a path.
struct path_parts {
    /// Before the last separator; the separator itself for a path whose only separator is its first
    /// character ("/x" gives "/"); none without a separator.
    std::optional<std::string> directory;
    /// After the last separator; the whole path without one; "" for a path that ends with a separator.
    std::string name;

    /// The name without its extension: cut before its last "." (the whole name without one). "data/run1.red"
    /// and "data/run1.alt.red" give "run1" and "run1.alt".
    std::string stem() const;
};

/// The parts of path.
path_parts split_path(std::string_view path);
