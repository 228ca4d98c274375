// A trajectory assessed on its own, from the standalone template with the file names put in: a straight
// drive at 5 m/s with two drop-outs and a stated σ that varies epoch by epoch. Every figure of the summary's
// "trajectory" section is worked out here from the drive itself, and the page is opened in a browser.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <GeographicLib/LocalCartesian.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "browser.h"
#include "temp_dir.h"

using nlohmann::json;
using test_support::read_text;
using test_support::run_command;
using test_support::temp_dir;
using test_support::write_text;
namespace fs = std::filesystem;

namespace {

// PATHSCORE_EXE is a macro that the build must define as the path of the program under test.
const std::string exe = PATHSCORE_EXE;

// Holds the figures the summary is expected to report, computed while the drive is written, so the
// test never depends on the program's own arithmetic.
struct drive {
    std::vector<double> times;
    std::vector<double> sigma_horizontal, sigma_vertical;  // stated, m
    double length = 0.0;                                   // m, along the straight line
    std::size_t float_epochs = 0;                          // analysed epochs of quality 2
};

// Seconds 0..299 at 1 Hz without seconds 100..104 and 200..201: intervals of 6 s and 3 s.
drive write_drive(const temp_dir& dir) {
    // Local east, north and up coordinates around a fixed origin. Moving 3 m east and 4 m north
    // each second gives the 5 m/s straight line.
    const GeographicLib::LocalCartesian local(46.5, 6.6, 0.0);
    drive d;
    std::string text;
    for (int k = 0; k < 300; ++k) {
        // Dropping 100..104 leaves the interval 99→105 of 6 s, and dropping 200..201 leaves
        // 199→202 of 3 s. That leaves 300 − 7 = 293 epochs.
        if ((k >= 100 && k <= 104) || (k >= 200 && k <= 201)) continue;
        const double t = k;
        double lat = 0, lon = 0, h = 0;
        local.Reverse(3.0 * t, 4.0 * t, 0.0, lat, lon, h);
        // Each σ cycles with a different period (20, 7 and 13), so mean, median, 95th percentile
        // and maximum all differ.
        const double sn = 0.5 + 0.01 * (k % 20), se = 0.3 + 0.02 * (k % 7), su = 0.8 + 0.005 * (k % 13);
        // Every third second is flagged float (quality 2) and the rest fix (quality 1).
        const int quality = k % 3 == 0 ? 2 : 1;
        text += fmt::format("{:.3f} {:.12f} {:.12f} {:.6f} {:.4f} {:.4f} {:.4f} {}\n", t, lat, lon, h, sn, se, su, quality);
        if (quality == 2) ++d.float_epochs;
        // The line is straight at constant speed, so each interval, including the two gaps, adds 5
        // m per second: 5 × 299 = 1495 m in all.
        if (!d.times.empty()) d.length += 5.0 * (t - d.times.back());
        d.times.push_back(t);
        // Horizontal σ is the hypotenuse of the north and east σ. For k = 0 that is hypot(0.5,
        // 0.3) ≈ 0.583.
        d.sigma_horizontal.push_back(std::hypot(sn, se));
        d.sigma_vertical.push_back(su);
    }
    write_text(dir.file("drive.txt"), text);
    // The metadata maps the eight columns written above: time 1, position 2–4 in degrees and
    // metres, σ 5–7 in metres, quality 8 with its names.
    write_text(dir.file("drive.meta"),
               "NO_HEADER_ROWS 0\nNO_TOTAL_COLS 8\nCOL_TIME 1\nCOLS_POS 2 3 4\nCOLS_STD_POS 5 6 7\nUNITS_TIME s\n"
               "UNITS_POS deg deg m\nUNITS_STD_POS m m m\nCOL_QUALITY 8\nQUALITY_NAMES 1=fix 2=float\n");
    return d;
}

// The options of the standalone template with the drive's file names.
std::string template_options() {
    // The template is printed on stdout, and that text becomes the options file after the renames
    // below.
    const auto printed = run_command(exe + " --template standalone", fs::temp_directory_path().string());
    EXPECT_EQ(printed.exit_code, 0);
    std::string options = printed.out;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"my_trajectory.txt", "drive.txt"},
                                   {"my_trajectory.meta", "drive.meta"}}) {
        // The check shows the template really names the placeholder, so a renamed template fails
        // here instead of silently reading the wrong file.
        EXPECT_NE(options.find(from), std::string::npos) << options;
        // Every occurrence is replaced. The search resumes just past the inserted name, so text
        // already replaced is not scanned again.
        for (std::size_t at = options.find(from); at != std::string::npos; at = options.find(from, at + to.size()))
            options.replace(at, from.size(), to);
    }
    return options;
}

