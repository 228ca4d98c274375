/*
 * Checks running a child program without a shell: arguments reach it unchanged, and it starts in
 * the given folder with its output and errors sent to the given files. The result is its exit
 * code, or 128 plus the signal number when it is killed; a program that cannot start throws an I/O
 * error.
 */
#include "child_process.h"

#include <string>

#include <gtest/gtest.h>

#include "e_any.h"
#include "temp_dir.h"

using test_support::read_text;
using test_support::temp_dir;

TEST(child_process, passes_every_argument_unchanged_without_a_shell) {
    temp_dir dir;
    // Words a shell would split, expand or run are plain text to the child.
    const std::string tricky[] = {"two words", "$HOME", "`id`", "; rm -rf x", "'quoted'", "*", ""};
    // printf reuses its format for each extra argument, so every word comes out bracketed on its
    // own line, the empty one included.
    std::vector<std::string> arguments = {"printf", "[%s]\\n"};
    arguments.insert(arguments.end(), std::begin(tricky), std::end(tricky));
    EXPECT_EQ(run_child_process(arguments, dir.path().string(), dir.file("out.txt"), dir.file("err.txt")), 0);
    std::string expected;
    for (const std::string& word : tricky) expected += "[" + word + "]\n";
    EXPECT_EQ(read_text(dir.file("out.txt")), expected);

    // The child starts in the folder given.
    EXPECT_EQ(run_child_process({"pwd"}, dir.path().string(), dir.file("pwd.txt"), ""), 0);
    EXPECT_EQ(read_text(dir.file("pwd.txt")), dir.path().string() + "\n");
}

TEST(child_process, gives_exit_codes_and_signals) {
    temp_dir dir;
    // Empty folder and file paths are accepted here.
    EXPECT_EQ(run_child_process({"sh", "-c", "exit 7"}, "", "", ""), 7);
    EXPECT_EQ(run_child_process({"sh", "-c", "echo oops >&2; exit 0"}, "", "", dir.file("err.txt")), 0);
    EXPECT_EQ(read_text(dir.file("err.txt")), "oops\n");
    // Killed by signal 9, the child gives 128 + 9 = 137.
    EXPECT_EQ(run_child_process({"sh", "-c", "kill -9 $$"}, "", "", ""), 128 + 9);
}

TEST(child_process, a_program_that_cannot_start_throws_naming_it) {
    try {
        run_child_process({"/nonexistent/program"}, "", "", "");
        ADD_FAILURE() << "no exception";
    } catch (const e_IO& e) {
        EXPECT_NE(e._description().find("/nonexistent/program"), std::string::npos) << e._description();
    }
}
