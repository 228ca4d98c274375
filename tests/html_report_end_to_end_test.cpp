// The page of a run with html_report_ON: its figures drawn by the real gnuplot, the page opened in a real
// headless browser, a run with a data gap, a run with one protection level a hundred times the others (no
// label on the Stanford diagrams' data, checked on the pixels), and a run without gnuplot.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "browser.h"
#include "output/accuracy_summary.h"
#include "png_image.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::run_command;
using test_support::temp_dir;
using test_support::write_text;

namespace {

const std::string exe = PATHSCORE_EXE;

// The figures of the example's page: every one its options allow.
constexpr std::size_t example_figures = 14;
// Its first two minutes: no segment of the example's segments file lies in them.
constexpr std::size_t short_example_figures = example_figures - 1;

void copy_example(const temp_dir& dir) {
    const fs::path examples = fs::path(PATHSCORE_SOURCE_DIR) / "examples";
    fs::copy_file(examples / "pathscore_options.xml", dir.path() / "pathscore_options.xml");
    fs::copy(examples / "data", dir.path() / "data", fs::copy_options::recursive);
    fs::create_directory(dir.path() / "out");
}

// The example cut to its first `lines` lines of trajectory and reference (two minutes of the drive), for
// tests that run it many times.
void copy_short_example(const temp_dir& dir, std::size_t lines = 1200) {
    copy_example(dir);
    for (const char* file : {"data/trajectory.txt", "data/reference.txt"}) {
        std::istringstream in(read_text(dir.file(file)));
        std::string kept;
        std::string line;
        for (std::size_t k = 0; k < lines && std::getline(in, line); ++k) kept += line + "\n";
        write_text(dir.file(file), kept);
    }
}

// The example's options with another output prefix (written as XML text).
void set_output_prefix(const temp_dir& dir, const std::string& prefix) {
    std::string xml_prefix;
    for (const char c : prefix) {
        if (c == '<') xml_prefix += "&lt;";
        else if (c == '>') xml_prefix += "&gt;";
        else if (c == '&') xml_prefix += "&amp;";
        else xml_prefix += c;
    }
    std::string options = read_text(dir.file("pathscore_options.xml"));
    const std::string from = ">out/example<";
    options.replace(options.find(from), from.size(), ">" + xml_prefix + "<");
    write_text(dir.file("pathscore_options.xml"), options);
}

// Every file below dir named `name`.
std::vector<fs::path> files_named(const fs::path& dir, const std::string& name) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.path().filename() == name) found.push_back(entry.path());
    return found;
}

// A program named gnuplot, first on PATH, that runs `body` (a shell script) instead of drawing.
std::string with_fake_gnuplot(const temp_dir& dir, const std::string& body) {
    fs::create_directories(dir.path() / "fake_bin");
    write_text(dir.file("fake_bin/gnuplot"), "#!/bin/sh\n" + body + "\n");
    fs::permissions(dir.file("fake_bin/gnuplot"), fs::perms::owner_all);
    return "PATH='" + dir.file("fake_bin") + ":/usr/bin:/bin' ";
}

// The images the page shows, in order (the src of every img).
std::vector<std::string> page_images(const std::string& page) {
    std::vector<std::string> images;
    const std::regex img("<img src=\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), img); it != std::sregex_iterator(); ++it)
        images.push_back((*it)[1]);
    return images;
}

// Width and height of a PNG file from its header; 0 × 0 when it is not a PNG.
std::pair<std::uint32_t, std::uint32_t> png_size(const fs::path& file) {
    const std::string bytes = read_text(file.string());
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
    auto big_endian = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
        return v;
    };
    return {big_endian(16), big_endian(20)};
}

// gnuplot's messages of the run: nothing when every figure was drawn without a warning.
void expect_figures_drawn_silently(const temp_dir& dir, const std::string& page) {
    EXPECT_TRUE(fs::exists(dir.file("out/example_REPORT_gnuplot.log")));
    EXPECT_EQ(read_text(dir.file("out/example_REPORT_gnuplot.log")), "");
    EXPECT_EQ(page.find("The figures were not drawn"), std::string::npos);
}

// The times of an errors data file, one list per run of lines between two empty lines.
std::vector<std::vector<double>> time_runs(const std::string& data) {
    std::vector<std::vector<double>> runs(1);
    std::istringstream in(data);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) {
            if (!runs.back().empty()) runs.emplace_back();
            continue;
        }
        if (line[0] == '#') continue;
        runs.back().push_back(std::stod(line));
    }
    if (runs.back().empty()) runs.pop_back();
    return runs;
}

// The commands of one figure in the figures script: from its "# anchor" line to the next figure's.
std::string figure_block(const std::string& script, const std::string& anchor) {
    const std::size_t start = script.find("\n# " + anchor + "\n");
    if (start == std::string::npos) return std::string();
    const std::size_t end = script.find("\n\n# ", start + 1);
    return script.substr(start + 1, end == std::string::npos ? std::string::npos : end - start);
}

// A rectangle of pixels, rows counted from the top, bounds included.
struct pixel_box {
    int left, top, right, bottom;
    bool meets(const pixel_box& o) const {
        return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom;
    }
};

std::ostream& operator<<(std::ostream& os, const pixel_box& b) {
    return os << "[" << b.left << ".." << b.right << "] x [" << b.top << ".." << b.bottom << "]";
}

// The bounding boxes of the groups of marked pixels, a group joining pixels at most `reach` apart (the
// letters of one line of text).
std::vector<pixel_box> groups_of(const std::vector<bool>& marked, int width, int height, int reach) {
    std::vector<bool> seen(marked.size(), false);
    std::vector<pixel_box> boxes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            if (!marked[at] || seen[at]) continue;
            pixel_box box{x, y, x, y};
            std::vector<std::pair<int, int>> open = {{x, y}};
            seen[at] = true;
            while (!open.empty()) {
                const auto [px, py] = open.back();
                open.pop_back();
                box = {std::min(box.left, px), std::min(box.top, py), std::max(box.right, px), std::max(box.bottom, py)};
                for (int ny = std::max(0, py - reach); ny <= std::min(height - 1, py + reach); ++ny)
                    for (int nx = std::max(0, px - reach); nx <= std::min(width - 1, px + reach); ++nx) {
                        const std::size_t n = static_cast<std::size_t>(ny) * width + nx;
                        if (marked[n] && !seen[n]) {
                            seen[n] = true;
                            open.emplace_back(nx, ny);
                        }
                    }
            }
            boxes.push_back(box);
        }
    return boxes;
}

