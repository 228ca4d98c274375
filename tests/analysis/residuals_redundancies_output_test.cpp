// The residuals and redundancies analyses end to end, as the processor runs them after the epoch loop: each
// listed file analysed in turn and its report section written before the next, then the plot scripts that
// read the input files and the redundancies result files, drawn by gnuplot.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "options/pathscore_options.h"
#include "output/pathscore_plot_script_writer.h"
#include "output/pathscore_report_writer.h"
#include "plan/run_plan.h"
#include "output/plot_script_text.h"
#include "analysis/redundancies_reader.h"
#include "analysis/residuals_reader.h"
#include "script_commands.h"
#include "temp_dir.h"
#include "analysis/trajectory_statistics.h"

namespace {

using test_support::read_text;
using test_support::temp_dir;
using test_support::write_text;

constexpr const char gnuplot_path[] = "/usr/bin/gnuplot";

const std::string dashes_109(109, '-');
const std::string dashes_119(119, '-');
const std::string column_header =
    "MEAN     |      STD      |      RMS      |      MAX      |      MIN      |     RANGE     \n";

/// A run in a fresh folder (the working directory for the test's lifetime) with outputs out/run*, two
/// residuals files and two redundancies files under data/, α = 0.001 and β = 0.2. The analyses read records
/// across lines; gnuplot plots a line per record, so the files for the scripts keep one record per line.
struct estimator_run {
    explicit estimator_run(bool one_record_per_line) : cwd(dir.path()) {
        std::filesystem::create_directory(dir.path() / "data");
        std::filesystem::create_directory(dir.path() / "out");
        options.set_output_file("out/run");
        options.set_output_type("PS_text_file");
        options.set_output_CRF("NED_NED_HPR");
        options.set_trajectory_input_file("flight.txt");
        options.set_id("T1");
        options.residuals_stat_ON_ = true;
        options.residuals_plotting_ON_ = true;
        options.redundancies_stat_ON_ = true;
        options.redundancies_plotting_ON_ = true;
        options.type_I_error_probability_ = 0.001;
        options.type_II_error_probability_ = 0.2;

        // time, 2 residuals (m), the second record split over two lines unless one record per line
        write_text("data/day1.res", one_record_per_line ? "0 1 10\n1 3 30\n" : "0 1 10\n1 3\n30\n");
        // time, 1 residual (m), three records on one line unless one record per line
        write_text("data/day2.res", one_record_per_line ? "0 5\n1 7\n2 6\n" : "0 5 1 7 2 6\n");
        // time, 2 redundancy numbers
        write_text("data/run.alt.red", "0 1 0.25\n1 0.25 1\n");
        // time, 1 redundancy number
        write_text("data/run1.red", "0 0.5\n1 0.8\n");
        options.add_residuals_file("data/day1.res", 2);
        options.add_residuals_file("data/day2.res", 1);
        options.add_redundancies_file("data/run.alt.red", 2);
        options.add_redundancies_file("data/run1.red", 1);
        plan.emplace(options);
    }

    /// What the processor does after its epoch loop, with the report writer the driver has initialised.
    void analyse_and_report(pathscore_report_writer& reports) {
        residuals_reader residuals;
        const std::vector<std::string> residuals_files = options.get_residuals_files();
        const std::vector<int> residuals_dims = options.get_residuals_dims();
        for (std::size_t i = 0; i < residuals_files.size(); ++i) {
            residuals.analyse(residuals_files[i], residuals_dims[i], statistics);
            reports.write_residuals_report(statistics);
        }
        redundancies_reader redundancies(*plan);
        const std::vector<std::string> redundancies_files = options.get_redundancies_files();
        const std::vector<int> redundancies_dims = options.get_redundancies_dims();
        for (std::size_t i = 0; i < redundancies_files.size(); ++i) {
            redundancies.analyse(redundancies_files[i], redundancies_dims[i], statistics);
            reports.write_redundancies_report(statistics);
        }
    }