double sorted_percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    // Nearest-rank percentile: the k-th smallest value with k = ceil(p·n/100), never below 1. For
    // n = 293, p = 50 gives 146.5 → 147, and p = 95 gives 278.35 → 279. The 1e-9 keeps an exact
    // product that rounds slightly high from stepping one rank up.
    const std::size_t k = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(p * values.size() / 100.0 - 1e-9)));
    return values[k - 1];
}

void expect_four(const json& figures, const std::vector<double>& values, const std::string& name) {
    SCOPED_TRACE(name);
    double sum = 0.0;
    for (double v : values) sum += v;
    // The σ went through degrees and back at the epoch's place: within a micrometre; percentiles within 0.1 %.
    EXPECT_NEAR(figures["mean"].get<double>(), sum / values.size(), 1e-6);
    EXPECT_NEAR(figures["max"].get<double>(), *std::max_element(values.begin(), values.end()), 1e-6);
    for (const auto& [key, p] : {std::pair<const char*, double>{"p50", 50.0}, {"p95", 95.0}}) {
        // The summary may interpolate percentiles, so only 0.1 % agreement with the nearest rank
        // is required.
        const double exact = sorted_percentile(values, p);
        EXPECT_NEAR(figures[key].get<double>(), exact, 1e-3 * exact) << key;
    }
}

}  // namespace