// Checks, on the pixels, that no text label of a Stanford diagram lies on its plot: the figure is drawn
// again by gnuplot without its labels, and the pixels that differ from the page's image are the labels'.
// Every group of them must be outside the plot's rectangle (which gnuplot reports), and drawn where the
// image without labels is blank: over nothing, neither data nor lines nor axes nor the colour scale.
// Also checks that the data are not crowded into a corner of the plot.
void expect_labels_off_the_data(const fs::path& out, const std::string& anchor) {
    SCOPED_TRACE(anchor);
    const std::string script = read_text((out / "example_REPORT_FIGURES.plt").string());
    std::string block = figure_block(script, anchor);
    ASSERT_FALSE(block.empty());
    std::istringstream lines(block);
    std::string variant;
    int labels = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("set label", 0) == 0) {
            ++labels;
            continue;
        }
        if (line.rfind("set output", 0) == 0) line = "set output 'unlabelled.png'";
        variant += line + "\n";
    }
    EXPECT_GE(labels, 12) << "the title, the alarm limits, the region table, the colour scale";
    variant += "set print 'plot_area.txt'\nprint GPVAL_TERM_XMIN, GPVAL_TERM_XMAX, GPVAL_TERM_YMIN, GPVAL_TERM_YMAX\n";
    write_text((out / "unlabelled.plt").string(), variant);
    const auto drawn = run_command("gnuplot unlabelled.plt", out);
    ASSERT_EQ(drawn.exit_code, 0) << drawn.err;
    EXPECT_EQ(drawn.err, "");

    const test_support::png_image page = test_support::png_image::read((out / ("example_REPORT_" + anchor + ".png")).string());
    const test_support::png_image bare = test_support::png_image::read((out / "unlabelled.png").string());
    ASSERT_FALSE(page.empty());
    ASSERT_EQ(page.width, bare.width);
    ASSERT_EQ(page.height, bare.height);
    std::istringstream area(read_text((out / "plot_area.txt").string()));
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    ASSERT_TRUE(area >> x_min >> x_max >> y_min >> y_max);
    // gnuplot counts rows from the bottom; the box takes in the border and its tick marks.
    const pixel_box plot{static_cast<int>(x_min) - 2, page.height - 1 - static_cast<int>(y_max) - 2,
                         static_cast<int>(x_max) + 2, page.height - 1 - static_cast<int>(y_min) + 2};

    std::vector<bool> label_pixels(static_cast<std::size_t>(page.width) * page.height, false);
    int over_something = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const std::uint8_t* a = page.at(x, y);
            const std::uint8_t* b = bare.at(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 24) continue;
            label_pixels[static_cast<std::size_t>(y) * page.width + x] = true;
            if (b[0] < 245 || b[1] < 245 || b[2] < 245) ++over_something;
        }
    EXPECT_EQ(over_something, 0) << "label pixels drawn over something else";
    const std::vector<pixel_box> boxes = groups_of(label_pixels, page.width, page.height, 4);
    EXPECT_GE(boxes.size(), 8u);
    for (const pixel_box& box : boxes) EXPECT_FALSE(box.meets(plot)) << "label " << box << " on the plot " << plot;

    // The data's bins (the blues of the colour scale) reach across most of the plot, not one corner.
    int left = page.width, right = -1, top = page.height, bottom = -1;
    for (int y = plot.top + 3; y <= plot.bottom - 3; ++y)
        for (int x = plot.left + 3; x <= plot.right - 3; ++x) {
            const std::uint8_t* p = page.at(x, y);
            if (p[0] < 140 && p[2] > p[0] + 40) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    ASSERT_GE(right, 0) << "no data drawn";
    EXPECT_GE(right - left, 0.4 * (plot.right - plot.left));
    EXPECT_GE(bottom - top, 0.4 * (plot.bottom - plot.top));
}

// One example run with the page, shared by the tests that only read it.
class example_page : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new temp_dir;
        copy_example(*dir_);
        result_ = new test_support::command_result(run_command(exe + " pathscore_options.xml", dir_->path()));
    }
    static void TearDownTestSuite() {
        delete result_;
        delete dir_;
    }
    static temp_dir* dir_;
    static test_support::command_result* result_;
};

temp_dir* example_page::dir_ = nullptr;
test_support::command_result* example_page::result_ = nullptr;

}  // namespace

