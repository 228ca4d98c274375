// Makes each file operation and each thread start of the bundled example fail in turn, through the
// PATHSCORE_FAULT_INJECTION hook of the real program, and checks that every one of these runs ends in a
// clear failure: exit code 2, an error report with the status FATAL that names the failed file and
// operation, no SUCCESS left behind, and no crash or sanitizer finding.
#include "fault_injection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include "e_any.h"
#include "input/input_file_buffer.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::run_command;
using test_support::temp_dir;
using test_support::write_text;

namespace {

const std::string exe = PATHSCORE_EXE;

// The sweep starts no new run once its runs have taken this many seconds of processor time (the program's
// and gnuplot's): every operation is failed when the runs are cheap enough (the normal build), otherwise an
// evenly spread sample (sanitizer builds), of the same size on a busy machine as on a quiet one.
// PATHSCORE_FAULT_SWEEP_SECONDS sets another budget (scripts/test.sh --quick takes a shorter sample).
double time_budget_s() {
    const char* text = std::getenv("PATHSCORE_FAULT_SWEEP_SECONDS");
    if (text == nullptr || *text == '\0') return 100.0;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    return *end == '\0' && seconds > 0.0 ? seconds : 100.0;
}

const char* const operation_names[fault_injection::operation_count] = {"read", "write", "flush", "close",
                                                                       "thread"};
// The word the error report uses for each operation.
const char* const operation_words[fault_injection::operation_count] = {"reading", "writing", "flushing", "closing",
                                                                       "thread"};

struct run_result {
    test_support::command_result command;
    double seconds = 0.0;
};

run_result run_example(const temp_dir& dir, const std::string& injection) {
    fs::remove_all(dir.path() / "out");
    fs::create_directory(dir.path() / "out");
    const auto start = std::chrono::steady_clock::now();
    run_result result;
    result.command =
        run_command("PATHSCORE_FAULT_INJECTION='" + injection + "' " + exe + " pathscore_options.xml", dir.path());
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

// The subject named by "fault injection: OP K of "SUBJECT" failed with ..."; none when no fault was made.
std::optional<std::string> injected_subject(const std::string& err) {
    const std::size_t at = err.find("fault injection: ");
    if (at == std::string::npos) return std::nullopt;
    const std::size_t open = err.find('"', at);
    const std::size_t close = err.find("\" failed with", open + 1);
    if (open == std::string::npos || close == std::string::npos) return std::nullopt;
    return err.substr(open + 1, close - open - 1);
}

}  // namespace

TEST(fault_injection_hook, counts_and_fails_the_chosen_operation_only) {
    fault_injection::arm(fault_injection::operation::write, 2, ENOSPC);
    testing::internal::CaptureStderr();
    EXPECT_EQ(fault_injection::strike(fault_injection::operation::write, "a"), 0);
    EXPECT_EQ(fault_injection::strike(fault_injection::operation::read, "a"), 0);
    EXPECT_EQ(fault_injection::strike(fault_injection::operation::write, "b"), ENOSPC);
    EXPECT_EQ(fault_injection::strike(fault_injection::operation::write, "c"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "fault injection: write 2 of \"b\" failed with ENOSPC\n");
    EXPECT_TRUE(fault_injection::has_struck());
    const auto counts = fault_injection::counts();
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 3);
    fault_injection::disarm();
    EXPECT_EQ(fault_injection::strike(fault_injection::operation::write, "d"), 0);
    EXPECT_EQ(fault_injection::counts()[1], 3);  // idle: nothing is counted
}

// A read error in the middle of a file used to pass for its end: the trajectory then ended early without a
// word. The second buffer's read fails here.
TEST(fault_injection_hook, read_error_in_the_middle_of_a_file_is_not_its_end) {
    temp_dir dir;
    std::string text;
    for (int i = 0; i < 100; ++i) text += std::to_string(i) + " ";
    write_text(dir.file("data.txt"), text);
    input_file_buffer buffer(64);
    ASSERT_TRUE(buffer.open(dir.file("data.txt")));
    fault_injection::arm(fault_injection::operation::read, 2, EIO);
    testing::internal::CaptureStderr();
    int tokens = 0;
    try {
        for (std::string_view token; buffer.next_token(token);) ++tokens;
        ADD_FAILURE() << "the failed read passed for the end of the file after " << tokens << " tokens";
    } catch (const e_IO& e) {
        EXPECT_EQ(e._description(),
                  "Error while reading the input file \"" + dir.file("data.txt") + "\": Input/output error");
    }
    testing::internal::GetCapturedStderr();
    fault_injection::disarm();
    EXPECT_GT(tokens, 0);
    EXPECT_LT(tokens, 100);
}

TEST(fault_injection, every_failed_operation_of_the_example_ends_in_a_clear_failure) {
    temp_dir dir;
    const fs::path examples = fs::path(PATHSCORE_SOURCE_DIR) / "examples";
    fs::copy_file(examples / "pathscore_options.xml", dir.path() / "pathscore_options.xml");
    fs::copy(examples / "data", dir.path() / "data", fs::copy_options::recursive);

    // The clean run counts the operations.
    const run_result counting = run_example(dir, "count");
    ASSERT_EQ(counting.command.exit_code, 0) << counting.command.err;
    long long counts[fault_injection::operation_count] = {};
    {
        const std::size_t at = counting.command.err.find("fault injection counts: ");
        ASSERT_NE(at, std::string::npos) << counting.command.err;
        std::istringstream line(counting.command.err.substr(at + 24));
        for (std::size_t i = 0; i < fault_injection::operation_count; ++i) {
            std::string name;
            line >> name >> counts[i];
            ASSERT_EQ(name, operation_names[i]) << counting.command.err;
        }
    }
    long long total = 0;
    for (const long long c : counts) total += c;
    ASSERT_GT(counts[0], 0);
    ASSERT_GT(counts[1], 0);
    ASSERT_GT(counts[4], 0);

    // The order of the runs: each kind's first and last operation, then every other operation in an order
    // whose every prefix is spread evenly over all of them (bit-reversed indices), so that a sweep cut
    // short by the time budget is still an even sample.
    std::vector<std::pair<std::size_t, long long>> all;
    for (std::size_t op = 0; op < fault_injection::operation_count; ++op)
        for (long long k = 1; k <= counts[op]; ++k) all.emplace_back(op, k);
    std::vector<std::pair<std::size_t, long long>> order;
    for (const auto& [op, k] : all)
        if (k == 1 || k == counts[op]) order.emplace_back(op, k);
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) < all.size()) ++bits;
    for (std::size_t i = 0; i < (std::size_t{1} << bits); ++i) {
        std::size_t reversed = 0;
        for (std::size_t b = 0; b < bits; ++b)
            if (i & (std::size_t{1} << b)) reversed |= std::size_t{1} << (bits - 1 - b);
        if (reversed >= all.size()) continue;
        const auto [op, k] = all[reversed];
        if (k != 1 && k != counts[op]) order.emplace_back(op, k);
    }
    ASSERT_EQ(order.size(), all.size());

    const double budget_s = time_budget_s();
    // Processor time of the runs so far: the children this process has waited for, and theirs.
    const auto children_cpu_s = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * t.tv_usec; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    };
    const double sweep_cpu_start = children_cpu_s();
    const auto sweep_start = std::chrono::steady_clock::now();
    const auto spent_s = [&] { return children_cpu_s() - sweep_cpu_start; };
    const auto elapsed_s = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - sweep_start).count();
    };
    int runs = 0;
    int reported = 0;
    int status_line_before_fatal = 0;
    for (const auto& [op, k] : order) {
        {
            if (spent_s() > budget_s) break;
            const char* error = op == 4 ? "EAGAIN" : (k % 2 == 0 ? "ENOSPC" : "EIO");
            const std::string injection = std::string(operation_names[op]) + ":" + std::to_string(k) + ":" + error;
            const run_result run = run_example(dir, injection);
            ++runs;
            const std::string& err = run.command.err;
            const std::optional<std::string> subject = injected_subject(err);
            const std::string report = read_text(dir.file("out/Pathscore.err"));
            const std::string log = read_text(dir.file("out/example_log.xml"));

            bool ok = true;
            const auto check = [&](bool condition, const std::string& what, const std::string& shown) {
                if (condition) return;
                ok = false;
                ADD_FAILURE() << injection << ": " << what << "\n" << shown;
            };
            check(subject.has_value(), "the operation was never made", err);
            check(run.command.exit_code == 2, "exit code " + std::to_string(run.command.exit_code), err);
            for (const char* finding : {"Sanitizer", "runtime error", "terminate called"})
                check(err.find(finding) == std::string::npos, std::string("\"") + finding + "\" on standard error",
                      err);
            check(report.find("<status> FATAL </status>") != std::string::npos, "the error report is not FATAL",
                  report);
            check(report.find("SUCCESS") == std::string::npos, "SUCCESS in the error report", report);
            check(subject && report.find(*subject) != std::string::npos, "the failed file is not named", report);
            check(report.find(operation_words[op]) != std::string::npos, "the operation is not named", report);
            // The log file, when the run got far enough to have one, ends with the failure. The status line
            // is logged once every output is closed, so it can only precede a failure of the log file or the
            // error report themselves.
            if (!log.empty()) {
                const std::size_t fatal = log.rfind("<msg> [FATAL] Too many errors to continue");
                check(fatal != std::string::npos, "no FATAL item in the log file", log);
                check(fatal == std::string::npos || log.find("<msg>", fatal + 5) == std::string::npos,
                      "items after the FATAL one in the log file", log);
                if (log.find("current status: SUCCESS") != std::string::npos) {
                    ++status_line_before_fatal;
                    check(subject && (subject->find("example_log.xml") != std::string::npos ||
                                      subject->find("Pathscore.err") != std::string::npos),
                          "SUCCESS logged before a failure of " + subject.value_or("?"), log);
                }
            }
            if (ok) ++reported;
        }
    }

    std::ostringstream figures;
    figures << "operations in the example: read " << counts[0] << ", write " << counts[1] << ", flush "
            << counts[2] << ", close " << counts[3] << ", thread start " << counts[4] << " (" << total
            << " in all); failed one at a time in " << runs << " runs ("
            << (static_cast<std::size_t>(runs) == all.size()
                    ? std::string("every operation")
                    : "an even sample within " + std::to_string(static_cast<int>(budget_s)) +
                          " s of processor time")
            << ", " << static_cast<int>(spent_s()) << " s of processor time in " << static_cast<int>(elapsed_s())
            << " s); failures correctly reported: " << reported << " of "
            << runs << "; status line logged before a failure of the log file or error report: "
            << status_line_before_fatal;
    std::printf("fault injection: %s\n", figures.str().c_str());
    RecordProperty("figures", figures.str());
    EXPECT_EQ(reported, runs);
}
