#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "options/options_file_parser.h"

/// Reads what the schema found while the options file was parsed (options_file_parser::set_schema): the
/// elements the program does not know, each with the nearest known name, apart from the values the schema
/// refused. Reading the findings never reads the options file again.
class options_schema_checker {
public:
    /// An element the schema does not allow where it stands.
    struct unknown_element {
        std::string name;        ///< the element's name as written
        long line = 0;           ///< line of the options file (1-based)
        std::string suggestion;  ///< the nearest known name allowed there, or empty when none is near
        std::string parent;      ///< the path of the element it stands in, from the root
    };

    /// The findings of one parse, sorted.
    struct sorted_findings {
        std::vector<unknown_element> unknown;                                ///< in file order
        std::vector<options_file_parser::schema_finding> values;  ///< everything else, in file order
    };

    /// Sorts the findings of parser's parse against the schema at schema_path (read only when a
    /// suggestion needs every declared name).
    static sorted_findings sort(const options_file_parser& parser, const std::string& schema_path);

    /// The largest schema read (bytes); the shipped one is some 23 kB.
    static constexpr std::size_t max_schema_bytes = std::size_t{1} << 20;

    /// The schema's text, read once (a regular file of at most max_schema_bytes) and parsed by the XML
    /// library with a document type declaration refused, so that no DTD is fetched and no entity expanded
    /// (a schema with nested entities would otherwise take the memory and minutes). None, with why_not
    /// set, for a schema that cannot be read, is not well-formed or has a document type declaration.
    static std::optional<std::string> read_schema(const std::string& schema_path, std::string& why_not);

    /// The schema shipped with the program: "pathscore_options.xsd" beside the executable (a build tree),
    /// or in "../share/pathscore/" from it (an installation). None when neither exists.
    static std::optional<std::string> installed_schema();

    /// The name among `candidates` nearest to `name` (ignoring letter case: longest common subsequence
    /// against the lengths of both names), or empty when none shares at least half its letters with it.
    static std::string nearest_name(const std::string& name, const std::vector<std::string>& candidates);
};