TEST_F(example_page, every_figure_is_drawn_without_a_gnuplot_word_and_the_page_shows_it) {
    ASSERT_EQ(result_->exit_code, 0) << result_->out << result_->err;
    const std::string page = read_text(dir_->file("out/example_REPORT.html"));
    expect_figures_drawn_silently(*dir_, page);

    const std::vector<std::string> images = page_images(page);
    const std::vector<std::string> expected = {
        "example_REPORT_position_error.png",      "example_REPORT_signed_position_error.png",
        "example_REPORT_error_cdf.png",           "example_REPORT_map.png",
        "example_REPORT_stanford_horizontal.png", "example_REPORT_stanford_vertical.png",
        "example_REPORT_nees.png",                "example_REPORT_velocity_error.png",
        "example_REPORT_signed_velocity_error.png", "example_REPORT_attitude_error.png",
        "example_REPORT_relative_error.png",      "example_REPORT_relative_error_percent.png",
        "example_REPORT_relative_error_time.png", "example_REPORT_segment_errors.png"};
    EXPECT_EQ(images, expected);
    for (const std::string& image : images) {
        const auto size = png_size(dir_->path() / "out" / image);
        EXPECT_GT(size.first, 500u) << image;
        EXPECT_GT(size.second, 500u) << image;
        // The page states each image's size, so that the layout does not move while they load.
        EXPECT_NE(page.find(image + "\" alt=\""), std::string::npos) << image;
        EXPECT_NE(page.find("width=\"" + std::to_string(size.first) + "\" height=\"" + std::to_string(size.second)),
                  std::string::npos)
            << image;
    }
    // Summary table, file names and the run's status; no placeholder left, no script.
    for (const char* text : {"<th>CEP (horizontal 50 %)</th>", "<th>R95 (horizontal 95 %)</th>", "<th>Vertical 95 %</th>",
                             "<code>data/trajectory.txt</code>", "<code>data/reference.txt</code>",
                             "<code>pathscore_options.xml</code>", "status-SUCCESS", "The run gave no warning."})
        EXPECT_NE(page.find(text), std::string::npos) << text;
    // The three "normal operation" figures each name the test they come from: the 3D availability test of the
    // table and the summary, and the protection level of each Stanford diagram.
    for (const char* text : {"<th>Integrity test</th><td class=\"value\">3D availability test: G = chi2_3",
                             "<th>Normal operation (3D availability test)</th>",
                             "against the horizontal protection level HPL = sqrt(chi2_2(1 - integrity_risk)",
                             "against the vertical protection level VPL = sqrt(chi2_1(1 - integrity_risk)·C_DD)",
                             "by this diagram&#39;s test."})
        EXPECT_NE(page.find(text), std::string::npos) << text;
    EXPECT_NE(read_text(dir_->file("out/example_SUMMARY.txt"))
                  .find("Integrity over 11948 epochs, by the 3D availability test"),
              std::string::npos);
    EXPECT_EQ(page.find("{{"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos) << "the page must work offline";

    // The page's R95 is the summary's.
    const std::string summary = read_text(dir_->file("out/example_SUMMARY.txt"));
    const std::smatch r95 = [&] {
        std::smatch m;
        std::regex_search(page, m, std::regex("R95 \\(horizontal 95 %\\)</th><td class=\"value\">([0-9.]+) m"));
        return m;
    }();
    ASSERT_EQ(r95.size(), 2u);
    EXPECT_NE(summary.find(r95[1].str()), std::string::npos) << r95[1] << "\n" << summary;
}

TEST_F(example_page, the_summary_holds_the_relative_errors_and_segments_under_their_keys) {
    ASSERT_EQ(result_->exit_code, 0) << result_->out << result_->err;
    const nlohmann::json summary = nlohmann::json::parse(read_text(dir_->file("out/example_SUMMARY.json")));
    const nlohmann::json& relative = summary["relative_error"];
    for (const char* length : {"100", "200", "400", "800"}) {
        SCOPED_TRACE(length);
        const nlohmann::json& entry = relative["by_distance"][length];
        EXPECT_GT(entry["pairs"].get<std::uint64_t>(), 8000u);
        EXPECT_GT(entry["dropped"].get<std::uint64_t>(), 0u) << "the data gaps and the end drop starts";
        for (const char* key : {"horizontal", "vertical", "3d"})
            for (const char* figure : {"count", "mean", "rms", "max", "p50", "p68", "p95", "p99", "p99_9"})
                EXPECT_TRUE(entry["position_m"][key].contains(figure)) << key << " " << figure;
        for (const char* key : {"position_percent", "pose_translation_m", "pose_rotation_deg"})
            EXPECT_EQ(entry[key]["count"], entry["pairs"]) << key;
        EXPECT_TRUE(entry["sketches"].contains("3d"));
    }
    for (const char* duration : {"1", "10", "60"}) EXPECT_TRUE(relative["by_time"].contains(duration)) << duration;
    // The record file of the pairs holds every pair, and its 3D relative position errors are the summary's.
    std::uint64_t pairs = 0;
    for (const char* group : {"by_distance", "by_time"})
        for (const auto& [key, entry] : relative[group].items()) pairs += entry["pairs"].get<std::uint64_t>();
    // Its kind column is a word: "path" or "time".
    const auto records = test_support::number_rows(
        std::regex_replace(read_text(dir_->file("out/example_RELATIVE.txt")), std::regex(" path | time "), " 0 "));
    EXPECT_EQ(records.size(), pairs);
    double max_800 = 0.0;
    for (const auto& row : records)
        if (row.size() == 9 && row[3] == 800.0)
            max_800 = std::max(max_800, std::sqrt(row[6] * row[6] + row[7] * row[7] + row[8] * row[8]));
    EXPECT_NEAR(max_800, relative["by_distance"]["800"]["position_m"]["3d"]["max"].get<double>(), 1e-9);
    for (const char* key : {"pose_translation_percent", "pose_rotation_deg_per_m", "position_percent"})
        EXPECT_TRUE(relative["averages"].contains(key)) << key;

    // The outage: its error grows through it, to about the 20 m horizontal error of its end.
    const nlohmann::json& list = summary["segments"]["list"];
    ASSERT_EQ(list.size(), 3u);
    const nlohmann::json& outage = list[0];
    EXPECT_EQ(outage["label"], "outage");
    EXPECT_EQ(outage["compared"], 901);
    for (const char* key : {"horizontal_max", "vertical_max", "horizontal_final", "vertical_final"})
        EXPECT_TRUE(outage.contains(key)) << key;
    double previous = 0.0;
    for (const char* after : {"10", "30", "60", "end"}) {
        const double grown = outage["drift_m"][after]["horizontal"].get<double>();
        EXPECT_GT(grown, previous) << after;
        previous = grown;
    }
    EXPECT_NEAR(previous, outage["horizontal_final"].get<double>() - outage["horizontal_first"].get<double>(), 1.0);
    EXPECT_FALSE(list[1]["drift_m"].contains("60")) << "the float stretch lasts 40 s";
    for (const char* label : {"outage", "float", "urban"})
        EXPECT_EQ(summary["segments"]["by_label"][label]["horizontal"]["count"],
                  list[label == std::string("outage") ? 0 : label == std::string("float") ? 1 : 2]["compared"]);

    const std::string text = read_text(dir_->file("out/example_SUMMARY.txt"));
    for (const char* line : {"over 100 m: 11458 pairs", "over 60 s:", "Relative pose error, mean", "Segments", "outage"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(example_page, the_signed_error_figures_draw_the_differences_records_with_the_input_s_stated_sigma) {
    ASSERT_EQ(result_->exit_code, 0) << result_->out << result_->err;
    const auto figure = test_support::number_rows(read_text(dir_->file("out/example_REPORT_signed.dat")));
    const auto differences = test_support::number_rows(read_text(dir_->file("out/example_DIFF.txt")));
    const auto input = test_support::number_rows(read_text(dir_->file("data/trajectory.txt")));
    ASSERT_EQ(figure.size(), differences.size());
    ASSERT_GT(figure.size(), 11000u);
    std::size_t next_input = 0;
    for (std::size_t k = 0; k < figure.size(); k += 97) {
        const std::vector<double>& f = figure[k];
        const std::vector<double>& d = differences[k];
        ASSERT_EQ(f.size(), 13u);
        EXPECT_NEAR(f[0], d[0] - differences[0][0], 1e-6);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(f[1 + axis], d[1 + axis], 2e-6) << "position, epoch " << k << ", axis " << axis;
            EXPECT_NEAR(f[7 + axis], d[4 + axis], 2e-6) << "velocity, epoch " << k << ", axis " << axis;
        }
        // The stated σ of the same epoch of the input: latitude and longitude σ in degrees (about 111 km a
        // degree, times the cosine of the latitude across), height σ in metres; velocity σ East, North, Up
        // on the North, East, Down axes.
        while (next_input < input.size() && input[next_input][0] < d[0] - 1e-6) ++next_input;
        ASSERT_LT(next_input, input.size());
        const std::vector<double>& e = input[next_input];
        ASSERT_NEAR(e[0], d[0], 1e-6);
        const double metres_per_degree = 6371000.0 * M_PI / 180.0;
        EXPECT_NEAR(f[4], e[10] * metres_per_degree, 0.01 * f[4]);
        EXPECT_NEAR(f[5], e[11] * metres_per_degree * std::cos(e[1] * M_PI / 180.0), 0.01 * f[5]);
        // (the covariance turned onto the output's axes moves them by a few micrometres)
        EXPECT_NEAR(f[6], e[12], 1e-4 * f[6]);
        EXPECT_NEAR(f[10], e[14], 1e-4 * f[10]);
        EXPECT_NEAR(f[11], e[13], 1e-4 * f[11]);
        EXPECT_NEAR(f[12], e[15], 1e-4 * f[12]);
    }
    // Three panels, each with its band of ±3σ, on the output's axes.
    const std::string block = figure_block(read_text(dir_->file("out/example_REPORT_FIGURES.plt")), "signed_position_error");
    EXPECT_NE(block.find("set multiplot layout 3,1"), std::string::npos);
    for (const char* axis : {"North [m]", "East [m]", "Down [m]"}) EXPECT_NE(block.find(axis), std::string::npos) << axis;
    std::size_t bands = 0;
    for (std::size_t at = block.find("with filledcurves"); at != std::string::npos; at = block.find("with filledcurves", at + 1))
        ++bands;
    EXPECT_EQ(bands, 3u);
}

TEST_F(example_page, the_page_opens_in_headless_chromium_with_every_image_decoded_and_no_console_message) {
    ASSERT_EQ(result_->exit_code, 0) << result_->out << result_->err;
    if (test_support::chromium().empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    const fs::path out = dir_->path() / "out";
    const std::size_t images = page_images(read_text((out / "example_REPORT.html").string())).size();
    ASSERT_GT(images, 0u);
    const test_support::page_in_browser opened =
        test_support::open_in_browser(out / "example_REPORT.html", dir_->path() / "profile", out / "shot.png");
    ASSERT_TRUE(opened.opened) << opened.failure;
    EXPECT_EQ(opened.messages, "");
    const auto shot_size = png_size(out / "shot.png");
    EXPECT_EQ(shot_size.first, 1100u);
    EXPECT_EQ(shot_size.second, 3000u);
    ASSERT_EQ(opened.image_widths.size(), images);
    for (std::size_t k = 0; k < images; ++k) EXPECT_GT(opened.image_widths[k], 0) << "image " << k;
}

TEST(html_report, a_60_s_data_gap_breaks_the_lines_and_every_figure_is_still_drawn_silently) {
    temp_dir dir;
    copy_example(dir);
    // 60 s of input taken out in the middle of the drive.
    const std::string input = read_text(dir.file("data/trajectory.txt"));
    std::istringstream in(input);
    std::ostringstream kept;
    int dropped = 0;
    for (std::string line; std::getline(in, line);) {
        const bool record = !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]));
        const double t = record ? std::stod(line) : 0.0;
        if (record && t >= 346000.0 && t < 346060.0) {
            ++dropped;
            continue;
        }
        kept << line << '\n';
    }
    ASSERT_EQ(dropped, 600);
    write_text(dir.file("data/trajectory.txt"), kept.str());

    const auto result = run_command(exe + " pathscore_options.xml", dir.path());
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    const std::string page = read_text(dir.file("out/example_REPORT.html"));
    expect_figures_drawn_silently(dir, page);
    EXPECT_EQ(page_images(page).size(), example_figures);

    // No line of the figures joins two epochs across the gap: within a run of lines the epochs are at
    // most the gap threshold (0.5 s) apart, and one run ends where the gap starts.
    const std::vector<std::vector<double>> runs = time_runs(read_text(dir.file("out/example_REPORT_errors.dat")));
    bool gap_found = false;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        for (std::size_t k = 1; k < runs[r].size(); ++k) ASSERT_LE(runs[r][k] - runs[r][k - 1], 0.5 + 1e-6);
        if (r > 0 && runs[r].front() - runs[r - 1].back() >= 60.0) gap_found = true;
    }
    EXPECT_TRUE(gap_found);
    // The map breaks at the same places.
    const std::string map = read_text(dir.file("out/example_REPORT_map.dat"));
    std::size_t map_breaks = 0;
    for (std::size_t at = map.find("\n\n"); at != std::string::npos; at = map.find("\n\n", at + 1)) ++map_breaks;
    EXPECT_EQ(map_breaks + 1, runs.size());
}

