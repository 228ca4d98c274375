#pragma once

#include <optional>
#include <string>
#include <vector>

/// Finds the elements of an options file that the program does not know, by validating the file against
/// the XML Schema shipped with the program. It only reports: a file is never refused for what it finds.
class options_schema_checker {
public:
    /// An element the schema does not allow where it stands.
    struct unknown_element {
        std::string name;        ///< the element's name as written
        long line = 0;           ///< line of the options file (1-based)
        std::string suggestion;  ///< the nearest known name allowed there, or empty when none is near
    };

    /// The elements of the options file at `options_path` that the schema at `schema_path` does not allow,
    /// in file order. Nothing is found when the schema cannot be read (a run must not depend on it).
    static std::vector<unknown_element> find_unknown_elements(const std::string& options_path,
                                                              const std::string& schema_path);

    /// The schema shipped with the program: "pathscore_options.xsd" beside the executable (a build tree),
    /// or in "../share/pathscore/" from it (an installation). None when neither exists.
    static std::optional<std::string> installed_schema();

    /// The name among `candidates` nearest to `name` (ignoring letter case: longest common subsequence
    /// against the lengths of both names), or empty when none shares at least half its letters with it.
    static std::string nearest_name(const std::string& name, const std::vector<std::string>& candidates);
};
