#pragma once

// How the commands of a generated gnuplot script can be compared with those of the same script made from
// plain texts, so that a test or a fuzz target can tell whether an outside text added or changed a command.

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

/// A script line as gnuplot's scanner splits it: each string replaced by S, a comment by #. Single-quoted
/// strings end as gnuplot ends them (a character followed by two quotes skips both, any other quote ends
/// the string); in double-quoted strings a backslash escapes the next character. A back quote inside a
/// double-quoted string, where gnuplot runs it as a command, shows as `. The contents of the strings are
/// added to `strings`.
inline std::string script_line_shape(const std::string& line, std::vector<std::string>& strings) {
    std::string shape;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '#') return shape + "#";
        if (c != '\'' && c != '"') {
            shape += c;
            continue;
        }
        std::string content;
        std::size_t k = i + 1;
        for (; k < line.size() && line[k] != c; ++k) {
            if (c == '\'' && k + 2 < line.size() && line[k + 1] == '\'' && line[k + 2] == '\'') {
                content += line[k];
                content += '\'';
                k += 2;
            } else if (c == '"' && line[k] == '\\' && k + 1 < line.size()) {
                content += line[k];
                content += line[++k];
            } else {
                if (c == '"' && line[k] == '`') shape += "`";
                content += line[k];
            }
        }
        strings.push_back(content);
        shape += "S";
        i = k;
    }
    return shape;
}

inline std::vector<std::string> script_lines(const std::string& script) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < script.size()) {
        std::size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        lines.push_back(script.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

/// Whether a line starts with one of the commands the script writer writes (or is empty).
inline bool starts_with_a_writer_command(const std::string& line) {
    static const char* const starts[] = {"#",    "set ",    "unset ",          "plot ",    "f(x) = 0",   "m = ",
                                         "k = ", "crop(x)", "color_gradient(", "color(y)", "color(x, y)"};
    if (line.empty()) return true;
    return std::any_of(std::begin(starts), std::end(starts),
                       [&](const char* start) { return line.rfind(start, 0) == 0; });
}

/// The first way in which script differs in its commands from plain, the same script made from plain
/// texts, or none: a line count that differs, a line that starts with anything but a writer command, a
/// line that ends with a backslash (gnuplot joins the next line to it, comment or not), a line whose
/// commands differ once every string is set aside, or a file name in an output or plot line that gnuplot
/// would read as a pipe ('<', '|'), inline data ('-', '+', '++', ''), a data block ('$') or the home folder.
inline std::optional<std::string> command_difference(const std::string& script, const std::string& plain) {
    const std::vector<std::string> lines = script_lines(script);
    const std::vector<std::string> plain_lines = script_lines(plain);
    if (lines.size() != plain_lines.size())
        return "the script has " + std::to_string(lines.size()) + " lines, the plain one " +
               std::to_string(plain_lines.size());
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        const auto where = [&] { return "line " + std::to_string(n + 1) + ": " + line; };
        if (!starts_with_a_writer_command(line)) return "unknown command, " + where();
        if (!line.empty() && line.back() == '\\') return "ends with a backslash, " + where();
        std::vector<std::string> strings;
        std::vector<std::string> plain_strings;
        if (script_line_shape(line, strings) != script_line_shape(plain_lines[n], plain_strings))
            return "other commands than in the plain line \"" + plain_lines[n] + "\", " + where();
        if (line.rfind("set output ", 0) == 0 || line.rfind("plot ", 0) == 0) {
            for (const std::string& s : strings) {
                if (s.empty() || s == "-" || s == "+" || s == "++" || s.find_first_of("<|$~") == 0)
                    return "a file name gnuplot reads as more than a name, " + where();
            }
        }
    }
    return std::nullopt;
}

/// The image names a script text creates: the names of its "set output" lines, unquoted, in order, as
/// gnuplot reads them (with the "./" that quoted_file_name may have put before them).
inline std::vector<std::string> image_names(const std::string& script) {
    static constexpr char prefix[] = "set output ";
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < script.size()) {
        std::size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        const std::string line = script.substr(start, end - start);
        start = end + 1;
        if (line.rfind(prefix, 0) != 0 || line.size() < sizeof prefix + 1) continue;
        const std::string quoted = line.substr(sizeof prefix - 1);
        const char quote = quoted.front();
        if ((quote != '\'' && quote != '"') || quoted.back() != quote) continue;
        // Undo the quoting of quoted_file_name.
        std::string name;
        for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
            if (quote == '\'') {
                name.push_back(quoted[i]);
                if (quoted[i] == '\'') ++i;
            } else if (quoted[i] != '\\') {
                name.push_back(quoted[i]);
            } else if (quoted.compare(i, 4, "\\140") == 0) {
                name.push_back('`');
                i += 3;
            } else {
                name.push_back(quoted[++i]);
            }
        }
        names.push_back(name);
    }
    return names;
}

}  // namespace test_support
