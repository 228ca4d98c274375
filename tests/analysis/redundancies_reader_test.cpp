/*
 * Runs redundancies_reader::analyse on small input files in a temporary directory and checks both
 * things it produces. The first is a text file named from the output prefix plus the input name
 * without its last extension, holding a three-line header and one line per complete record. The
 * second is the per-parameter statistics in trajectory_statistics. Each record is a time followed
 * by one redundancy per parameter, and the reader writes a controllability and a sensitivity after
 * each, both scaled by the non-centrality δ0 taken from the options' type errors. The helpers
 * split the written text back into lines and numbers so layout and values can be checked
 * separately.
 */
#include "analysis/redundancies_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "e_any.h"
#include "options/pathscore_options.h"
#include "plan/run_plan.h"
#include "temp_dir.h"
#include "analysis/trajectory_statistics.h"

namespace {

using test_support::read_text;
using test_support::temp_dir;
using test_support::write_text;

// This header is written before any record, including its blank third line, and the tests compare
// it byte for byte.
constexpr const char* header_lines =
    "#REDUNDANCIES FILE STRUCTURE:\n"
    "# TIME | PAR #1 REDUNDANCY | PAR #1 CONTROLLABILITY | PAR #1 SENSITIVITY | ... | PAR #N REDUNDANCY | "
    "PAR #N CONTROLLABILITY | PAR #N SENSITIVITY\n"
    "\n";

// Φ⁻¹(0.9995) + Φ⁻¹(0.8) from published normal tables.
constexpr double delta0 = 3.290526731491926 + 0.8416212335729143;

// Splits on '\n'. A final newline adds no element, but each empty line adds "", so "a\n\nb\n"
// gives {"a", "", "b"} and text ending in "\n\n" ends with an empty string.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// strtod turns "inf" into infinity and any token that is not a number into 0, so the count of
// numbers still equals the count of fields.
std::vector<double> numbers_of(const std::string& line) {
    std::vector<double> numbers;
    std::istringstream in(line);
    std::string token;
    while (in >> token) numbers.push_back(std::strtod(token.c_str(), nullptr));
    return numbers;
}

/// A run whose outputs start with <dir>/out/run and whose type errors are α = 0.001 and β = 0.2.
struct redundancies_run {
    // dir is built before the body runs, so the body can make out/ and set the prefix that analyse
    // extends to out/run_<input name>.txt. The values α = 0.001 and β = 0.2 are the ones delta0
    // above is worked for.
    redundancies_run() {
        std::filesystem::create_directory(dir.path() / "out");
        options.set_output_file(dir.file("out/run"));
        options.type_I_error_probability_ = 0.001;
        options.type_II_error_probability_ = 0.2;
    }
    temp_dir dir;
    pathscore_options options;
    trajectory_statistics statistics;
};

// Records are taken by count of numbers, not by line: the input holds (100.5, 1, 0.25) and (101.5,
// 0.25, 1). Only ".red" is dropped from the output name, and ".alt" stays.
TEST(redundancies_reader, writes_one_line_per_record_and_keeps_statistics) {
    redundancies_run run;
    const std::string input = run.dir.file("run.alt.red");
    // Two records of two parameters, the second split over lines.
    write_text(input, "100.5 1 0.25\n101.5\n0.25\n1\n");
    const run_plan plan(run.options);
    redundancies_reader reader(plan);
    reader.analyse(input, 2, run.statistics);

    const std::string text = read_text(run.dir.file("out/run_run.alt.txt"));
    ASSERT_EQ(text.substr(0, std::string(header_lines).size()), header_lines);
    const std::vector<std::string> lines = split_lines(text);
    // Three header lines, two records, and the "" that split_lines gives for the closing blank
    // line.
    ASSERT_EQ(lines.size(), 3u + 2u + 1u) << text;
    EXPECT_EQ(lines.back(), "");
    EXPECT_EQ(text.back(), '\n');

    // Exact layout of the numbers that do not depend on δ0: "%.10e" then three blanks each.
    EXPECT_EQ(lines[3].substr(0, 38), "1.0050000000e+02   1.0000000000e+00   ");
    // Each field is "%.10e" (16 characters) plus three blanks, 19 in all. Offsets 57 to 95 hold
    // the first sensitivity (0 for r = 1) and the second redundancy, which skips the δ0-scaled
    // fields.
    EXPECT_EQ(lines[3].substr(3 * 19, 2 * 19), "0.0000000000e+00   2.5000000000e-01   ");
    EXPECT_EQ(lines[3].size(), 7u * 19u);

    // r = 1 gives δ0·√(1/1) = δ0 and δ0·√(0/1) = 0. r = 0.25 gives δ0·√4 = 2δ0 and δ0·√(0.75/0.25)
    // = √3·δ0.
    const double expected[2][7] = {
        {100.5, 1.0, delta0, 0.0, 0.25, 2.0 * delta0, std::sqrt(3.0) * delta0},
        {101.5, 0.25, 2.0 * delta0, std::sqrt(3.0) * delta0, 1.0, delta0, 0.0},
    };
    for (int k = 0; k < 2; ++k) {
        const std::vector<double> numbers = numbers_of(lines[3 + k]);
        ASSERT_EQ(numbers.size(), 7u);
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(numbers[i], expected[k][i], 1e-8) << "line " << k << " value " << i;
    }

    ASSERT_TRUE(run.statistics.has_redundancies());
    const std::vector<redundancy_parameter>& d = run.statistics.get_redundancies();
    ASSERT_EQ(d.size(), 2u);
    // Each parameter saw r = 1 and r = 0.25, so the redundancy mean is 0.625 and the
    // controllability mean is (δ0 + 2δ0)/2 = 1.5δ0.
    for (const redundancy_parameter& p : d) {
        EXPECT_NEAR(p.get_non_centrality(), delta0, 1e-8);
        EXPECT_EQ(p.get_redundancy().get_count(), 2);
        EXPECT_DOUBLE_EQ(p.get_redundancy().get_mean(), 0.625);
        EXPECT_NEAR(p.get_controllability().get_mean(), 1.5 * delta0, 1e-8);
        EXPECT_NEAR(p.get_sensitivity().get_max(), std::sqrt(3.0) * delta0, 1e-8);
        EXPECT_EQ(p.get_sensitivity().get_count(), 2);
    }
}

// The third record lacks its second redundancy. If 0.25 were counted, the minimum would drop below
// 0.5 and an extra line would appear.
TEST(redundancies_reader, record_cut_short_writes_no_partial_line) {
    // A record cut short used to write a partial line and add the value a failed read left behind.
    redundancies_run run;
    const std::string input = run.dir.file("run1.red");
    write_text(input, "1 0.5 0.5\n2 0.5 0.5\n3 0.25");
    const run_plan plan(run.options);
    redundancies_reader reader(plan);
    reader.analyse(input, 2, run.statistics);

    const std::vector<std::string> lines = split_lines(read_text(run.dir.file("out/run_run1.txt")));
    ASSERT_EQ(lines.size(), 3u + 2u + 1u);
    EXPECT_EQ(lines.back(), "");
    for (const redundancy_parameter& p : run.statistics.get_redundancies()) {
        EXPECT_EQ(p.get_redundancy().get_count(), 2);
        EXPECT_DOUBLE_EQ(p.get_redundancy().get_min(), 0.5);
    }
}

// With no records the file still gets the header and the closing blank line, and the statistics
// get one parameter per requested count, with type errors set and no samples.
TEST(redundancies_reader, empty_input_gives_header_and_empty_line) {
    redundancies_run run;
    const std::string input = run.dir.file("empty.red");
    write_text(input, "");
    // An earlier result of the same name is replaced.
    write_text(run.dir.file("out/run_empty.txt"), "old content\nold content\n");
    const run_plan plan(run.options);
    redundancies_reader reader(plan);
    reader.analyse(input, 3, run.statistics);

    EXPECT_EQ(read_text(run.dir.file("out/run_empty.txt")), std::string(header_lines) + "\n");
    ASSERT_EQ(run.statistics.get_redundancies().size(), 3u);
    for (const redundancy_parameter& p : run.statistics.get_redundancies()) {
        EXPECT_TRUE(p.is_type_errors_set());
        EXPECT_EQ(p.get_redundancy().get_count(), 0);
    }
}

// r = 0 makes both factors infinite. They are written as "inf" without the %.10e padding, and the
// infinity reaches the controllability maximum.
TEST(redundancies_reader, zero_redundancy_is_written_as_infinity) {
    redundancies_run run;
    const std::string input = run.dir.file("zero.red");
    write_text(input, "7 0\n");
    const run_plan plan(run.options);
    redundancies_reader reader(plan);
    reader.analyse(input, 1, run.statistics);

    const std::vector<std::string> lines = split_lines(read_text(run.dir.file("out/run_zero.txt")));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "7.0000000000e+00   0.0000000000e+00   inf   inf   ");
    EXPECT_EQ(run.statistics.get_redundancies()[0].get_controllability().get_max(),
              std::numeric_limits<double>::infinity());
}

