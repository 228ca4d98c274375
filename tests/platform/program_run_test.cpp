// Starting outside programs without a shell: arguments arrive verbatim, output goes where it is sent, and a
// program over its time limit is killed.

#include "program_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::temp_dir;

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

TEST(run_program, arguments_reach_the_program_verbatim_in_its_folder) {
    temp_dir dir;
    // Each argument is one file name for touch; a shell would have run the commands inside them.
    const std::set<std::string> arguments = {"a b;touch PWNED", "$(touch PWNED)", "`touch PWNED`", "|x", "'q\"",
                                             "tail\\"};
    program_call call;
    call.program = "touch";
    call.arguments.assign(arguments.begin(), arguments.end());
    call.work_folder = dir.path().string();
    const program_outcome outcome = run_program(call);
    EXPECT_TRUE(outcome.succeeded()) << outcome.failure;
    EXPECT_EQ(names_in(dir.path()), arguments);
}

TEST(run_program, output_error_and_exit_code) {
    temp_dir dir;
    program_call call;
    call.program = "/usr/bin/printf";
    call.arguments = {"%s|%s", "one two", "three"};
    call.output_file = dir.file("out.txt");
    call.error_file = dir.file("err.txt");
    EXPECT_TRUE(run_program(call).succeeded());
    EXPECT_EQ(read_text(dir.file("out.txt")), "one two|three");
    EXPECT_EQ(read_text(dir.file("err.txt")), "");

    call.program = "ls";
    call.arguments = {dir.file("missing")};
    const program_outcome failed = run_program(call);
    EXPECT_TRUE(failed.started);
    EXPECT_FALSE(failed.timed_out);
    EXPECT_NE(failed.exit_code, 0);
    EXPECT_NE(read_text(dir.file("err.txt")).find("missing"), std::string::npos);
}

TEST(run_program, exit_codes_and_the_signal_that_ended_the_program) {
    const struct {
        const char* script;
        int exit_code;
        int signal;
    } cases[] = {{"exit 0", 0, 0}, {"exit 7", 7, 0}, {"kill -9 $$", -1, 9}, {"kill -15 $$", -1, 15}};
    for (const auto& c : cases) {
        program_call call;
        call.program = "sh";
        call.arguments = {"-c", c.script};
        const program_outcome outcome = run_program(call);
        EXPECT_TRUE(outcome.started) << c.script;
        EXPECT_EQ(outcome.exit_code, c.exit_code) << c.script;
        EXPECT_EQ(outcome.signal, c.signal) << c.script;
    }
}

TEST(run_program, output_files_are_appended_to_or_truncated_first) {
    temp_dir dir;
    program_call call;
    call.program = "sh";
    call.arguments = {"-c", "echo out; echo err >&2"};
    call.output_file = dir.file("out.txt");
    call.error_file = dir.file("err.txt");
    ASSERT_TRUE(run_program(call).succeeded());
    ASSERT_TRUE(run_program(call).succeeded());
    EXPECT_EQ(read_text(dir.file("out.txt")), "out\nout\n");
    EXPECT_EQ(read_text(dir.file("err.txt")), "err\nerr\n");

    // A poll repeated into the same file must read only its own answer.
    call.truncate_files = true;
    ASSERT_TRUE(run_program(call).succeeded());
    EXPECT_EQ(read_text(dir.file("out.txt")), "out\n");
    EXPECT_EQ(read_text(dir.file("err.txt")), "err\n");
}

TEST(run_program, without_a_time_limit_the_program_runs_to_its_end) {
    program_call call;
    call.program = "sh";
    call.arguments = {"-c", "sleep 0.3; exit 3"};
    call.time_limit = std::chrono::milliseconds::zero();
    const program_outcome outcome = run_program(call);
    EXPECT_TRUE(outcome.started);
    EXPECT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.exit_code, 3);
}

TEST(run_program, a_program_over_its_time_limit_is_killed) {
    program_call call;
    call.program = "sleep";
    call.arguments = {"30"};
    call.time_limit = std::chrono::milliseconds(200);
    const auto start = std::chrono::steady_clock::now();
    const program_outcome outcome = run_program(call);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.timed_out);
    EXPECT_FALSE(outcome.succeeded());
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST(run_program, what_cannot_start_says_why) {
    temp_dir dir;
    const struct {
        const char* program;
        std::string folder;
    } cases[] = {{"/no/such/program", ""}, {"no-such-program-on-the-path", ""}, {"true", dir.file("no_such_folder")}};
    for (const auto& c : cases) {
        program_call call;
        call.program = c.program;
        call.work_folder = c.folder;
        const program_outcome outcome = run_program(call);
        EXPECT_FALSE(outcome.started) << c.program;
        EXPECT_NE(outcome.failure.find(c.program), std::string::npos) << outcome.failure;
    }
}

}  // namespace