TEST(standalone, the_template_assesses_a_trajectory_on_its_own_with_its_figures_and_page) {
    temp_dir dir;
    const drive d = write_drive(dir);
    write_text(dir.file("options.xml"), template_options());
    const auto result = run_command(exe + " options.xml", dir.path());
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;

    // The run writes its files into the working directory under the template's run name.
    const json s = json::parse(read_text(dir.file("my_run_SUMMARY.json")));
    // A standalone run has no reference, so the sections that compare against one must be absent.
    EXPECT_FALSE(s.contains("reference"));
    EXPECT_FALSE(s.contains("signed_error"));
    const json& t = s["trajectory"];
    EXPECT_DOUBLE_EQ(t["time_span"]["first"].get<double>(), 0.0);
    EXPECT_DOUBLE_EQ(t["time_span"]["last"].get<double>(), 299.0);
    EXPECT_DOUBLE_EQ(t["time_span"]["seconds"].get<double>(), 299.0);
    EXPECT_EQ(t["epochs"].get<std::size_t>(), d.times.size());
    EXPECT_NEAR(t["median_interval_s"].get<double>(), 1.0, 1e-9);
    // 293 epochs give 292 intervals over 299 s, about 0.977 Hz.
    EXPECT_NEAR(t["mean_rate_hz"].get<double>(), (d.times.size() - 1) / 299.0, 1e-12);
    // Gaps by the rule the summary states: longer than the median interval (1 s) by more than half of it.
    EXPECT_EQ(t["gaps"]["count"], 2);
    EXPECT_NEAR(t["gaps"]["longest_s"].get<double>(), 6.0, 1e-9);
    EXPECT_NEAR(t["gaps"]["total_s"].get<double>(), 9.0, 1e-9);
    EXPECT_NE(t["gaps"]["rule"].get<std::string>().find("median"), std::string::npos) << t["gaps"]["rule"];
    EXPECT_NEAR(t["length_m"].get<double>(), d.length, 1e-3 * d.length);
    expect_four(t["stated_sigma_m"]["horizontal"], d.sigma_horizontal, "horizontal σ");
    expect_four(t["stated_sigma_m"]["vertical"], d.sigma_vertical, "vertical σ");
    // The quality flag of each epoch, counted here.
    const json& flags = s["by_quality"]["flags"];
    EXPECT_EQ(flags["2"]["name"], "float");
    EXPECT_EQ(flags["2"]["epochs"].get<std::size_t>(), d.float_epochs);
    EXPECT_EQ(flags["1"]["epochs"].get<std::size_t>(), d.times.size() - d.float_epochs);
    const std::string text = read_text(dir.file("my_run_SUMMARY.txt"));
    EXPECT_NE(text.find("Trajectory\n  from 0.000 s to 299.000 s (299.000 s)"), std::string::npos) << text;

    // The page: its figures drawn without a word from gnuplot, and every image decoded in a browser.
    const std::string page = read_text(dir.file("my_run_REPORT.html"));
    // An empty log means gnuplot drew every figure without a warning or error.
    EXPECT_EQ(read_text(dir.file("my_run_REPORT_gnuplot.log")), "");
    EXPECT_NE(page.find("<th>Path length</th>"), std::string::npos);
    for (const char* figure : {"my_run_REPORT_trajectory_path.png", "my_run_REPORT_stated_sigma.png",
                               "my_run_REPORT_epoch_interval.png", "my_run_REPORT_solution_quality.png"})
        EXPECT_NE(page.find(std::string("src=\"") + figure + "\""), std::string::npos) << figure;
    std::size_t images = 0;
    // Counts img tags, starting each search one character past the last match.
    for (std::size_t at = page.find("<img "); at != std::string::npos; at = page.find("<img ", at + 1)) ++images;
    EXPECT_GE(images, 3u) << page;
    // Everything up to here is checked without a browser; only decoding the images needs Chromium.
    if (test_support::chromium().empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    const test_support::page_in_browser opened =
        test_support::open_in_browser(dir.path() / "my_run_REPORT.html", dir.path() / "profile");
    ASSERT_TRUE(opened.opened) << opened.failure;
    EXPECT_EQ(opened.messages, "");
    // Every img of the page must report a width, and zero would mean the image failed to decode.
    ASSERT_EQ(opened.image_widths.size(), images);
    for (std::size_t k = 0; k < images; ++k) EXPECT_GT(opened.image_widths[k], 0) << "image " << k;
}

TEST(standalone, an_assessment_with_every_switch_off_neither_needs_nor_reads_its_reference) {
    temp_dir dir;
    write_drive(dir);
    std::string options = template_options();
    // Names a reference file that does not exist, and turns off every statistic and plot that
    // would use it.
    const std::string idle =
        "<tPVA_external-assessment>"
        "<reference_solution><device type=\"general_text_file\" CS=\"LPH_ENU_HPR\">no_such_reference.txt</device>"
        "</reference_solution><reference_solution_metadata><device>no_such_reference.meta</device>"
        "</reference_solution_metadata>"
        "<position><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></position>"
        "<velocity><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></velocity>"
        "<attitude><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></attitude></tPVA_external-assessment>";
    const std::string anchor = "</tPVA_quality_assessment_control>";
    // The anchor must be present: inserting at npos would throw std::out_of_range and fail the
    // test.
    options.insert(options.find(anchor), idle);
    write_text(dir.file("options.xml"), options);
    const auto result = run_command(exe + " options.xml", dir.path());
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    // The warning goes both to stderr and to the program's error file.
    EXPECT_NE(result.err.find("WARN: The reference solution is ignored"), std::string::npos) << result.err;
    const std::string errors = read_text(dir.file("Pathscore.err"));
    EXPECT_NE(errors.find("The reference solution is ignored"), std::string::npos) << errors;
    const json s = json::parse(read_text(dir.file("my_run_SUMMARY.json")));
    // A successful run with a missing reference file shows it was never opened.
    EXPECT_FALSE(s.contains("reference"));
    EXPECT_TRUE(s.contains("trajectory"));
}