// Each call writes its own file and resets the parameters to the new count. After b.red, one
// parameter remains holding b's two records, while run_a.txt (5 lines) stays beside run_b.txt (6
// lines).
TEST(redundancies_reader, second_file_replaces_the_first_files_results) {
    redundancies_run run;
    write_text(run.dir.file("a.red"), "0 0.5 0.5 0.5\n");
    write_text(run.dir.file("b.red"), "0 1\n1 1\n");
    const run_plan plan(run.options);
    redundancies_reader reader(plan);
    reader.analyse(run.dir.file("a.red"), 3, run.statistics);
    reader.analyse(run.dir.file("b.red"), 1, run.statistics);

    ASSERT_EQ(run.statistics.get_redundancies().size(), 1u);
    EXPECT_EQ(run.statistics.get_redundancies()[0].get_redundancy().get_count(), 2);
    EXPECT_EQ(split_lines(read_text(run.dir.file("out/run_a.txt"))).size(), 5u);
    EXPECT_EQ(split_lines(read_text(run.dir.file("out/run_b.txt"))).size(), 6u);
}

// A missing input and a missing output folder both throw e_IO. The description starts with the
// same message and names the file that failed.
TEST(redundancies_reader, unopenable_files_fail_naming_them) {
    const std::string open_error = "Error while trying to open redundancies file, check the options file.";
    {
        // A missing input used to leave a result file with only its header and a successful run.
        redundancies_run run;
        const std::string input = run.dir.file("absent.red");
        const run_plan plan(run.options);
    redundancies_reader reader(plan);
        try {
            reader.analyse(input, 2, run.statistics);
            FAIL() << "no exception";
        } catch (const e_IO& e) {
            EXPECT_EQ(e._description().rfind(open_error, 0), 0u) << e._description();
            EXPECT_NE(e._description().find(input), std::string::npos) << e._description();
        }
        // A failed input open leaves neither a result file nor redundancy statistics.
        EXPECT_FALSE(std::filesystem::exists(run.dir.file("out/run_absent.txt")));
        EXPECT_FALSE(run.statistics.has_redundancies());
    }
    {
        redundancies_run run;
        // The folder is never made, so the input opens but the output cannot.
        run.options.set_output_file(run.dir.file("no_such_folder/run"));
        const std::string input = run.dir.file("run1.red");
        write_text(input, "0 1\n");
        const run_plan plan(run.options);
    redundancies_reader reader(plan);
        try {
            reader.analyse(input, 1, run.statistics);
            FAIL() << "no exception";
        } catch (const e_IO& e) {
            EXPECT_EQ(e._description().rfind(open_error, 0), 0u) << e._description();
            EXPECT_NE(e._description().find("no_such_folder/run_run1.txt"), std::string::npos) << e._description();
        }
    }
}

}  // namespace

namespace {

// Expects 1201 − 90 = 1111 complete records, each redundancy in (0, 1], and one output line per
// record between the header and the closing blank line.
TEST(redundancies_reader, example_file_holds_whole_records_of_three_redundancy_numbers) {
    // examples/pathscore_options.xml gives run1.red dim="3"; the generator writes one record a second over the
    // 20 minutes of the drive (1201), none in the 90 s of the GNSS outage.
    redundancies_run run;
    const run_plan plan(run.options);
    redundancies_reader reader(plan);
    reader.analyse(std::string(PATHSCORE_SOURCE_DIR) + "/examples/data/run1.red", 3, run.statistics);
    ASSERT_EQ(run.statistics.get_redundancies().size(), 3u);
    for (const redundancy_parameter& p : run.statistics.get_redundancies()) {
        EXPECT_EQ(p.get_redundancy().get_count(), 1201 - 90);
        EXPECT_GT(p.get_redundancy().get_min(), 0.0);
        EXPECT_LE(p.get_redundancy().get_max(), 1.0);
    }
    EXPECT_EQ(split_lines(read_text(run.dir.file("out/run_run1.txt"))).size(), 3u + 1111u + 1u);
}

}  // namespace
