/*
 * Checks how output file names are built: each is the run's output root followed by a fixed
 * suffix. For files that have both forms, .txt or .bin is chosen by the output format, and the
 * other files keep .txt. The root and format come either straight from the constructor or from the
 * options. Redundancy results are named by the stem of their input file, matching the section
 * names the report writer gives them.
 */
#include "plan/output_names.h"

#include <gtest/gtest.h>

#include <string>

#include "options/pathscore_options.h"
#include "output/pathscore_report_writer.h"

TEST(output_names, every_output_file_is_the_root_and_its_suffix) {
    // Both use the same root, so any difference in a name comes from the format alone.
    const output_names text("out/run", output_format::PS_text_file);
    const output_names binary("out/run", output_format::PS_binary_file);
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {text.trajectory_report(), "out/run_REPORT.txt"},
        {text.comparison_report(), "out/run_COMPARER_REPORT.txt"},
        {text.residuals_report(), "out/run_RESIDUALS.txt"},
        {text.redundancies_report(), "out/run_REDUNDANCIES.txt"},
        {text.summary_json(), "out/run_SUMMARY.json"},
        {text.summary_text(), "out/run_SUMMARY.txt"},
        {text.speed(), "out/run_SPEED.txt"},
        {binary.speed(), "out/run_SPEED.bin"},
        {text.differences(), "out/run_DIFF.txt"},
        {binary.differences(), "out/run_DIFF.bin"},
        // The normalized differences and the integrity values are text whatever the output type.
        {binary.normalized_H(), "out/run_DIFF_NORM_H.txt"},
        {binary.normalized_G(), "out/run_DIFF_NORM_G.txt"},
        {binary.integrity(), "out/run_INTEGRITY.txt"},
        {binary.relative_errors(), "out/run_RELATIVE.txt"},
        {text.trajectory_data(), "out/run_TRAJ_DATA.txt"},
        {binary.trajectory_data(), "out/run_TRAJ_DATA.bin"},
        {text.reference_data(), "out/run_REF_DATA.txt"},
        {binary.reference_data(), "out/run_REF_DATA.bin"},
        {binary.main_script(), "out/run_PLOT.plt"},
        {binary.residuals_script(), "out/run_RES_PLOT.plt"},
        {binary.redundancies_script(), "out/run_RED_PLOT.plt"},
        // The run's page and its figures: text whatever the output type.
        {binary.html_page(), "out/run_REPORT.html"},
        {binary.figures_script(), "out/run_REPORT_FIGURES.plt"},
        {binary.gnuplot_log(), "out/run_REPORT_gnuplot.log"},
        {binary.figure_errors_data(), "out/run_REPORT_errors.dat"},
        {binary.figure_map_data(), "out/run_REPORT_map.dat"},
        {binary.figure_cdf_data(), "out/run_REPORT_cdf.dat"},
        {binary.figure_stanford_horizontal_data(), "out/run_REPORT_stanford_h.dat"},
        {binary.figure_stanford_vertical_data(), "out/run_REPORT_stanford_v.dat"},
        {binary.figure_image("map"), "out/run_REPORT_map.png"},
    };
    // Each generated name must equal its expected path exactly.
    for (const auto& c : cases) EXPECT_EQ(c.name, c.expected);
}

TEST(output_names, options_give_the_root_and_the_format) {
    pathscore_options options;
    options.set_output_file("results/day1");
    options.set_output_type("PS_binary_file");
    // Changing the output type in the options changes only the extension of the same root.
    EXPECT_EQ(output_names(options).differences(), "results/day1_DIFF.bin");
    options.set_output_type("PS_text_file");
    EXPECT_EQ(output_names(options).differences(), "results/day1_DIFF.txt");
}

// The stem drops the folders, split at / or \, and only the last extension. A dot inside a folder
// name is not an extension, and a name with no dot is kept whole: "a.b.c.d" gives "a.b.c" and
// "/d.x/run2" gives "run2".
TEST(output_names, redundancies_results_are_named_by_the_stem_of_their_input) {
    const struct {
        const char* input;
        const char* stem;
    } cases[] = {
        {"data/run1.red", "run1"},
        {"data/run.alt.red", "run.alt"},
        {"runs\\a.b.red", "a.b"},
        {"run1.red", "run1"},
        {"red", "red"},
        {"plain", "plain"},
        {"/d.x/run2", "run2"},
        {"D:\\runs\\day1.red", "day1"},
        {"a.b.c.d", "a.b.c"},
    };
    const output_names names("out/example", output_format::PS_text_file);
    for (const auto& c : cases) {
        EXPECT_EQ(output_names::stem(c.input), c.stem) << c.input;
        // A redundancy result is the root, an underscore, the stem and .txt: "data/run1.red" gives
        // "out/example_run1.txt".
        EXPECT_EQ(names.redundancies_result(c.input), std::string("out/example_") + c.stem + ".txt") << c.input;
    }
    // Regression: the stem after an inner "." named both of these "out/example_alt.txt", so the second
    // analysis overwrote the first, while the report's sections named them day1.alt and day2.alt.
    EXPECT_NE(names.redundancies_result("data/day1.alt.red"), names.redundancies_result("data/day2.alt.red"));
    // The file stem and the report writer's section name must agree for a name with an inner dot.
    EXPECT_EQ(output_names::stem("data/day1.alt.red"), pathscore_report_writer::section_name("data/day1.alt.red"));
}