TEST(html_report, one_160_m_protection_level_leaves_every_figure_readable_with_no_label_on_the_stanford_data) {
    temp_dir dir;
    copy_example(dir);
    // One epoch whose stated horizontal σ is about 28 m: a protection level of about 160 m, a hundred
    // times the others (a filter's first float epoch).
    const std::string input = read_text(dir.file("data/trajectory.txt"));
    std::istringstream in(input);
    std::ostringstream changed;
    int outliers = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("346100.000 ", 0) == 0) {
            std::istringstream fields(line);
            std::vector<std::string> f;
            for (std::string w; fields >> w;) f.push_back(w);
            f[10] = f[11] = "2.5e-04";  // standard deviations of latitude and longitude, degrees
            line.clear();
            for (const std::string& w : f) line += (line.empty() ? "" : " ") + w;
            ++outliers;
        }
        changed << line << '\n';
    }
    ASSERT_EQ(outliers, 1);
    write_text(dir.file("data/trajectory.txt"), changed.str());

    const auto result = run_command(exe + " pathscore_options.xml", dir.path());
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    const std::string page = read_text(dir.file("out/example_REPORT.html"));
    expect_figures_drawn_silently(dir, page);
    EXPECT_EQ(page_images(page).size(), example_figures);

    // The outlier is in the horizontal diagram: a bin between 150 m and 180 m of protection level.
    std::istringstream bins(read_text(dir.file("out/example_REPORT_stanford_h.dat")));
    double largest = 0.0;
    for (std::string line; std::getline(bins, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        double error = 0, level = 0;
        fields >> error >> level;
        largest = std::max(largest, level);
    }
    EXPECT_GT(largest, 150.0);
    EXPECT_LT(largest, 180.0);

    for (const char* anchor : {"stanford_horizontal", "stanford_vertical"}) expect_labels_off_the_data(dir.path() / "out", anchor);
}

// The example's files with a GPS week before every record's seconds (TIME_FORMAT week_seconds).
void stamp_with_week(const temp_dir& dir, const std::string& name, int week) {
    std::istringstream data(read_text(dir.file("data/" + name + ".txt")));
    std::ostringstream stamped;
    for (std::string line; std::getline(data, line);) {
        const bool record = !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]));
        stamped << (record ? std::to_string(week) + " " : std::string()) << line << '\n';
    }
    write_text(dir.file("data/" + name + ".txt"), stamped.str());
    std::istringstream meta(read_text(dir.file("data/" + name + ".meta")));
    std::ostringstream shifted;
    for (std::string line; std::getline(meta, line);) {
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "NO_TOTAL_COLS" || tag.rfind("COLS_", 0) == 0) {
            shifted << tag;
            for (int column; fields >> column;) shifted << ' ' << column + 1;
            shifted << '\n';
        } else if (tag == "COL_TIME") {
            shifted << "TIME_FORMAT week_seconds\nCOL_TIME 1\n";
        } else {
            shifted << line << '\n';
        }
    }
    write_text(dir.file("data/" + name + ".meta"), shifted.str());
}