    temp_dir dir;
    test_support::scoped_cwd cwd;
    pathscore_options options;
    std::optional<run_plan> plan;
    trajectory_statistics statistics;
};

TEST(residuals_redundancies_output, two_files_give_two_sections_named_by_their_stems) {
    estimator_run run(false);
    pathscore_report_writer reports;
    reports.initialize(*run.plan);
    run.analyse_and_report(reports);
    reports.close();

    // Figures by hand: 1, 3 → mean 2, STD 1, RMS √5; 10, 30 → 20, 10, √500; 5, 7, 6 → 6, √(2/3), √(36 + 2/3).
    EXPECT_EQ(read_text("out/run_RESIDUALS.txt"),
              "*********************************\n"
              "*PATHSCORE RESIDUALS REPORT*\n"
              "*********************************\n"
              "\n"
              "PATHSCORE VERSION: 1.0\n"
              "DATA SET:                    flight.txt\n" +
                  dashes_109 + "\n\nRESIDUAL STATISTICS FILE day1\n\n" + std::string(20, ' ') + column_header +
                  "RES #1 :       +2.000000e+00 | +1.000000e+00 | +2.236068e+00 | +3.000000e+00 | +1.000000e+00 | "
                  "+2.000000e+00\n"
                  "RES #2 :       +2.000000e+01 | +1.000000e+01 | +2.236068e+01 | +3.000000e+01 | +1.000000e+01 | "
                  "+2.000000e+01\n" +
                  dashes_109 + "\n\nRESIDUAL STATISTICS FILE day2\n\n" + std::string(20, ' ') + column_header +
                  "RES #1 :       +6.000000e+00 | +8.164966e-01 | +6.055301e+00 | +7.000000e+00 | +5.000000e+00 | "
                  "+2.000000e+00\n");

    // δ0 = Φ⁻¹(0.9995) + Φ⁻¹(0.8) = 4.132147965 from normal tables. run.alt: r = 1, 0.25 in both parameters,
    // so c = δ0, 2δ0 and s = 0, √3·δ0; run1: r = 0.5, 0.8.
    const std::string alt_rows =
        "RED #1:                 +6.250000e-01 | +3.750000e-01 | +7.288690e-01 | +1.000000e+00 | +2.500000e-01 | "
        "+7.500000e-01\n"
        "RED #1 Controllability: +6.198222e+00 | +2.066074e+00 | +6.533500e+00 | +8.264296e+00 | +4.132148e+00 | "
        "+4.132148e+00\n"
        "RED #1 Sensitivity:     +3.578545e+00 | +3.578545e+00 | +5.060827e+00 | +7.157090e+00 | +0.000000e+00 | "
        "+7.157090e+00\n"
        "\n";
    std::string alt_rows_2 = alt_rows;
    for (std::size_t at = 0; (at = alt_rows_2.find("RED #1", at)) != std::string::npos;) alt_rows_2[at + 5] = '2';
    EXPECT_EQ(read_text("out/run_REDUNDANCIES.txt"),
              "************************************\n"
              "*PATHSCORE REDUNDANCIES REPORT*\n"
              "************************************\n"
              "\n"
              "PATHSCORE VERSION: 1.0\n"
              "DATA SET:                    flight.txt\n" +
                  dashes_109 +
                  "\n\n"
                  "REDUNDANCIES PARAMETERS:\n"
                  "Type I  Errors probability: 0.001\n"
                  "Type II Errors probability: 0.2\n"
                  "Non-centrality parameter:   4.13215\n" +
                  dashes_119 + "\n\nREDUNDANCY STATISTICS FILE run.alt\n\n" + std::string(29, ' ') +
                  column_header + alt_rows + std::string(29, ' ') + column_header + alt_rows_2 + dashes_119 +
                  "\n\nREDUNDANCY STATISTICS FILE run1\n\n" + std::string(29, ' ') + column_header +
                  "RED #1:                 +6.500000e-01 | +1.500000e-01 | +6.670832e-01 | +8.000000e-01 | "
                  "+5.000000e-01 | +3.000000e-01\n"
                  "RED #1 Controllability: +5.231811e+00 | +6.119289e-01 | +5.267476e+00 | +5.843740e+00 | "
                  "+4.619882e+00 | +1.223858e+00\n"
                  "RED #1 Sensitivity:     +3.099111e+00 | +1.033037e+00 | +3.266750e+00 | +4.132148e+00 | "
                  "+2.066074e+00 | +2.066074e+00\n"
                  "\n");

    // The result files and the sections take the same name: the file name without its extension.
    EXPECT_TRUE(std::filesystem::exists("out/run_run.alt.txt"));
    EXPECT_TRUE(std::filesystem::exists("out/run_run1.txt"));
}

TEST(residuals_redundancies_output, scripts_name_the_result_files_the_analysis_writes) {
    estimator_run run(true);
    pathscore_report_writer reports;
    reports.initialize(*run.plan);
    run.analyse_and_report(reports);
    const std::string script = plot_script_text::redundancies_commands(*run.plan);
    for (const std::string& input : run.options.get_redundancies_files()) {
        const std::string result = run.plan->names().redundancies_result(input);
        EXPECT_TRUE(std::filesystem::exists(result)) << result;
        EXPECT_NE(script.find(plot_script_text::quoted_file_name(result)), std::string::npos) << result;
    }
}

TEST(residuals_redundancies_output, residuals_and_redundancies_scripts_render_with_gnuplot) {
    if (!std::filesystem::exists(gnuplot_path)) GTEST_SKIP() << "gnuplot is not installed at " << gnuplot_path;
    estimator_run run(true);
    pathscore_report_writer reports;
    reports.initialize(*run.plan);
    pathscore_plot_script_writer plots;
    plots.initialize(*run.plan);
    ASSERT_TRUE(plots.is_residuals_script_open());
    ASSERT_TRUE(plots.is_redundancies_script_open());
    run.analyse_and_report(reports);
    reports.close();
    plots.write_scripts();
    plots.close();

    // Residuals: per file one image of all parameters and one per parameter (1 + 2, 1 + 1). Redundancies:
    // per file one image of all parameters and three per parameter (1 + 3·2, 1 + 3·1).
    const struct {
        const char* script;
        std::size_t images;
    } scripts[] = {{"out/run_RES_PLOT.plt", 5}, {"out/run_RED_PLOT.plt", 11}};
    for (const auto& s : scripts) {
        SCOPED_TRACE(s.script);
        const std::vector<std::string> images = test_support::image_names(read_text(s.script));
        EXPECT_EQ(images.size(), s.images);
        const test_support::command_result result =
            test_support::run_command(std::string(gnuplot_path) + " '" + s.script + "'", run.dir.path());
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.err, "");
        for (const std::string& image : images) {
            ASSERT_TRUE(std::filesystem::exists(image)) << image;
            EXPECT_EQ(read_text(image).substr(0, 3), "\xff\xd8\xff") << image;  // JPEG, as named
        }
    }
}

}  // namespace
