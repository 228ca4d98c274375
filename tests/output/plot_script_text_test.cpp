/*
 * Tests the text generator that turns a run_plan, built from pathscore_options, into gnuplot
 * scripts: three banners, the main, residuals and redundancies command scripts, and the helpers
 * that quote outside texts. Each test starts from base_options, switches on groups of plots,
 * builds a fresh run_plan and checks the script with has_line, block_of and
 * test_support::image_names. The later tests feed odd output bases, ids and file names through
 * every script and expect them to stay inside gnuplot strings or comments. Any control character
 * must instead raise e_bs_precondition_violation.
 */
#include "output/plot_script_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "e_any.h"
#include "options/pathscore_options.h"
#include "plan/run_plan.h"
#include "script_commands.h"

namespace {

using namespace plot_script_text;
using test_support::image_names;

// Fixes the output base "out/run" and id "T1", so image names read like "out/run_T1_N_TRAJ.jpg",
// while data files such as "out/run_TRAJ_DATA.txt" carry the base only. Plot switches keep their
// defaults, which ask for none of the three scripts, as the checks below show.
pathscore_options base_options(const std::string& frame, const std::string& type) {
    pathscore_options options;
    options.set_output_CRF(frame);
    options.set_output_type(type);
    options.set_output_file("out/run");
    options.set_trajectory_input_file("data/flight.txt");
    options.set_id("T1");
    return options;
}

// Wrapping the script in newlines makes a match cover a whole line, first and last lines included;
// "k = 2" therefore does not match "k = 25".
bool has_line(const std::string& script, const std::string& line) {
    return ("\n" + script + "\n").find("\n" + line + "\n") != std::string::npos;
}

/// The lines of the block whose comment line is `comment`, up to the next block.
std::string block_of(const std::string& script, const std::string& comment) {
    // A block starts at "#", its comment line and "#" on three lines; an empty result is how the
    // tests tell that a block is absent.
    const std::size_t start = script.find("#\n" + comment + "\n#\n");
    if (start == std::string::npos) return std::string();
    // The search begins at the block's own start, so it finds the first blank line followed by "#"
    // after it. The returned text stops before that "\n", so its last line has no trailing
    // newline.
    const std::size_t end = script.find("\n\n#\n", start);
    return script.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(plot_script_text, banners) {
    const pathscore_options options = base_options("NED_NED_HPR", "PS_text_file");
    // All three banners share this tail with the version and input file; only the star rows and
    // the title line differ.
    const std::string tail =
        "\n\n#PATHSCORE VERSION: 1.0\n#DATA SET:                    data/flight.txt\n"
        "#---------------------------------------------------------------\n";
    EXPECT_EQ(
        main_banner(run_plan(options)),
        "#**********************************\n#*PATHSCORE PLOTING FILE*\n#**********************************" +
            tail);
    EXPECT_EQ(residuals_banner(run_plan(options)),
              "#********************************************\n#*PATHSCORE RESIDUALS PLOTING FILE*\n"
              "#********************************************" +
                  tail);
    EXPECT_EQ(redundancies_banner(run_plan(options)),
              "#***********************************************\n#*PATHSCORE REDUNDANCIES PLOTING FILE*\n"
              "#***********************************************" +
                  tail);
}

TEST(plot_script_text, each_plotting_switch_asks_for_the_main_script) {
    // Pointers to bool members, so the loop can set each of the seven main-script switches on its
    // own copy.
    bool pathscore_options::*switches[] = {
        &pathscore_options::position_plotting_ON_,     &pathscore_options::velocity_plotting_ON_,
        &pathscore_options::attitude_plotting_ON_,     &pathscore_options::extended_plotting_ON_,
        &pathscore_options::ext_position_plotting_ON_, &pathscore_options::ext_velocity_plotting_ON_,
        &pathscore_options::ext_attitude_plotting_ON_,
    };
    pathscore_options options = base_options("NED_NED_HPR", "PS_text_file");
    // Residuals, redundancies and position statistics switched on still leave the main script
    // unwanted.
    options.residuals_plotting_ON_ = true;
    options.redundancies_plotting_ON_ = true;
    options.position_stat_ON_ = true;
    EXPECT_FALSE(main_script_wanted(run_plan(options)));
    for (auto member : switches) {
        // A fresh copy each round keeps earlier switches off, so each one is shown to suffice
        // alone.
        pathscore_options one = options;
        one.*member = true;
        EXPECT_TRUE(main_script_wanted(run_plan(one)));
    }
    EXPECT_TRUE(residuals_script_wanted(run_plan(options)));
    EXPECT_TRUE(redundancies_script_wanted(run_plan(options)));
    // With default switches neither side script is wanted.
    EXPECT_FALSE(residuals_script_wanted(run_plan(base_options("NED_NED_HPR", "PS_text_file"))));
    EXPECT_FALSE(redundancies_script_wanted(run_plan(base_options("NED_NED_HPR", "PS_text_file"))));
}

TEST(plot_script_text, main_script_opens_and_closes_gnuplot_state) {
    pathscore_options options = base_options("NED_NED_HPR", "PS_text_file");
    const std::string script = main_commands(run_plan(options));
    // rfind with position 0 only matches at index 0, so this checks a prefix: the main script
    // opens with a blank line, then resets gnuplot state before choosing the terminal.
    EXPECT_EQ(script.rfind(
                  "\nunset xrange\nunset yrange\nunset colorbox\nunset rmargin\nunset lmargin\nunset multiplot\n"
                  "set terminal jpeg size 1024, 768\n",
                  0),
              0u);
    const std::string closing =
        "unset output\nunset xrange\nunset yrange\nunset colorbox\nunset rmargin\nunset lmargin\nunset "
        "multiplot\n";
    // The script must end by closing the output and undoing the same state it reset at the start.
    EXPECT_EQ(script.substr(script.size() - closing.size()), closing);
    // With no plot switch on, the main script draws nothing.
    EXPECT_TRUE(image_names(script).empty());
}

TEST(plot_script_text, NED_position_plots_name_their_images_and_blocks) {
    pathscore_options options = base_options("NED_NED_HPR", "PS_text_file");
    options.position_plotting_ON_ = true;
    const std::string script = main_commands(run_plan(options));
    // Eight images in this order: planimetry, one per component, the multiplot, then one deviation
    // plot per component.
    const std::vector<std::string> expected = {
        "out/run_T1_POS_PLANIMETRY.jpg", "out/run_T1_N_TRAJ.jpg",        "out/run_T1_E_TRAJ.jpg",
        "out/run_T1_D_TRAJ.jpg",         "out/run_T1_POS_MULTIPLOT.jpg", "out/run_T1_STD_N_TRAJ.jpg",
        "out/run_T1_STD_E_TRAJ.jpg",     "out/run_T1_STD_D_TRAJ.jpg",
    };
    EXPECT_EQ(image_names(script), expected);
    EXPECT_TRUE(has_line(script, "#\tPLANIMETRY "));
    EXPECT_TRUE(has_line(script, "#North PLOT"));
    EXPECT_TRUE(has_line(script, "#Down STD PLOT"));
    EXPECT_TRUE(has_line(script, "#\tPOSITION MULTIPLOT"));
    // The planimetry is a map: East across, North up (North across mirrored the path).
    EXPECT_TRUE(has_line(script, "plot 'out/run_TRAJ_DATA.txt' u 3:2:4 palette ps 0.01 notitle"));
    const std::string planimetry = block_of(script, "#\tPLANIMETRY ");
    EXPECT_NE(planimetry.find("set xlabel 'East [m]'\nset ylabel 'North [m]'"), std::string::npos) << planimetry;
    EXPECT_TRUE(has_line(script, "set title \"T1 : position \""));

    // Without carried deviations there are no deviation plots.
    input_contents without_deviations;
    without_deviations.std_position_columns[2] = -1;
    // A default input_contents with the third deviation column set to -1 counts as carrying no
    // deviations, and 8 images minus the 3 deviation plots leaves 5.
    EXPECT_EQ(image_names(main_commands(run_plan(options, without_deviations, nullptr, nullptr))).size(), 5u);
}

TEST(plot_script_text, LPH_labels_and_units) {
    // The LPH frame turns North, East and Down into Latitude, Longitude and Height in comments,
    // labels and image names.
    pathscore_options options = base_options("LPH_ENU_HPR", "PS_text_file");
    options.position_plotting_ON_ = true;
    options.velocity_plotting_ON_ = true;
    options.ext_position_plotting_ON_ = true;
    const std::string script = main_commands(run_plan(options));
    EXPECT_TRUE(has_line(script, "#Latitude DIFFERENCES PLOT"));
    EXPECT_TRUE(has_line(script, "set output 'out/run_T1_LAT_DIFF.jpg'"));
    // Position differences are metres in every frame; heights are metres, angles degrees.
    EXPECT_TRUE(has_line(script, "set ylabel 'Latitude differences [m]'"));
    EXPECT_TRUE(has_line(script, "set ylabel 'Latitude [deg]'"));
    EXPECT_TRUE(has_line(script, "set ylabel 'Height [m]'"));
    EXPECT_TRUE(has_line(script, "set cblabel 'Height [m]'"));
    EXPECT_TRUE(has_line(script, "#Velocity East PLOT"));
    EXPECT_TRUE(has_line(script, "set output 'out/run_T1_VE_TRAJ.jpg'"));
    EXPECT_TRUE(has_line(script, "set output 'out/run_T1_HEI_COMPARED.jpg'"));
}

TEST(plot_script_text, difference_plots_follow_the_differences_file_columns) {
    pathscore_options options = base_options("NED_NED_HPR", "PS_text_file");
    options.ext_position_plotting_ON_ = true;
    options.ext_velocity_plotting_ON_ = true;
    options.ext_attitude_plotting_ON_ = true;
    const std::string script = main_commands(run_plan(options));
    // File names appear single-quoted in plot commands.
    const std::string diff = "'out/run_DIFF.txt'";
    EXPECT_TRUE(has_line(script, "plot " + diff + " u 1:2 w l lc rgb '#e88527' title 'N', " + diff +
                                     " u 1:3 w l lc rgb '#c72be3' title 'E', " + diff +
                                     " u 1:4 w l lc rgb '#59585c' title 'D', f(x) lc rgb 'green'"));
    EXPECT_TRUE(has_line(script, "plot " + diff + " u 1:11 w l lc rgb 'violet' notitle"));
    EXPECT_TRUE(has_line(script, "plot " + diff + " u 1:12 w l lc rgb 'violet' notitle"));
    EXPECT_TRUE(has_line(script, "plot " + diff + " u 1:13 w l lc rgb 'violet' notitle"));
    EXPECT_TRUE(has_line(script,
                         "plot 'out/run_TRAJ_DATA.txt' u 1:8 w l lc rgb '#e88527' title 'Trajectory', "
                         "'out/run_REF_DATA.txt' u 1:8 w l lc rgb 'green' title 'Reference'"));

    const std::string multiplot = block_of(script, "#\tPosition Differences MULTIPLOT");
    ASSERT_FALSE(multiplot.empty());
    for (const char* line :
         {"set output 'out/run_T1_POS_DIFF_MULTIPLOT.jpg'", "set title \"T1 : position differences\"",
          "set size nosquare 1.0,0.33", "set origin 0.0, 0.66", "set origin 0.0, 0.33", "set origin 0.0, 0.0",
          "set xlabel 'Time[s]'", "set ylabel 'N [m]'", "unset title", "unset size", "unset origin",
          "unset multiplot"}) {
        EXPECT_TRUE(has_line(multiplot, line)) << line;
    }
    for (const char* comment :
         {"# POSITION DIFFERENCES PLOT", "#North DIFFERENCES PLOT", "#POSITION DIST PLOT",
          "#East COMPARATIVE PLOT", "#\tVELOCITY DIFFERENCES PLOT", "#Velocity Down DIFFERENCES PLOT",
          "# VELOCITY DISTANCE PLOT", "#\tVelocities Differences MULTIPLOT", "#\tATTITUDE DIFFERENCES PLOT",
          "# HEADING DIFFERENCES PLOT", "# ATTITUDE DIST PLOT", "#\tROLL COMPARATIVE PLOT",
          "#\tAttitude Differences MULTIPLOT"}) {
        EXPECT_FALSE(block_of(script, comment).empty()) << comment;
    }
    // Three groups (position, velocity, attitude) of nine images each, 1 + 3 + 1 + 3 + 1, give 27.
    EXPECT_EQ(image_names(script).size(), 3u * (1 + 3 + 1 + 3 + 1));
}

TEST(plot_script_text, normalized_and_integrity_plots_read_their_text_files) {
    // The output type is binary here, yet the normalized and integrity plots below still read
    // their .txt files.
    pathscore_options options = base_options("NED_NED_HPR", "PS_binary_file");
    options.ext_position_plotting_ON_ = true;
    options.normalized_differences_H_ON_ = true;
    options.normalized_differences_G_ON_ = true;
    options.availability_test_ON_ = true;
    const std::string script = main_commands(run_plan(options));
    EXPECT_TRUE(has_line(script, "set output 'out/run_T1_POS_DIFF_NORM_H_MULTIPLOT.jpg'"));
    EXPECT_TRUE(has_line(script, "set output 'out/run_T1_E_DIFF_NORM_G.jpg'"));
    EXPECT_TRUE(has_line(script, "#North NORM H DIFFERENCES PLOT"));
    EXPECT_TRUE(has_line(script, "#POSITION NORM G DIST PLOT"));
    EXPECT_TRUE(has_line(script, "set ylabel 'Position distance scaled by G [-]'"));
    EXPECT_TRUE(has_line(script, "plot 'out/run_DIFF_NORM_H.txt' u 1:5 w l lc rgb 'violet' notitle"));
    EXPECT_TRUE(has_line(script, "set title \"T1 : position differences scaled by G\""));

    const std::string integrity = block_of(script, "#NE (2D) INTEGRITY PLOT");
    EXPECT_TRUE(has_line(integrity, "set output 'out/run_T1_NE_INTEGRITY.jpg'"));
    EXPECT_TRUE(has_line(integrity, "set ylabel '  NE dominant eigenvalue [-]'"));
    EXPECT_TRUE(has_line(integrity, "set title \"T1 : Planimetry integrity\""));
    // The line colour is chosen per point by whether the plotted value reaches 1.
    EXPECT_TRUE(has_line(integrity, "color(y) = y >= 1 ? (16711680) : (128)"));
    EXPECT_TRUE(has_line(integrity,
                         "plot 'out/run_INTEGRITY.txt' using 1:3:(color($3)) with lines linecolor rgb "
                         "variable notitle"));
}

TEST(plot_script_text, binary_data_files_are_read_with_their_record_layout) {
    // In binary mode each data file is read with its own record width: 13 doubles for DIFF, 19 for
    // TRAJ_DATA and 10 for REF_DATA.
    pathscore_options options = base_options("NED_NED_HPR", "PS_binary_file");
    options.ext_position_plotting_ON_ = true;
    options.position_plotting_ON_ = true;
    const std::string script = main_commands(run_plan(options));
    EXPECT_TRUE(has_line(script,
                         "plot 'out/run_DIFF.bin' binary format=\"%13double\" endian=little u 1:11 w l lc "
                         "rgb 'violet' notitle"));
    EXPECT_TRUE(has_line(script,
                         "plot 'out/run_TRAJ_DATA.bin' binary format=\"%19double\" endian=little u 1:2 w l "
                         "lc rgb '#e88527' title 'Trajectory', 'out/run_REF_DATA.bin' binary "
                         "format=\"%10double\" endian=little u 1:2 w l lc rgb 'green' title 'Reference'"));
    // With only these switches, the script names no text file at all, unlike the normalized and
    // integrity plots in the test above.
    EXPECT_EQ(script.find(".txt"), std::string::npos);
}

TEST(plot_script_text, stanford_plot_scales_with_the_alarm_limits) {
    pathscore_options options = base_options("NED_NED_HPR", "PS_text_file");
    options.ext_position_plotting_ON_ = true;
    options.stanford_plotting_ON_ = true;
    // The alarm limit matrix is indexed from 1 to 3; only its diagonal matters to the checks
    // below.
    matrix_ge H(1, 3, 1, 3);
    H(1, 1) = 4.0;
    H(2, 2) = 9.0;
    H(3, 3) = 0.25;
    options.set_alarm_limit_matrix(H);
    // k is the square root of each diagonal entry and m is 4/3 of k: North 4 gives k = 2 and m =
    // 2.66667, East 9 gives k = 3 and m = 4, and Down 0.25 gives k = 0.5 and m = 0.666667, printed
    // to six significant digits.
    const std::string script = main_commands(run_plan(options));

    const std::string north = block_of(script, "#NORTH (1D) STANFORD PLOT");
    ASSERT_FALSE(north.empty());
    // k = √4 = 2, m = 4/3 of 2
    const std::vector<std::string> lines = {
        "set output 'out/run_T1_N_STANFORD_PLOT.jpg'",
        "set title \"T1 : Stanford Plot\"",
        "set xlabel 'North error (differences) [m]'",
        "set ylabel 'North estimated error (G) [m]'",
        "m = 2.66667",
        "k = 2",
        "unset key",
        "set xrange[0:m]",
        "set yrange[0:m]",
        "set arrow from 0, 0 to m, m filled back lw 1 lc rgb \"green\" nohead",
        "set arrow from 0, k to k, k filled back lw 1 lc rgb \"blue\" nohead",
        "set arrow from k, 0 to k, k filled back lw 1 lc rgb \"red\" nohead",
        "set arrow from k, k to k, m filled back lw 1 lc rgb \"blue\" nohead",
        "set arrow from k, k to m, k filled back lw 1 lc rgb \"red\" nohead",
        "crop(x) = x >= m ? m : x",
        "color_gradient(x, y) = floor(sqrt((y / m)**2 + (x / m)**2) * 255) * 256 * 256 + (255 - floor(sqrt((y / "
        "m)**2 + (x / m)**2) * 255)) * 256",
        "color(x, y) = !(x > k && y > k) && (x > k) ? 255 * 256 * 256 : (!(x > k && y > k) && (y > k) ? 255 : "
        "(!(x > "
        "k && y > k) ? color_gradient(x, y) : 255 * 256))",
        "plot 'out/run_INTEGRITY.txt' u(crop($8)) : (crop($5)) : (color(crop($8), crop($5))) with p pt 5 ps 0.5 "
        "linecolor rgb variable",
        "unset xrange",
        "unset yrange",
        "unset arrow",
    };
    // The whole North block is compared line by line, including its comment header.
    std::string expected = "#\n#NORTH (1D) STANFORD PLOT\n#\n";
    for (const std::string& line : lines) expected += line + "\n";
    // block_of drops the newline before the next block, so one is added back before comparing.
    EXPECT_EQ(north + "\n", expected);

    const std::string east = block_of(script, "#EAST (1D) STANFORD PLOT");
    EXPECT_TRUE(has_line(east, "m = 4"));
    EXPECT_TRUE(has_line(east, "k = 3"));
    // Each component plots the difference column on x against the estimated-error column on y:
    // North 8 against 5, East 9 against 6, Down 10 against 7.
    EXPECT_NE(east.find("u(crop($9)) : (crop($6))"), std::string::npos);
    const std::string down = block_of(script, "#DOWN (1D) STANFORD PLOT");
    EXPECT_TRUE(has_line(down, "m = 0.666667"));
    EXPECT_TRUE(has_line(down, "k = 0.5"));
    EXPECT_TRUE(has_line(down, "set xlabel 'Down error (differences) [m]'"));
    EXPECT_NE(down.find("u(crop($10)) : (crop($7))"), std::string::npos);
}

TEST(plot_script_text, attitude_and_velocity_trajectory_plots) {
    pathscore_options options = base_options("NED_NED_HPR", "PS_text_file");
    options.velocity_plotting_ON_ = true;
    options.attitude_plotting_ON_ = true;
    const std::string script = main_commands(run_plan(options));
    const std::vector<std::string> expected = {
        "_VEL_TRAJ.jpg",      "_VN_TRAJ.jpg",       "_VE_TRAJ.jpg",        "_VD_TRAJ.jpg",
        "_VEL_MULTIPLOT.jpg", "_STD_VN_TRAJ.jpg",   "_STD_VE_TRAJ.jpg",    "_STD_VD_TRAJ.jpg",
        "_ATT_TRAJ.jpg",      "_HEAD_TRAJ.jpg",     "_PITCH_TRAJ.jpg",     "_ROLL_TRAJ.jpg",
        "_ATT_MULTIPLOT.jpg", "_STD_HEAD_TRAJ.jpg", "_STD_PITCH_TRAJ.jpg", "_STD_ROLL_TRAJ.jpg",
    };
    std::vector<std::string> names = image_names(script);
    // Strips the "out/run_T1" prefix so only the suffixes are compared.
    for (std::string& name : names) name.erase(0, std::string("out/run_T1").size());
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(has_line(script, "#\tVELOCITY PLOT"));
    EXPECT_TRUE(has_line(script, "#\tATTITUDE MULTIPLOT"));
    EXPECT_TRUE(has_line(script, "# PITCH STD PLOT"));
    EXPECT_TRUE(has_line(script, "set ylabel 'Velocity [m/s]'"));
    EXPECT_TRUE(has_line(script, "set ylabel 'Roll STD [deg]'"));
    EXPECT_TRUE(has_line(script, "plot 'out/run_TRAJ_DATA.txt' u 1:19 w l lc rgb '#59585c' notitle"));
    EXPECT_TRUE(has_line(script, "plot 'out/run_TRAJ_DATA.txt' u 1:16 w l lc rgb '#59585c' notitle"));
}

TEST(plot_script_text, quotes_in_names_do_not_break_the_script) {
    pathscore_options options = base_options("NED_NED_HPR", "PS_text_file");
    // The base holds a single quote, and the id holds double quotes and a backslash.
    options.set_output_file("out/it's");
    options.set_id("run \"A\"\\1");
    options.ext_position_plotting_ON_ = true;
    const std::string script = main_commands(run_plan(options));
    // In a single-quoted file name the quote is doubled; in the double-quoted title the quote and
    // the backslash are escaped.
    EXPECT_TRUE(has_line(script, "set output 'out/it''s_run \"A\"\\1_POS_DIFF.jpg'"));
    EXPECT_TRUE(has_line(script, "set title \"run \\\"A\\\"\\\\1 : position differences\""));
    // image_names gives names as written to disk, without gnuplot quoting.
    EXPECT_EQ(image_names(script).front(), "out/it's_run \"A\"\\1_POS_DIFF.jpg");
}

TEST(plot_script_text, residuals_script_plots_every_parameter_of_every_file) {
    pathscore_options options = base_options("NED_NED_HPR", "PS_text_file");
    options.residuals_plotting_ON_ = true;
    // Two files with 3 and 1 parameters: one overview image per file, then one image per
    // parameter, numbered file first.
    options.add_residuals_file("data/day1.res", 3);
    options.add_residuals_file("day2.res", 1);
    const std::string script = residuals_commands(run_plan(options));
    EXPECT_EQ(
        script.rfind("unset output\nunset xrange\nunset yrange\nunset colorbox\nunset rmargin\nunset lmargin\n"
                     "unset multiplot\nset terminal jpeg size 1024, 768\n",
                     0),
        0u);
    const std::string block = block_of(script, "# RESIDUALS FILE PLOT (data/day1.res)");
    EXPECT_TRUE(has_line(block, "set output 'out/run_T1_RES_1.jpg'"));
    EXPECT_TRUE(has_line(block, "set ylabel 'Residual value'"));
    // Residual k is read from column k + 1; column 1 is time.
    EXPECT_TRUE(has_line(block,
                         "plot 'data/day1.res' u 1:2 w l title 'R#1', 'data/day1.res' u 1:3 w l title 'R#2', "
                         "'data/day1.res' u 1:4 w l title 'R#3'"));
    EXPECT_TRUE(has_line(script, "set ylabel 'Residual #3 value'"));
    EXPECT_TRUE(has_line(script, "plot 'data/day1.res' u 1:4 w l lc rgb '#e88527' notitle"));
    const std::vector<std::string> expected = {"out/run_T1_RES_1.jpg",   "out/run_T1_RES_1_1.jpg",
                                               "out/run_T1_RES_1_2.jpg", "out/run_T1_RES_1_3.jpg",
                                               "out/run_T1_RES_2.jpg",   "out/run_T1_RES_2_1.jpg"};
    EXPECT_EQ(image_names(script), expected);
}

TEST(plot_script_text, redundancies_script_reads_the_result_file_for_controllability_and_sensitivity) {
    pathscore_options options = base_options("NED_NED_HPR", "PS_text_file");
    options.redundancies_plotting_ON_ = true;
    // The result file takes the output base plus the stem of the redundancies file, with no
    // directory or extension, so "data/run1.red" becomes "out/run_run1.txt".
    options.add_redundancies_file("data/run1.red", 2);
    const std::string script = redundancies_commands(run_plan(options));
    EXPECT_TRUE(has_line(script, "# REDUNDANCIES FILE PLOT (data/run1.red)"));
    EXPECT_TRUE(has_line(script, "set ylabel 'Redundancy value'"));
    EXPECT_TRUE(has_line(script, "set ylabel 'Redundancy #2 value'"));
    EXPECT_TRUE(has_line(script, "# REDUNDANCIES Controllability PLOT (data/run1.red)"));
    EXPECT_TRUE(has_line(script, "# REDUNDANCIES Sensitivity PLOT (data/run1.red)"));
    EXPECT_TRUE(has_line(script, "set ylabel 'Controllability Parameter of red. #2'"));
    EXPECT_TRUE(has_line(script, "set ylabel 'Sensitivity Parameter of red. #1'"));
    // result file: time, then redundancy, controllability, sensitivity of each parameter
    EXPECT_TRUE(has_line(script, "plot 'out/run_run1.txt' u 1:6 w l lc rgb '#c72be3' notitle"));
    EXPECT_TRUE(has_line(script, "plot 'out/run_run1.txt' u 1:4 w l lc rgb '#59585c' notitle"));
    const std::vector<std::string> names = image_names(script);
    // One overview image plus redundancy, controllability and sensitivity images for each of the 2
    // parameters gives 7.
    EXPECT_EQ(names.size(), 1u + 3u * 2u);
    EXPECT_NE(std::find(names.begin(), names.end(), "out/run_T1_RED_CONTROL_1_2.jpg"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "out/run_T1_RED_SENSE_1_1.jpg"), names.end());
}


}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Texts from outside: every one lands inside a gnuplot string or a comment, never in a command

namespace {

/// Options with every plot on, in NED with the alarm limits, and the given outside texts.
pathscore_options every_plot(const std::string& base, const std::string& id, const std::string& input,
                             const std::vector<std::string>& residuals,
                             const std::vector<std::string>& redundancies) {
    // Turns on every switch so that each outside text reaches every kind of block. Residual
    // parameter counts cycle through 1, 2 and 3, and each redundancies file has 2.
    pathscore_options options = base_options("NED_NED_HPR", "PS_text_file");
    options.set_output_file(base);
    options.set_id(id);
    options.set_trajectory_input_file(input);
    options.position_plotting_ON_ = options.velocity_plotting_ON_ = options.attitude_plotting_ON_ = true;
    options.ext_position_plotting_ON_ = options.ext_velocity_plotting_ON_ = options.ext_attitude_plotting_ON_ =
        true;
    options.normalized_differences_H_ON_ = options.normalized_differences_G_ON_ = true;
    options.availability_test_ON_ = options.stanford_plotting_ON_ = true;
    options.residuals_plotting_ON_ = options.redundancies_plotting_ON_ = true;
    for (std::size_t k = 0; k < residuals.size(); ++k) options.add_residuals_file(residuals[k], 1 + k % 3);
    for (std::size_t k = 0; k < redundancies.size(); ++k) options.add_redundancies_file(redundancies[k], 2);
    return options;
}

// One plan feeds all six parts, so a text is checked wherever any banner or script uses it.
std::string all_scripts(const pathscore_options& options) {
    const run_plan plan(options);
    return main_banner(plan) + main_commands(plan) + residuals_banner(plan) + residuals_commands(plan) +
           redundancies_banner(plan) + redundancies_commands(plan);
}

}  // namespace

TEST(plot_script_text, quoting_of_outside_texts) {
    // Each case gives a raw text and the expected output of quoted_file_name, quoted_title and
    // comment_text.
    const struct {
        std::string text;
        std::string file_name;
        std::string title;
        std::string comment;
    } cases[] = {
        {"out/run", "'out/run'", "\"out/run\"", "out/run"},
        {"it's", "'it''s'", "\"it's\"", "it's"},
        {"x\" ; system \"touch PWNED\" ; \"", "'x\" ; system \"touch PWNED\" ; \"'",
         "\"x\\\" ; system \\\"touch PWNED\\\" ; \\\"\"", "x\" ; system \"touch PWNED\" ; \""},
        {"C:\\runs\\", "'C:\\runs\\'", "\"C:\\\\runs\\\\\"", "C:\\runs\\ (ends with a backslash)"},
        {"x`touch PWNED`", "'x`touch PWNED`'", "\"x\\140touch PWNED\\140\"", "x`touch PWNED`"},
        {"|touch PWNED", "'./|touch PWNED'", "\"|touch PWNED\"", "|touch PWNED"},
        {"<touch PWNED", "'./<touch PWNED'", "\"<touch PWNED\"", "<touch PWNED"},
        {"-", "'./-'", "\"-\"", "-"},
        {"'x", "'./''x'", "\"'x\"", "'x"},
        {"a'';system \"touch PWNED\";''", "\"a'';system \\\"touch PWNED\\\";''\"",
         "\"a'';system \\\"touch PWNED\\\";''\"", "a'';system \"touch PWNED\";''"},
        {"~/x", "'./~/x'", "\"~/x\"", "~/x"},
        {"/abs/$x", "'/abs/$x'", "\"/abs/$x\"", "/abs/$x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quoted_file_name(c.text), c.file_name) << c.text;
        EXPECT_EQ(quoted_title(c.text), c.title) << c.text;
        EXPECT_EQ(comment_text(c.text), c.comment) << c.text;
    }
    // A control character cannot be written safely in any of them: it is refused.
    for (const std::string& text : {std::string("run\nsystem \"touch PWNED\"\n#"), std::string("a\rb"),
                                    std::string("tab\there"), std::string("del\x7f"), std::string("x\x01")}) {
        EXPECT_THROW(quoted_file_name(text), e_bs_precondition_violation);
        EXPECT_THROW(quoted_title(text), e_bs_precondition_violation);
        EXPECT_THROW(comment_text(text), e_bs_precondition_violation);
    }
}

TEST(plot_script_text, random_outside_texts_never_add_or_change_a_command) {
    // Texts drawn from the characters that mean something to gnuplot or a shell, with now and then a
    // control character, which every script function must refuse.
    static const std::string alphabet = "ab/._-+'\"`\\|<>;#@$!~ (){}[]&*?=:,0";
    // A fixed seed makes every round repeatable, so a failing context can be rerun.
    std::mt19937 random(20261213);
    // Sets has_control through the reference without ever clearing it, so the flag covers every
    // text drawn in one round.
    const auto draw_text = [&](bool& has_control) {
        std::string text;
        const int length = std::uniform_int_distribution<int>(0, 14)(random);
        for (int k = 0; k < length; ++k) {
            // A control character appears with chance 1 in 300 per character. A round draws about
            // 6 texts of mean length 7, about 42 characters, so roughly 13% of rounds, about 52 of
            // 400, should be refused.
            if (std::uniform_int_distribution<int>(0, 299)(random) == 0) {
                static const char controls[] = {'\n', '\r', '\t', '\x01', '\x7f'};
                text += controls[std::uniform_int_distribution<int>(0, 4)(random)];
                has_control = true;
            } else {
                text += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
            }
        }
        return text;
    };
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        bool has_control = false;
        std::string base = draw_text(has_control);
        // The fixed prefixes and suffixes below keep the base, input, residuals and redundancies
        // names non-empty; the id alone may be empty.
        if (base.empty()) base = "o";
        const std::string id = draw_text(has_control);
        const std::string input = draw_text(has_control) + "i";
        std::vector<std::string> residuals(1 + round % 2);
        for (std::string& file : residuals) file = "r" + draw_text(has_control);
        std::vector<std::string> redundancies(1 + round % 2);
        for (std::string& file : redundancies) file = draw_text(has_control) + ".red";
        const pathscore_options options = every_plot(base, id, input, residuals, redundancies);
        const std::string context = "base [" + base + "] id [" + id + "] input [" + input + "] residuals [" +
                                    residuals[0] + "] redundancies [" + redundancies[0] + "]";
        // A round holding any control character must fail as a whole, since one refused text
        // anywhere is enough.
        if (has_control) {
            ++refused;
            EXPECT_THROW(all_scripts(options), e_bs_precondition_violation) << context;
            continue;
        }
        // The same numbers of residuals and redundancies files as the random options, so both
        // scripts have the same blocks and may differ only in quoted texts.
        const pathscore_options plain =
            every_plot("out/run", "T1", "data/flight.txt", std::vector<std::string>(residuals.size(), "day.res"),
                       std::vector<std::string>(redundancies.size(), "run.red"));
        // command_difference yields nullopt when the two scripts run the same commands.
        EXPECT_EQ(test_support::command_difference(all_scripts(options), all_scripts(plain)), std::nullopt)
            << context;
        // Stops after the first failing round so one fault does not repeat hundreds of times.
        if (HasFailure()) break;
    }
    // Bounds around the expected count of about 52 show that both branches ran often enough.
    EXPECT_GT(refused, 10);
    EXPECT_LT(refused, 200);
}