TEST(html_report, the_header_and_every_time_axis_name_the_gps_week_and_utc_time_and_an_unnamed_run_takes_its_input_name) {
    temp_dir dir;
    copy_example(dir);
    stamp_with_week(dir, "trajectory", 2296);
    stamp_with_week(dir, "reference", 2296);
    // The identifier a template writes, and no lineage name: the page is titled by the input file, and the
    // line under the title has no separator standing alone.
    std::string options = read_text(dir.file("pathscore_options.xml"));
    options.replace(options.find("<id>PS-EXAMPLE-001</id>"), 23, "<id>my_run</id>");
    const std::string name = "<name>Example trajectory assessment</name>";
    options.erase(options.find(name), name.size());
    write_text(dir.file("pathscore_options.xml"), options);

    const auto result = run_command(exe + " pathscore_options.xml", dir.path());
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    const std::string page = read_text(dir.file("out/example_REPORT.html"));
    expect_figures_drawn_silently(dir, page);

    EXPECT_NE(page.find("<title>trajectory.txt &middot; pathscore report</title>"), std::string::npos) << page.substr(0, 600);
    EXPECT_NE(page.find("<h1>trajectory.txt</h1>\n<p>pathscore report · pathscore "), std::string::npos) << page.substr(0, 900);
    EXPECT_NE(page.find("<tr><th>Run identifier</th><td><code>my_run</code></td></tr>"), std::string::npos);
    // GPS week 2296 began on 2024-01-07 00:00:00 GPS time, 18 leap seconds ahead of UTC (date -u -d
    // @$((315964800 + 2296 * 604800 + 345600 - 18)) gives 2024-01-10 23:59:42); the example compares from
    // 345600 s to 346800 s, its last epoch.
    EXPECT_NE(page.find("<p class=\"data-time\">Data of 2024-01-10, GPS week 2296: compared from GPS week 2296, "
                        "345600.000 s (2024-01-10 23:59:42.000 UTC) to GPS week 2296, 346800.000 s (2024-01-11 "
                        "00:19:42.000 UTC) (1200.000 s).</p>"),
              std::string::npos)
        << page.substr(0, 1200);
    // Every figure against time says where its 0 is.
    const std::string script = read_text(dir.file("out/example_REPORT_FIGURES.plt"));
    for (const char* anchor : {"position_error", "signed_position_error", "nees", "velocity_error",
                               "signed_velocity_error", "attitude_error"})
        EXPECT_NE(figure_block(script, anchor)
                      .find("set xlabel \"Time since the first compared epoch [s]; 0 = GPS week 2296, 345600.000 s "
                            "(2024-01-10 23:59:42.000 UTC)\""),
                  std::string::npos)
            << anchor;
    // Every requirement with its unit, rounded as the table's figures.
    EXPECT_NE(page.find("<th>Requirement horizontal_95</th><td class=\"value\">met: at most 5.000 m, value "),
              std::string::npos);
    EXPECT_NE(page.find("<th>Requirement min_compared_fraction</th><td class=\"value\">met: at least 90.00 %, value "
                        "100.0 %</td>"),
              std::string::npos);
}

TEST(html_report, without_gnuplot_the_run_succeeds_with_a_warning_and_the_page_says_so) {
    temp_dir dir;
    copy_example(dir);
    fs::create_directory(dir.path() / "empty");
    const auto result =
        run_command("PATH='" + (dir.path() / "empty").string() + "' " + exe + " pathscore_options.xml", dir.path());
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;

    const std::string err = read_text(dir.file("out/Pathscore.err"));
    EXPECT_NE(err.find("<status> WARN </status>"), std::string::npos) << err;
    EXPECT_NE(err.find("The figures of the HTML report were not drawn: gnuplot could not be started"),
              std::string::npos)
        << err;
    const std::string page = read_text(dir.file("out/example_REPORT.html"));
    EXPECT_NE(page.find("The figures were not drawn: gnuplot could not be started"), std::string::npos) << page;
    EXPECT_TRUE(page_images(page).empty());
    EXPECT_NE(page.find("<li><strong>WARN</strong>: The figures of the HTML report were not drawn"), std::string::npos);
    EXPECT_NE(page.find("<th>R95 (horizontal 95 %)</th>"), std::string::npos);
}

