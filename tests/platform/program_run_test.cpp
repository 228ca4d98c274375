// Starting outside programs without a shell: arguments arrive verbatim, output goes where it is sent, and a
// program over its time limit is killed.

#include "program_run.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::temp_dir;

// Collects the bare file names in a folder, for comparison with the set of arguments.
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
    // touch makes one file per argument in work_folder, so the folder's names equal the set only
    // if each string arrived whole and unexpanded and no PWNED file appeared.
    call.arguments.assign(arguments.begin(), arguments.end());
    call.work_folder = dir.path().string();
    const program_outcome outcome = run_program(call);
    EXPECT_TRUE(outcome.succeeded()) << outcome.failure;
    EXPECT_EQ(names_in(dir.path()), arguments);
}

TEST(run_program, output_error_and_exit_code) {
    temp_dir dir;
    program_call call;
    // The space in "one two" must stay inside one argument; the output has no trailing newline
    // because the format has none.
    call.program = "/usr/bin/printf";
    call.arguments = {"%s|%s", "one two", "three"};
    call.output_file = dir.file("out.txt");
    call.error_file = dir.file("err.txt");
    EXPECT_TRUE(run_program(call).succeeded());
    EXPECT_EQ(read_text(dir.file("out.txt")), "one two|three");
    EXPECT_EQ(read_text(dir.file("err.txt")), "");

    // The same call is reused: ls starts but exits nonzero, and its complaint about the missing
    // path lands in err.txt.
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
    // Without truncate_files each run appends, so two runs leave two lines in each file.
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
    // A zero time limit means no limit: the 0.3 s sleep finishes and exit code 3 comes through.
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
    // The 30 s sleep must have been cut off near the 200 ms limit, not waited out; 10 s leaves
    // room for a slow machine.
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

// Sets PATH for the lifetime of the object.
class scoped_path {
public:
    explicit scoped_path(const std::string& value) {
        // An unset PATH leaves previous_ empty, and the destructor then sets PATH to the empty
        // string rather than removing it.
        if (const char* old = std::getenv("PATH")) previous_ = old;
        ::setenv("PATH", value.c_str(), 1);
    }
    ~scoped_path() { ::setenv("PATH", previous_.c_str(), 1); }

private:
    std::string previous_;
};

// A program of the looked-up name planted in the work folder (the output folder, for gnuplot) ran when PATH
// had an empty or relative entry: the search happened after the change of folder.
TEST(run_program, a_program_in_the_work_folder_is_never_found_through_an_empty_or_relative_path_entry) {
    temp_dir dir;
    test_support::write_text(dir.file("planted_tool"), "#!/bin/sh\ntouch PWNED\n");
    // owner_all makes the script executable, so it would run if it were found.
    fs::permissions(dir.file("planted_tool"), fs::perms::owner_all);
    // Each value carries an empty entry (leading, trailing or doubled colon) or a relative one
    // ("." or "sub/.."), and both resolve against the current folder.
    for (const std::string& path : {std::string(":/usr/bin"), std::string(".:/usr/bin"), std::string("/usr/bin::"),
                                   std::string("sub/..:/usr/bin")}) {
        const scoped_path set(path);
        EXPECT_FALSE(find_on_path("planted_tool")) << path;
        program_call call;
        call.program = "planted_tool";
        call.work_folder = dir.path().string();
        const program_outcome outcome = run_program(call);
        EXPECT_FALSE(outcome.started) << path;
        EXPECT_NE(outcome.failure.find("not found in the folders of PATH"), std::string::npos) << outcome.failure;
        EXPECT_FALSE(fs::exists(dir.path() / "PWNED")) << path;
        // An absolute entry is still searched, in order.
        EXPECT_EQ(find_on_path("sh").value_or(""), "/usr/bin/sh") << path;
    }
    // With the folder as an absolute PATH entry the planted program is found, so the earlier
    // refusals came from the form of the entry, not from the file.
    const scoped_path absolute(dir.path().string());
    EXPECT_EQ(find_on_path("planted_tool").value_or(""), dir.file("planted_tool"));
}

// With SIGPIPE ignored by pathscore, the programs it started inherited the ignored signal.
TEST(run_program, the_program_starts_with_the_default_action_of_sigpipe) {
    temp_dir dir;
    struct sigaction previous {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // Ignoring SIGPIPE in this process mimics the parent; previous keeps the old action for
    // restoring.
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
    program_call call;
    call.program = "grep";
    // grep reads its own /proc status, so the SigIgn line describes the started program, not the
    // test.
    call.arguments = {"^SigIgn:", "/proc/self/status"};
    call.output_file = dir.file("status.txt");
    const program_outcome outcome = run_program(call);
    // Restored before any ASSERT, whose early return would otherwise leave SIGPIPE ignored in the
    // test process.
    sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(outcome.succeeded()) << outcome.failure;
    const std::string line = read_text(dir.file("status.txt"));
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    // SigIgn holds a hexadecimal mask in which signal n is bit n − 1; substr(7) skips the
    // "SigIgn:" label.
    const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << line;
}

// The output file of a program went through a symbolic link planted under its name.
TEST(run_program, an_output_file_that_is_a_symbolic_link_is_not_followed) {
    temp_dir dir;
    test_support::write_text(dir.file("precious.txt"), "keep\n");
    fs::create_symlink(dir.file("precious.txt"), dir.file("out.txt"));
    program_call call;
    call.program = "echo";
    call.arguments = {"overwritten"};
    call.output_file = dir.file("out.txt");
    // Truncation through the link would empty precious.txt; the run must fail instead.
    call.truncate_files = true;
    const program_outcome outcome = run_program(call);
    EXPECT_FALSE(outcome.succeeded());
    EXPECT_EQ(read_text(dir.file("precious.txt")), "keep\n");
}

}  // namespace

// An output file that was a FIFO held the program in its open for ever (the runs of a batch have no time limit).
TEST(run_program, an_output_file_that_is_a_fifo_is_refused_before_the_start) {
    temp_dir dir;
    // A FIFO with no reader would block a writer's open.
    ASSERT_EQ(mkfifo(dir.file("out.txt").c_str(), 0600), 0);
    program_call call;
    call.program = "echo";
    call.arguments = {"never"};
    call.output_file = dir.file("out.txt");
    // With no time limit a blocked open would never end, so the refusal must come before the
    // program starts.
    call.time_limit = std::chrono::milliseconds::zero();
    const program_outcome outcome = run_program(call);
    EXPECT_FALSE(outcome.started);
    // The failure text names the file, the program and the reason.
    EXPECT_NE(outcome.failure.find("cannot open \"" + dir.file("out.txt") + "\" for the output of echo: it is a FIFO"),
              std::string::npos)
        << outcome.failure;
}
