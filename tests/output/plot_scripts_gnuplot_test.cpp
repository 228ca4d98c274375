// Runs gnuplot on every script the plot script writer produces for a small data set, text and binary, and
// checks that it reports nothing and draws every image the script names. Every plotted series varies, so
// that gnuplot has no empty range to warn about. Then the same with hostile texts in every place a text
// from the options reaches a script: gnuplot must create the images the script names and nothing else.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "e_any.h"
#include "matrix.h"
#include "options/pathscore_options.h"
#include "output/pathscore_plot_script_writer.h"
#include "output/pathscore_record_file_writer.h"
#include "output/plot_script_text.h"
#include "program_run.h"
#include "input/tPVA_epoch.h"
#include "script_commands.h"
#include "temp_dir.h"
#include "plan/run_plan.h"

namespace {

constexpr const char gnuplot_path[] = "/usr/bin/gnuplot";

bool gnuplot_available() { return std::filesystem::exists(gnuplot_path); }

/// Options with every plot switched on: trajectory, comparison, normalized differences, integrity, Stanford
/// plots (NED only), residuals and redundancies.
pathscore_options all_plots(const std::string& frame, const std::string& type, const std::string& base) {
    pathscore_options options;
    options.set_output_CRF(frame);
    options.set_output_type(type);
    options.set_output_file(base);
    options.set_trajectory_input_file("flight.txt");
    options.set_id("T1");
    options.position_stat_ON_ = true;
    options.velocity_stat_ON_ = true;
    options.attitude_stat_ON_ = true;
    options.position_plotting_ON_ = true;
    options.velocity_plotting_ON_ = true;
    options.attitude_plotting_ON_ = true;
    options.external_assessment_ON_ = true;
    options.ext_position_stat_ON_ = true;
    options.ext_velocity_stat_ON_ = true;
    options.ext_attitude_stat_ON_ = true;
    options.ext_position_plotting_ON_ = true;
    options.ext_velocity_plotting_ON_ = true;
    options.ext_attitude_plotting_ON_ = true;
    if (frame == "NED_NED_HPR") {
        options.normalized_differences_H_ON_ = true;
        options.normalized_differences_G_ON_ = true;
        options.availability_test_ON_ = true;
        options.stanford_plotting_ON_ = true;
        matrix_ge H(1, 3, 1, 3);
        H(1, 1) = 4.0;
        H(2, 2) = 4.0;
        H(3, 3) = 9.0;
        options.set_alarm_limit_matrix(H);
    }
    return options;
}

/// Twenty epochs of data in every file the main script plots.
void write_data(const run_plan& plan, pathscore_plot_script_writer& plots) {
    const pathscore_options& options = plan.options();
    pathscore_record_file_writer records;
    records.initialize(plan);
    for (int k = 0; k < 20; ++k) {
        const double t = 100.0 + 0.1 * k;
        tPVA_epoch e;
        e.time = t;
        for (int i = 0; i < 3; ++i) {
            e.pos[i] = 10.0 * i + std::sin(0.3 * k + i);
            e.vel[i] = std::cos(0.2 * k + i);
            e.att[i] = 30.0 * i + 0.5 * k;
            e.std_pos[i] = 0.1 + 0.01 * k;
            e.std_vel[i] = 0.01 + 0.001 * i + 0.0001 * k;
            e.std_att[i] = 0.2 + 0.01 * i + 0.001 * k;
            e.cor_pos[i] = 0.1 * i;
        }
        tPVA_epoch r = e;
        for (int i = 0; i < 3; ++i) r.pos[i] += 0.2 * std::sin(0.5 * k);
        plots.write_trajectory_epoch(e);
        plots.write_reference_epoch(r);

        tPVA_epoch difference;
        difference.time = t;
        double distances[3];
        double normalized[3];
        double eigenvalues[3];
        double G[3];   // diagonal of the protection-level matrix
        double Dx[3];  // absolute differences
        for (int i = 0; i < 3; ++i) {
            difference.pos[i] = e.pos[i] - r.pos[i];
            difference.vel[i] = 0.01 * std::sin(0.4 * k + i);
            difference.att[i] = 0.05 * std::cos(0.4 * k + i);
            normalized[i] = difference.pos[i] / 2.0;
            eigenvalues[i] = 0.5 + 0.05 * k * (i + 1);
            G[i] = std::pow(0.5 + 0.1 * k, 2);
            Dx[i] = std::fabs(difference.pos[i]) * 5.0;
        }
        distances[0] = std::sqrt(difference.pos[0] * difference.pos[0] + difference.pos[1] * difference.pos[1] +
                                 difference.pos[2] * difference.pos[2]);
        distances[1] = 0.02 + 0.001 * k;
        distances[2] = 0.07 - 0.001 * k;
        records.write_differences(difference, distances);
        if (options.normalized_differences_H_ON_)
            records.write_normalized_differences_H(t, normalized, 0.5 + 0.01 * k);
        if (options.normalized_differences_G_ON_)
            records.write_normalized_differences_G(t, normalized, 0.25 + 0.02 * k);
        if (options.availability_test_ON_) records.write_integrity(t, eigenvalues, G, Dx);
    }
    records.close();
}

/// Residuals and redundancies input files and the result file of the redundancies analysis.
void add_estimator_files(pathscore_options& options, const test_support::temp_dir& dir) {
    options.residuals_stat_ON_ = true;
    options.residuals_plotting_ON_ = true;
    options.redundancies_stat_ON_ = true;
    options.redundancies_plotting_ON_ = true;
    std::string residuals;
    std::string redundancies;
    std::string result =
        "#REDUNDANCIES FILE STRUCTURE:\n# TIME | PAR #1 REDUNDANCY | PAR #1 CONTROLLABILITY | "
        "PAR #1 SENSITIVITY | PAR #2 REDUNDANCY | PAR #2 CONTROLLABILITY | PAR #2 SENSITIVITY\n\n";
    char line[256];
    for (int k = 0; k < 10; ++k) {
        std::snprintf(line, sizeof line, "%d %.3f %.3f\n", k, 0.1 * k, -0.05 * k);
        residuals += line;
        const double r1 = 0.2 + 0.05 * k;
        const double r2 = 0.6 - 0.01 * k;
        std::snprintf(line, sizeof line, "%d %.3f %.3f\n", k, r1, r2);
        redundancies += line;
        result += std::to_string(k);
        for (double r : {r1, r2}) {
            std::snprintf(line, sizeof line, "   %.10e   %.10e   %.10e", r, 4.1 / std::sqrt(r),
                          4.1 * std::sqrt((1 - r) / r));
            result += line;
        }
        result += "\n";
    }
    result += "\n";
    test_support::write_text(dir.file("day1.res"), residuals);
    test_support::write_text(dir.file("day2.res"), residuals);
    test_support::write_text(dir.file("run1.red"), redundancies);
    options.add_residuals_file(dir.file("day1.res"), 2);
    options.add_residuals_file(dir.file("day2.res"), 1);
    options.add_redundancies_file(dir.file("run1.red"), 2);
    test_support::write_text(
        run_plan(options).names().redundancies_result(dir.file("run1.red")), result);
}

/// Runs gnuplot on the script and checks that it draws every image the script names, silently.
void expect_script_runs(const std::string& script_path, const std::filesystem::path& dir, std::size_t min_images) {
    ASSERT_TRUE(std::filesystem::exists(script_path)) << script_path;
    const std::string script = test_support::read_text(script_path);
    const std::vector<std::string> images = test_support::image_names(script);
    EXPECT_GE(images.size(), min_images) << script_path;

    const test_support::command_result run =
        test_support::run_command(std::string(gnuplot_path) + " '" + script_path + "'", dir);
    EXPECT_EQ(run.exit_code, 0) << script_path << "\n" << run.err;
    EXPECT_EQ(run.err, "") << script_path;
    for (const std::string& image : images) {
        ASSERT_TRUE(std::filesystem::exists(image)) << image << " named by " << script_path;
        // A JPEG image, as its extension says: the start-of-image marker.
        EXPECT_EQ(test_support::read_text(image).substr(0, 3), "\xff\xd8\xff") << image;
    }
}

struct run_case {
    const char* frame;
    const char* type;
};

void PrintTo(const run_case& c, std::ostream* os) { *os << c.frame << " " << c.type; }

class plot_scripts_gnuplot : public ::testing::TestWithParam<run_case> {};

TEST_P(plot_scripts_gnuplot, every_script_draws_every_image) {
    if (!gnuplot_available()) GTEST_SKIP() << "gnuplot is not installed at " << gnuplot_path;
    const run_case c = GetParam();
    test_support::temp_dir dir;
    pathscore_options options = all_plots(c.frame, c.type, dir.file("run"));
    add_estimator_files(options, dir);

    const run_plan plan(options);
    pathscore_plot_script_writer plots;
    plots.initialize(plan);
    ASSERT_TRUE(plots.is_main_script_open());
    ASSERT_TRUE(plots.is_residuals_script_open());
    ASSERT_TRUE(plots.is_redundancies_script_open());
    write_data(plan, plots);
    plots.write_scripts();
    plots.close();

    const bool ned = std::string(c.frame) == "NED_NED_HPR";
    // Trajectory: 8 position, 8 velocity, 8 attitude images; comparison: 9 each for position, velocity and
    // attitude; NED adds 2 × 5 normalized, 3 integrity and 3 Stanford images.
    expect_script_runs(dir.file("run_PLOT.plt"), dir.path(), ned ? 24u + 27u + 16u : 24u + 27u);
    expect_script_runs(dir.file("run_RES_PLOT.plt"), dir.path(), 2u + 2u + 1u);
    expect_script_runs(dir.file("run_RED_PLOT.plt"), dir.path(), 1u + 3u * 2u);
}

INSTANTIATE_TEST_SUITE_P(frames_and_types, plot_scripts_gnuplot,
                         ::testing::Values(run_case{"NED_NED_HPR", "PS_text_file"},
                                           run_case{"NED_NED_HPR", "PS_binary_file"},
                                           run_case{"LPH_ENU_HPR", "PS_text_file"}),
                         [](const ::testing::TestParamInfo<run_case>& info) {
                             return std::string(info.param.frame) + "_" + info.param.type;
                         });

TEST(plot_script_writer_scripts, no_plotting_switch_creates_no_script) {
    test_support::temp_dir dir;
    pathscore_options options;
    options.set_output_CRF("NED_NED_HPR");
    options.set_output_type("PS_text_file");
    options.set_output_file(dir.file("run"));
    options.set_trajectory_input_file("flight.txt");
    options.position_stat_ON_ = true;
    const run_plan plan(options);
    pathscore_plot_script_writer plots;
    plots.initialize(plan);
    plots.write_scripts();
    plots.close();
    EXPECT_FALSE(std::filesystem::exists(dir.file("run_PLOT.plt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("run_RES_PLOT.plt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("run_RED_PLOT.plt")));
    // The input-trajectory data file is written all the same.
    EXPECT_TRUE(std::filesystem::exists(dir.file("run_TRAJ_DATA.txt")));
}

TEST(plot_script_writer_scripts, banner_then_commands) {
    test_support::temp_dir dir;
    pathscore_options options;
    options.set_output_CRF("NED_NED_HPR");
    options.set_output_type("PS_text_file");
    options.set_output_file(dir.file("run"));
    options.set_trajectory_input_file("flight.txt");
    options.attitude_plotting_ON_ = true;
    const run_plan plan(options);
    pathscore_plot_script_writer plots;
    plots.initialize(plan);
    plots.write_scripts();
    plots.close();
    EXPECT_EQ(test_support::read_text(dir.file("run_PLOT.plt")),
              plot_script_text::main_banner(plan) + plot_script_text::main_commands(plan));
}

TEST(plot_script_writer_scripts, a_script_that_cannot_be_created_fails_naming_its_path) {
    test_support::temp_dir dir;
    pathscore_options options;
    options.set_output_CRF("NED_NED_HPR");
    options.set_output_type("an unknown type");  // no data file, so the script is the first file created
    options.set_output_file(dir.file("missing/run"));
    options.set_trajectory_input_file("flight.txt");
    options.residuals_plotting_ON_ = true;
    const run_plan plan(options);
    pathscore_plot_script_writer plots;
    try {
        plots.initialize(plan);
        FAIL() << "initialize succeeded";
    } catch (const std::exception& failure) {
        EXPECT_NE(std::string(failure.what()).find(dir.file("missing/run_RES_PLOT.plt")), std::string::npos)
            << failure.what();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Hostile texts in every place a text from the options reaches a script

/// Every file below dir, as paths relative to it.
std::set<std::string> files_below(const std::filesystem::path& dir) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        files.insert(entry.path().lexically_relative(dir).string());
    return files;
}

struct hostile_case {
    const char* place;
    const char* value_name;
    std::string value;
};

void PrintTo(const hostile_case& c, std::ostream* os) { *os << c.place << " " << c.value_name; }

/// Where a text goes: the places of the options that name a file or the run.
const char* const places[] = {"output_prefix",     "input_file", "reference_file", "residuals_file",
                              "redundancies_file", "lineage_id", "lineage_name"};

/// Each hostile value tries to make gnuplot run `touch PWNED` in its own way.
const std::pair<const char*, std::string> hostile_values[] = {
    {"line_break", "x\nsystem \"touch PWNED\"\n#"},
    {"double_quote_system", "x\" ; system \"touch PWNED\" ; \""},
    {"single_quotes_system", "x'';system \"touch PWNED\";''"},
    {"trailing_backslash", "x\\"},
    {"back_quotes", "x`touch PWNED`"},
    {"output_pipe", "|touch PWNED"},
    {"input_pipe", "<touch PWNED"},
    // A name starting with "-" is an option to gnuplot on its command line, and "-" alone inline data.
    {"dash_start", "-PWNED"},
    {"dash_alone", "-"},
};

std::vector<hostile_case> hostile_cases() {
    std::vector<hostile_case> cases;
    for (const char* place : places)
        for (const auto& [name, value] : hostile_values) cases.push_back({place, name, value});
    return cases;
}

/// Options with a light set of plots that still reads every kind of file: the differences, the input-
/// trajectory and the reference data (external position plots), a residuals file and a redundancies file
/// with its result file. Relative names, in the current folder.
pathscore_options hostile_options(const hostile_case& c) {
    const std::string place = c.place;
    const auto text = [&](const char* at, const char* plain) {
        return place == at ? c.value : std::string(plain);
    };
    pathscore_options options;
    options.set_output_CRF("NED_NED_HPR");
    options.set_output_type("PS_text_file");
    options.set_output_file(text("output_prefix", "run"));
    options.set_trajectory_input_file(text("input_file", "flight.txt"));
    options.set_id(text("lineage_id", "T1"));
    options.lineage_.set_id(text("lineage_id", "T1"));
    options.lineage_.set_name(text("lineage_name", "trial"));
    options.external_assessment_ON_ = true;
    options.ext_position_plotting_ON_ = true;
    options.set_ref_sol_file(text("reference_file", "reference.txt"));
    options.residuals_plotting_ON_ = true;
    options.redundancies_plotting_ON_ = true;
    options.add_residuals_file(text("residuals_file", "day1.res"), 1);
    options.add_redundancies_file(text("redundancies_file", "run1.red"), 1);
    return options;
}

/// The input files the options name, with ten records each.
void write_inputs(const pathscore_options& options) {
    std::string records;
    std::string result = "#REDUNDANCIES FILE STRUCTURE\n\n";
    for (int k = 0; k < 10; ++k) {
        records += std::to_string(k) + " " + std::to_string(0.2 + 0.05 * k) + "\n";
        result += std::to_string(k) + " " + std::to_string(0.2 + 0.05 * k) + " " + std::to_string(1.0 + k) + " " +
                  std::to_string(2.0 - 0.1 * k) + "\n";
    }
    test_support::write_text(options.get_trajectory_input_file(), "0\n");
    test_support::write_text(options.get_ref_sol_file(), "0\n");
    test_support::write_text(options.get_residuals_files()[0], records);
    const std::string redundancies = options.get_redundancies_files()[0];
    test_support::write_text(redundancies, records);
    test_support::write_text(run_plan(options).names().redundancies_result(redundancies), result);
}

class hostile_texts_in_scripts : public ::testing::TestWithParam<hostile_case> {};

TEST_P(hostile_texts_in_scripts, are_refused_or_run_nothing) {
    if (!gnuplot_available()) GTEST_SKIP() << "gnuplot is not installed at " << gnuplot_path;
    const hostile_case c = GetParam();
    test_support::temp_dir dir;
    test_support::temp_dir logs;  // gnuplot's output, outside the folder whose files are counted
    const test_support::scoped_cwd in_dir(dir.path());
    const pathscore_options options = hostile_options(c);
    write_inputs(options);

    const bool has_control_character = c.value.find('\n') != std::string::npos;
    const bool reaches_scripts =
        std::string(c.place) != "reference_file" && std::string(c.place) != "lineage_name";
    const run_plan plan(options);
    pathscore_plot_script_writer plots;
    try {
        plots.initialize(plan);
        write_data(plan, plots);
        plots.write_scripts();
        plots.close();
    } catch (const e_bs_precondition_violation&) {
        // A line break cannot be written into a script safely: the writer refuses it (the options reader
        // refuses it before, where it reads the text).
        EXPECT_TRUE(has_control_character && reaches_scripts);
        return;
    }
    ASSERT_FALSE(has_control_character && reaches_scripts) << "a line break was written into a script";

    const std::string base = options.get_output_file();
    const std::vector<std::string> scripts = {base + "_PLOT.plt", base + "_RES_PLOT.plt", base + "_RED_PLOT.plt"};
    const std::set<std::string> before = files_below(dir.path());
    std::set<std::string> named;
    for (const std::string& script : scripts) {
        ASSERT_TRUE(std::filesystem::exists(script)) << script;
        const std::string text = test_support::read_text(script);
        // gnuplot would join the next line to a line, comment or not, that ends with a backslash.
        EXPECT_EQ(text.find("\\\n"), std::string::npos) << script << "\n" << text;
        for (const std::string& image : test_support::image_names(text))
            named.insert(std::filesystem::path(image).lexically_normal().string());
        program_call call;
        call.program = gnuplot_path;
        call.arguments = {dir.file(script)};
        call.work_folder = dir.path().string();
        call.error_file = logs.file("gnuplot.err");
        call.time_limit = std::chrono::seconds(60);
        const program_outcome outcome = run_program(call);
        EXPECT_TRUE(outcome.succeeded()) << script << " " << outcome.failure << "\n"
                                         << test_support::read_text(call.error_file);
    }
    EXPECT_EQ(test_support::read_text(logs.file("gnuplot.err")), "");
    std::set<std::string> created;
    for (const std::string& file : files_below(dir.path()))
        if (before.count(file) == 0) created.insert(file);
    EXPECT_EQ(created, named);
    EXPECT_EQ(named.size(), 9u + 2u + 4u);
}

INSTANTIATE_TEST_SUITE_P(places_and_values, hostile_texts_in_scripts, ::testing::ValuesIn(hostile_cases()),
                         [](const ::testing::TestParamInfo<hostile_case>& info) {
                             return std::string(info.param.place) + "_" + info.param.value_name;
                         });

}  // namespace