TEST(html_report, a_run_without_reference_draws_the_input_on_its_own) {
    temp_dir dir;
    copy_example(dir);
    std::string options = read_text(dir.file("pathscore_options.xml"));
    const std::size_t from = options.find("<tPVA_external-assessment>");
    const std::string end = "</tPVA_external-assessment>";
    options.erase(from, options.find(end) + end.size() - from);
    options.replace(options.find("<availability_test_ON>YES"), 25, "<availability_test_ON>NO");
    const std::string alarm = "<Alarm_Limit_Matrix>2 2 2 2 3 3</Alarm_Limit_Matrix>";
    options.erase(options.find(alarm), alarm.size());
    write_text(dir.file("pathscore_options.xml"), options);

    const auto result = run_command(exe + " pathscore_options.xml", dir.path());
    // The example's requirements need a comparison: missed, exit code 3.
    EXPECT_EQ(result.exit_code, 3) << result.out << result.err;
    const std::string page = read_text(dir.file("out/example_REPORT.html"));
    expect_figures_drawn_silently(dir, page);
    EXPECT_NE(page.find("<th>Epochs analysed</th><td class=\"value\">11948</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("Analysed (no comparison) from 345600.000 s to 346800.000 s (1200.000 s)"), std::string::npos);
    const std::vector<std::string> expected = {"example_REPORT_trajectory_path.png", "example_REPORT_stated_sigma.png",
                                               "example_REPORT_epoch_interval.png"};
    EXPECT_EQ(page_images(page), expected);

    // The figures' data against the input itself: one record an analysed epoch (every one), its
    // interval since the one before, its stated horizontal σ from the latitude and longitude σ (degrees,
    // about 111 km a degree, times the cosine of the latitude across), and a break at each of the 3 gaps.
    const auto input = test_support::number_rows(read_text(dir.file("data/trajectory.txt")));
    const std::string data = read_text(dir.file("out/example_REPORT_trajectory.dat"));
    const auto figure = test_support::number_rows(data);
    ASSERT_EQ(figure.size(), input.size());
    std::vector<double> gaps;
    for (std::size_t k = 0; k < figure.size(); ++k) {
        const std::vector<double>& f = figure[k];
        const std::vector<double>& e = input[k];
        ASSERT_EQ(f.size(), 7u);
        ASSERT_NEAR(f[0], e[0] - input[0][0], 1e-6);
        if (k == 0)
            EXPECT_TRUE(std::isnan(f[5]));
        else
            ASSERT_NEAR(f[5], e[0] - input[k - 1][0], 1e-6) << k;
        if (k > 0 && f[5] > 0.15) gaps.push_back(f[5]);
        const double metres_per_degree = 6371000.0 * M_PI / 180.0;
        const double sigma = std::hypot(e[10] * metres_per_degree, e[11] * metres_per_degree * std::cos(e[1] * M_PI / 180.0));
        ASSERT_NEAR(f[3], sigma, 0.01 * sigma) << k;
        ASSERT_NEAR(f[4], e[12], 1e-4 * e[12]) << k;
        EXPECT_TRUE(std::isnan(f[6])) << "no quality flag in this input";
    }
    // The README's three drop-outs of 1.5 s, 3 s and 0.8 s: intervals of 1.6 s, 3.1 s and 0.9 s.
    ASSERT_EQ(gaps.size(), 3u);
    EXPECT_NEAR(gaps[0], 1.6, 1e-6);
    EXPECT_NEAR(gaps[1], 3.1, 1e-6);
    EXPECT_NEAR(gaps[2], 0.9, 1e-6);
    std::size_t breaks = 0;
    for (std::size_t at = data.find("\n\n"); at != std::string::npos; at = data.find("\n\n", at + 1)) ++breaks;
    EXPECT_EQ(breaks, 3u);
    // Nothing written outside the output folder.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("_REPORT"), std::string::npos) << entry.path();
}

// gnuplot took a script name starting with "<" as a shell command and one starting with "-" as an option:
// the prefix out/<id >PWNED;# ran `id > PWNED` and the run ended SUCCESS, and a prefix starting with "-"
// drew nothing while the page listed 8 figures.
TEST(html_report, hostile_output_prefixes_run_nothing_and_every_run_draws_its_figures_or_says_it_did_not) {
    const char* const prefixes[] = {
        "out/<id >PWNED;#", "<touch PWNED", "out/-PWNED", "-x", "out/-", "out/|touch PWNED",
        "out/x'; system(\"touch PWNED\") #", "out/x\" ; system \"touch PWNED\" ; \"", "out/$(touch PWNED)",
        "out/`touch PWNED`"};
    for (const std::string prefix : prefixes) {
        temp_dir dir;
        copy_short_example(dir);
        set_output_prefix(dir, prefix);
        const auto result = run_command(exe + " pathscore_options.xml", dir.path());
        EXPECT_EQ(result.exit_code, 0) << prefix << "\n" << result.out << result.err;
        EXPECT_TRUE(files_named(dir.path(), "PWNED").empty()) << prefix << ": a command ran";

        const std::string page = read_text((dir.path() / (prefix + "_REPORT.html")).string());
        ASSERT_FALSE(page.empty()) << prefix << ": no page";
        const std::vector<std::string> images = page_images(page);
        const std::string folder = (dir.path() / prefix).parent_path().string();
        std::size_t drawn = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            const std::string stem = fs::path(prefix).filename().string() + "_REPORT_";
            if (name.rfind(stem, 0) != 0 || entry.path().extension() != ".png") continue;
            EXPECT_GT(png_size(entry.path()).first, 0u) << name;
            ++drawn;
        }
        EXPECT_EQ(drawn, images.size()) << prefix << ": the page shows other images than were drawn";
        if (images.size() < short_example_figures) {
            EXPECT_NE(read_text(dir.file("out/Pathscore.err")).find("were not"), std::string::npos) << prefix;
            EXPECT_TRUE(page.find("Not drawn") != std::string::npos || page.find("were not drawn") != std::string::npos)
                << prefix;
        }
        // gnuplot is happy with every name here: every figure is drawn.
        EXPECT_EQ(images.size(), short_example_figures) << prefix << "\n" << read_text((dir.path() / (prefix + "_REPORT_gnuplot.log")).string());
    }
}

// A gnuplot that ended with exit code 0 having drawn nothing left 8 broken images on the page, and an
// image of an earlier run passed for a figure of this one.
TEST(html_report, a_figure_gnuplot_did_not_draw_is_named_on_the_page_and_in_a_warning) {
    temp_dir dir;
    copy_short_example(dir);
    const auto first = run_command(exe + " pathscore_options.xml", dir.path());
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    ASSERT_EQ(page_images(read_text(dir.file("out/example_REPORT.html"))).size(), short_example_figures);

    // A gnuplot that draws nothing and says nothing: the images of the first run must not stand for it.
    const auto silent = run_command(with_fake_gnuplot(dir, "exit 0") + exe + " pathscore_options.xml", dir.path());
    EXPECT_EQ(silent.exit_code, 0) << silent.out << silent.err;
    std::string page = read_text(dir.file("out/example_REPORT.html"));
    EXPECT_TRUE(page_images(page).empty());
    std::size_t not_drawn = 0;
    for (std::size_t at = page.find("<p class=\"note\">Not drawn: "); at != std::string::npos;
         at = page.find("<p class=\"note\">Not drawn: ", at + 1))
        ++not_drawn;
    EXPECT_EQ(not_drawn, short_example_figures) << page;
    EXPECT_NE(page.find("Not drawn: Map of the reference path and the input"), std::string::npos);
    std::string err = read_text(dir.file("out/Pathscore.err"));
    EXPECT_NE(err.find("<status> WARN </status>"), std::string::npos);
    EXPECT_NE(err.find(fmt::format("The figures of the HTML report were not all drawn: {0} of {0} images are missing",
                                   short_example_figures)),
              std::string::npos)
        << err;

    // gnuplot draws, then one image is emptied and another removed: those two are named, the six others shown.
    const auto partial = run_command(
        with_fake_gnuplot(dir, "/usr/bin/gnuplot \"$@\" || exit $?\n: > example_REPORT_map.png\nrm -f example_REPORT_nees.png") +
            exe + " pathscore_options.xml",
        dir.path());
    EXPECT_EQ(partial.exit_code, 0) << partial.out << partial.err;
    page = read_text(dir.file("out/example_REPORT.html"));
    EXPECT_EQ(page_images(page).size(), short_example_figures - 2);
    EXPECT_NE(page.find("<code>example_REPORT_map.png</code>: an empty file"), std::string::npos) << page;
    EXPECT_NE(page.find("<code>example_REPORT_nees.png</code>: no image"), std::string::npos) << page;
    err = read_text(dir.file("out/Pathscore.err"));
    EXPECT_NE(err.find(fmt::format("2 of {} images are missing or not PNG images after gnuplot ended: "
                                   "example_REPORT_map.png (an empty file), example_REPORT_nees.png (no image)",
                                   short_example_figures)),
              std::string::npos)
        << err;
}

TEST_F(example_page, the_page_shows_the_signed_errors_table_and_the_trajectory_rows_of_the_summary) {
    ASSERT_EQ(result_->exit_code, 0) << result_->out << result_->err;
    const std::string page = read_text(dir_->file("out/example_REPORT.html"));
    const nlohmann::json s = nlohmann::json::parse(read_text(dir_->file("out/example_SUMMARY.json")));
    EXPECT_NE(page.find("<h2>Signed errors</h2>"), std::string::npos);
    // Each row as the summary's text rounds it.
    for (const char* axis : {"north", "east", "down"}) {
        const nlohmann::json& c = s["signed_error"]["position_m"][axis];
        const std::string row = fmt::format(
            "<tr><th>position {} (m)</th><td class=\"value\">{}</td><td class=\"value\">{}</td><td "
            "class=\"value\">{}</td>",
            axis, c["count"].get<std::uint64_t>(), accuracy_summary::figure_text(c["mean"].get<double>(), 3),
            accuracy_summary::figure_text(c["std"].get<double>(), 3));
        EXPECT_NE(page.find(row), std::string::npos) << row;
    }
    EXPECT_NE(page.find(fmt::format("<th>Path length</th><td class=\"value\">{} m</td>",
                                    accuracy_summary::figure_text(s["trajectory"]["length_m"].get<double>(), 3))),
              std::string::npos);
}

namespace {

// The stretches of the RTKLIB drive below, from its start: quality and error scale of each (fix, float, single,
// fix, float, fix).
const struct {
    double until_s;
    int q;
    double sigma_m;
} stretches[] = {{150, 1, 0.02}, {240, 2, 0.3}, {300, 5, 2.5}, {420, 1, 0.02}, {480, 2, 0.4}, {601, 1, 0.02}};

// An RTKLIB drive of 10 minutes at 5 Hz round a 150 m circle: fix, float and single stretches whose errors
// grow with their quality, against a 10 Hz reference, with a segments file.
void write_rtklib_drive(const temp_dir& dir) {
    constexpr double lat0 = 48.1, lon0 = 11.5, h0 = 520.0, first = 345600.0;
    const GeographicLib::LocalCartesian local(lat0, lon0, h0);
    const auto truth = [](double s, double (&enu)[3], double (&vel)[3]) {
        const double w = 10.0 / 150.0;  // 10 m/s on a 150 m circle
        enu[0] = 150.0 * std::sin(w * s);
        enu[1] = 150.0 * (1.0 - std::cos(w * s));
        enu[2] = 0.002 * s;
        vel[0] = 10.0 * std::cos(w * s);
        vel[1] = 10.0 * std::sin(w * s);
        vel[2] = 0.002;
    };
    std::mt19937_64 random(40);
    std::normal_distribution<double> unit(0.0, 1.0);
    std::string pos =
        "% program   : written by the test\n"
        "% (lat/lon/height=WGS84/ellipsoidal,Q=1:fix,2:float,3:sbas,4:dgps,5:single,6:ppp,ns=# of satellites)\n"
        "%  GPST                  latitude(deg) longitude(deg)  height(m)   Q  ns   sdn(m)   sde(m)   sdu(m)  sdne(m)  "
        "sdeu(m)  sdun(m) age(s)  ratio\n";
    double error[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k <= 3000; ++k) {
        const double s = 0.2 * k;
        std::size_t i = 0;
        while (s >= stretches[i].until_s) ++i;
        double enu[3], vel[3];
        truth(s, enu, vel);
        // A slowly wandering error of the stretch's size.
        for (double& e : error) e = 0.95 * e + 0.05 * stretches[i].sigma_m * 3.0 * unit(random);
        double lat, lon, h;
        local.Reverse(enu[0] + error[0], enu[1] + error[1], enu[2] + 1.5 * error[2], lat, lon, h);
        const double sd = stretches[i].sigma_m;
        pos += fmt::format("2295 {:10.3f} {:14.9f} {:14.9f} {:10.4f} {:3d} {:3d} {:8.4f} {:8.4f} {:8.4f} {:8.4f} {:8.4f} "
                           "{:8.4f} {:6.2f} {:6.1f}\n",
                           first + s, lat, lon, h, stretches[i].q, 9, sd, sd, 1.5 * sd, 0.0, 0.0, 0.0, 0.0, 3.5);
    }
    write_text(dir.file("drive.pos"), pos);
    std::string reference;
    for (int k = -5; k <= 6010; ++k) {
        const double s = 0.1 * k;
        double enu[3], vel[3];
        truth(s, enu, vel);
        double lat, lon, h;
        local.Reverse(enu[0], enu[1], enu[2], lat, lon, h);
        reference += fmt::format("2295 {:.3f} {:.11f} {:.11f} {:.5f} {:.6f} {:.6f} {:.6f}\n", first + s, lat, lon, h,
                                 vel[0], vel[1], vel[2]);
    }
    write_text(dir.file("reference.txt"), reference);
    write_text(dir.file("reference.meta"),
               "NO_HEADER_ROWS 0\nNO_TOTAL_COLS 8\nTIME_FORMAT week_seconds\nCOL_TIME 1\nCOLS_POS 3 4 5\n"
               "COLS_VEL 6 7 8\nUNITS_TIME s\nUNITS_POS deg deg m\n");
    // Two short segments after the single stretch, whose names cannot all stand side by side.
    write_text(dir.file("segments.csv"),
               fmt::format("start,end,label\n{},{},float\n{},{},single\n{},{},short 1\n{},{},short 2\n", first + 150.0,
                           first + 240.0, first + 240.0, first + 300.0, first + 300.0, first + 302.0, first + 302.0,
                           first + 304.0));
    double X = 0, Y = 0, Z = 0;
    GeographicLib::Geocentric::WGS84().Forward(lat0, lon0, h0, X, Y, Z);
    write_text(dir.file("options.xml"), fmt::format(R"(<?xml version="1.0"?>
<op_file_pathscore>
  <lineage><id>RTKLIB-DRIVE</id></lineage>
  <pathscore_monitor>
    <log><set_log_level>INFO</set_log_level><device type="text_file">log.xml</device></log>
    <err><set_err_level>WARN</set_err_level><device type="text_file">Pathscore.err</device></err>
  </pathscore_monitor>
  <PS_general_repository_folders><item>.</item></PS_general_repository_folders>
  <pathscore_IO>
    <input><trajectory><device type="rtklib_pos_file" CS="LPH_ENU_HPR">drive.pos</device></trajectory></input>
    <output>
      <device type="PS_text_file" CS="NED_NED_HPR">out/drive</device>
      <local_xyz_origin><X>{:.4f}</X><Y>{:.4f}</Y><Z>{:.4f}</Z></local_xyz_origin>
      <html_report_ON>YES</html_report_ON>
    </output>
  </pathscore_IO>
  <pathscore_control>
    <time_interval><epoch_first s="r">-</epoch_first><epoch_last s="r">-</epoch_last></time_interval>
    <integrity_risk>1e-7</integrity_risk>
    <Alarm_Limit_Matrix>2 2 2 2 3 3</Alarm_Limit_Matrix>
    <tPVA_analysis_control>
      <time><stat_ON>NO</stat_ON></time>
      <position><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON><length_ON>NO</length_ON></position>
      <velocity><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON><speed_ON>NO</speed_ON></velocity>
      <attitude><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></attitude>
    </tPVA_analysis_control>
    <tPVAX-fbs_extended_analysis_control><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></tPVAX-fbs_extended_analysis_control>
    <tPVA_quality_assessment_control>
      <tPVA_self-assessment><Cxx_analysis_ON>YES</Cxx_analysis_ON><availability_test_ON>NO</availability_test_ON></tPVA_self-assessment>
      <tPVA_external-assessment>
        <reference_solution><device type="general_text_file" CS="LPH_ENU_HPR">reference.txt</device></reference_solution>
        <reference_solution_metadata><device>reference.meta</device></reference_solution_metadata>
        <segments_file>segments.csv</segments_file>
        <position><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON></position>
        <velocity><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></velocity>
        <attitude><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></attitude>
      </tPVA_external-assessment>
    </tPVA_quality_assessment_control>
    <residuals_analysis_control><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></residuals_analysis_control>
  </pathscore_control>
</op_file_pathscore>
)",
                                                    X, Y, Z));
    fs::create_directory(dir.path() / "out");
}

}  // namespace

