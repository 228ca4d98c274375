/*
 * Checks split_path on a table of paths: the directory ends at the last '/' or '\\', whichever
 * comes later, the name follows it, and stem() is the name before its last dot.
 */
#include "file_path.h"

#include <gtest/gtest.h>

TEST(file_path, split_at_the_last_separator_of_either_kind) {
    const struct {
        const char* path;
        std::optional<std::string> directory;
        const char* name;
        const char* stem;
    } cases[] = {
        {"data/run1.red", "data", "run1.red", "run1"},
        {"data/run.alt.red", "data", "run.alt.red", "run.alt"},
        {"runs\\a.b.red", "runs", "a.b.red", "a.b"},
        {"D:\\runs\\day1.res", "D:\\runs", "day1.res", "day1"},
        {"a\\b/c.txt", "a\\b", "c.txt", "c"},  // the last separator, whichever kind
        {"a/b\\c.txt", "a/b", "c.txt", "c"},
        {"residuals", std::nullopt, "residuals", "residuals"},
        {"/Pathscore.err", "/", "Pathscore.err", "Pathscore"},
        {"out/", "out", "", ""},
        {".hidden", std::nullopt, ".hidden", ""},
        {"", std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Edge rows: no separator means no directory, a root keeps "/", a trailing separator
        // leaves an empty name, and ".hidden" has an empty stem.
        const path_parts parts = split_path(c.path);
        EXPECT_EQ(parts.directory, c.directory);
        EXPECT_EQ(parts.name, c.name);
        EXPECT_EQ(parts.stem(), c.stem);
    }
}