TEST(html_report, an_rtklib_drive_is_drawn_and_tabled_by_solution_quality_category) {
    temp_dir dir;
    write_rtklib_drive(dir);
    const auto r = run_command(exe + " options.xml", dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err << read_text(dir.file("Pathscore.err"));
    const std::string page = read_text(dir.file("out/drive_REPORT.html"));
    EXPECT_EQ(read_text(dir.file("out/drive_REPORT_gnuplot.log")), "");

    // The script: one colour a category, the same in every figure, and every category named in each key.
    const std::string script = read_text(dir.file("out/drive_REPORT_FIGURES.plt"));
    for (const char* entry : {"keyentry with points pt 5 ps 1.2 lc rgb '#2ca02c' title \"fix\"",
                              "keyentry with points pt 5 ps 1.2 lc rgb '#f28e1c' title \"float\"",
                              "keyentry with points pt 5 ps 1.2 lc rgb '#d62728' title \"single\""}) {
        std::size_t count = 0;
        for (std::size_t at = script.find(entry); at != std::string::npos; at = script.find(entry, at + 1)) ++count;
        EXPECT_EQ(count, 3u) << entry << ": the error, the signed errors and the map";
    }
    // On the map, where the laps run over each other, the float and single epochs drawn again over the fix ones.
    EXPECT_NE(script.find("using 3:($6 == $6 && $6 != 1 ? $4 : NaN)"), std::string::npos) << script;

    // Each compared epoch's flag in the figure data, as the stretch it was written in.
    const auto errors = test_support::number_rows(read_text(dir.file("out/drive_REPORT_errors.dat")));
    ASSERT_EQ(errors.size(), 3001u);
    for (const std::vector<double>& row : errors) {
        ASSERT_EQ(row.size(), 10u);
        std::size_t i = 0;
        while (row[0] >= stretches[i].until_s - 1e-6) ++i;
        ASSERT_EQ(row[9], stretches[i].q) << "at " << row[0] << " s";
    }

    // The segments shaded on the time axes, with their labels.
    EXPECT_NE(script.find("set label 1 \"float\" at first 195.000000, graph 1"), std::string::npos) << script;
    EXPECT_NE(script.find("set object 2 rect from first 240.000000, graph 0 to first 300.000000, graph 1 behind"),
              std::string::npos);
    // Names that would run into each other: the third on a second row inside the plot, the fourth left out.
    EXPECT_NE(script.find("set label 2 \"single\" at first 270.000000, graph 1 center offset 0,0.7"), std::string::npos);
    EXPECT_NE(script.find("set label 3 \"short 1\" at first 301.000000, graph 1 center offset 0,-0.9"), std::string::npos);
    EXPECT_EQ(script.find("set label 4 "), std::string::npos);

    // The table by quality: each quality named and coloured, its epochs, share and errors, the single epochs'
    // errors the largest.
    const std::regex row("<tr><th><span class=\"swatch\" style=\"background: (#[0-9a-f]{6})\"></span>([a-z]+) \\((\\d)\\)"
                         "</th><td class=\"value\">(\\d+)</td><td class=\"value\">([0-9.]+) %</td><td "
                         "class=\"value\">([0-9.]+) m</td><td class=\"value\">([0-9.]+) m</td><td class=\"value\">([0-9.]+) m</td></tr>");
    std::map<std::string, std::vector<std::string>> rows;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator(); ++it)
        rows[(*it)[2]] = {(*it)[1], (*it)[3], (*it)[4], (*it)[5], (*it)[6], (*it)[7], (*it)[8]};
    ASSERT_EQ(rows.size(), 3u) << page;
    EXPECT_EQ(rows["fix"][0], "#2ca02c");
    EXPECT_EQ(rows["float"][1], "2");
    EXPECT_EQ(rows["single"][0], "#d62728");
    const nlohmann::json summary = nlohmann::json::parse(read_text(dir.file("out/drive_SUMMARY.json")));
    for (const char* name : {"fix", "float", "single"}) {
        const nlohmann::json& item = summary["by_quality"]["flags"][rows[name][1]];
        EXPECT_EQ(rows[name][2], std::to_string(item["epochs"].get<std::uint64_t>())) << name;
        EXPECT_NEAR(std::stod(rows[name][4]), item["position_error_m"]["horizontal"]["p50"].get<double>(), 1e-3) << name;
    }
    EXPECT_GT(std::stod(rows["single"][5]), 10.0 * std::stod(rows["fix"][5]));

    // Every image decodes in a real browser.
    const std::vector<std::string> images = page_images(page);
    EXPECT_GE(images.size(), 5u);
    if (test_support::chromium().empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    const test_support::page_in_browser opened =
        test_support::open_in_browser(dir.path() / "out/drive_REPORT.html", dir.path() / "profile");
    ASSERT_TRUE(opened.opened) << opened.failure;
    EXPECT_EQ(opened.messages, "");
    ASSERT_EQ(opened.image_widths.size(), images.size());
    for (std::size_t k = 0; k < images.size(); ++k) EXPECT_GT(opened.image_widths[k], 0) << images[k];
}
