// The page of a run with html_report_ON: its figures drawn by the real gnuplot, the page opened in a real
// headless browser, a run with a data gap, and a run without gnuplot.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::run_command;
using test_support::temp_dir;
using test_support::write_text;

namespace {

const std::string exe = PATHSCORE_EXE;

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
        "example_REPORT_position_error.png", "example_REPORT_error_cdf.png",       "example_REPORT_map.png",
        "example_REPORT_stanford_horizontal.png", "example_REPORT_stanford_vertical.png", "example_REPORT_nees.png",
        "example_REPORT_velocity_error.png", "example_REPORT_attitude_error.png"};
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
                  .find("Integrity over 11947 epochs, by the 3D availability test"),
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

TEST_F(example_page, the_page_opens_in_headless_chromium_with_every_image_decoded_and_no_console_message) {
    ASSERT_EQ(result_->exit_code, 0) << result_->out << result_->err;
    const char* browser = "/usr/bin/chromium";
    if (!fs::exists(browser)) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    const fs::path out = dir_->path() / "out";
    const std::string page = read_text((out / "example_REPORT.html").string());
    const std::size_t images = page_images(page).size();
    ASSERT_GT(images, 0u);

    // The browser's own options: no sandbox (tests may run as root), a private profile, bounded in time.
    const std::string chromium = std::string("timeout 60 ") + browser +
                                 " --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir='" +
                                 (dir_->path() / "profile").string() +
                                 "' --enable-logging=stderr --v=0 --virtual-time-budget=5000";

    // The page as it is: loaded, screenshot taken, and nothing said on the console (the page has no script,
    // so any console line is a complaint of the browser about the page).
    const auto shot = run_command(chromium + " --window-size=1100,3000 --screenshot='" + (out / "shot.png").string() +
                                      "' 'file://" + (out / "example_REPORT.html").string() + "'",
                                  dir_->path());
    ASSERT_EQ(shot.exit_code, 0) << shot.err;
    EXPECT_EQ(shot.err.find(":CONSOLE"), std::string::npos) << shot.err;
    const auto shot_size = png_size(out / "shot.png");
    EXPECT_EQ(shot_size.first, 1100u);
    EXPECT_EQ(shot_size.second, 3000u);

    // A copy beside it, with a test script that records the natural width of every image once the page has
    // loaded; the browser prints the document it ends with.
    std::string probe = page;
    probe.replace(probe.find("</body>"), 7,
                  "<script>window.addEventListener('load', function () {"
                  "var w = []; for (var i = 0; i < document.images.length; ++i) w.push(document.images[i].naturalWidth);"
                  "document.body.setAttribute('data-widths', w.join(','));});</script></body>");
    write_text((out / "probe.html").string(), probe);
    const auto dom = run_command(chromium + " --dump-dom 'file://" + (out / "probe.html").string() + "'", dir_->path());
    ASSERT_EQ(dom.exit_code, 0) << dom.err;
    std::smatch widths;
    ASSERT_TRUE(std::regex_search(dom.out, widths, std::regex("data-widths=\"([0-9,]*)\""))) << dom.out.substr(0, 400);
    std::vector<int> decoded;
    std::istringstream list(widths[1].str());
    for (std::string w; std::getline(list, w, ',');) decoded.push_back(std::stoi(w));
    ASSERT_EQ(decoded.size(), images);
    for (std::size_t k = 0; k < decoded.size(); ++k) EXPECT_GT(decoded[k], 0) << "image " << k;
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
    EXPECT_EQ(page_images(page).size(), 8u);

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

TEST(html_report, a_run_without_reference_has_its_table_and_says_why_it_has_no_figures) {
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
    EXPECT_NE(page.find("<th>Epochs analysed</th><td class=\"value\">11947</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("The figures were not drawn: the run compared no epoch with a reference."), std::string::npos);
    EXPECT_TRUE(page_images(page).empty());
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
        if (images.size() < 8) {
            EXPECT_NE(read_text(dir.file("out/Pathscore.err")).find("were not"), std::string::npos) << prefix;
            EXPECT_TRUE(page.find("Not drawn") != std::string::npos || page.find("were not drawn") != std::string::npos)
                << prefix;
        }
        // gnuplot is happy with every name here: every figure is drawn.
        EXPECT_EQ(images.size(), 8u) << prefix << "\n" << read_text((dir.path() / (prefix + "_REPORT_gnuplot.log")).string());
    }
}

// A gnuplot that ended with exit code 0 having drawn nothing left 8 broken images on the page, and an
// image of an earlier run passed for a figure of this one.
TEST(html_report, a_figure_gnuplot_did_not_draw_is_named_on_the_page_and_in_a_warning) {
    temp_dir dir;
    copy_short_example(dir);
    const auto first = run_command(exe + " pathscore_options.xml", dir.path());
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    ASSERT_EQ(page_images(read_text(dir.file("out/example_REPORT.html"))).size(), 8u);

    // A gnuplot that draws nothing and says nothing: the images of the first run must not stand for it.
    const auto silent = run_command(with_fake_gnuplot(dir, "exit 0") + exe + " pathscore_options.xml", dir.path());
    EXPECT_EQ(silent.exit_code, 0) << silent.out << silent.err;
    std::string page = read_text(dir.file("out/example_REPORT.html"));
    EXPECT_TRUE(page_images(page).empty());
    std::size_t not_drawn = 0;
    for (std::size_t at = page.find("<p class=\"note\">Not drawn: "); at != std::string::npos;
         at = page.find("<p class=\"note\">Not drawn: ", at + 1))
        ++not_drawn;
    EXPECT_EQ(not_drawn, 8u) << page;
    EXPECT_NE(page.find("Not drawn: Map of the reference path and the input"), std::string::npos);
    std::string err = read_text(dir.file("out/Pathscore.err"));
    EXPECT_NE(err.find("<status> WARN </status>"), std::string::npos);
    EXPECT_NE(err.find("The figures of the HTML report were not all drawn: 8 of 8 images are missing"),
              std::string::npos)
        << err;

    // gnuplot draws, then one image is emptied and another removed: those two are named, the six others shown.
    const auto partial = run_command(
        with_fake_gnuplot(dir, "/usr/bin/gnuplot \"$@\" || exit $?\n: > example_REPORT_map.png\nrm -f example_REPORT_nees.png") +
            exe + " pathscore_options.xml",
        dir.path());
    EXPECT_EQ(partial.exit_code, 0) << partial.out << partial.err;
    page = read_text(dir.file("out/example_REPORT.html"));
    EXPECT_EQ(page_images(page).size(), 6u);
    EXPECT_NE(page.find("<code>example_REPORT_map.png</code>: an empty file"), std::string::npos) << page;
    EXPECT_NE(page.find("<code>example_REPORT_nees.png</code>: no image"), std::string::npos) << page;
    err = read_text(dir.file("out/Pathscore.err"));
    EXPECT_NE(err.find("2 of 8 images are missing or not PNG images after gnuplot ended: example_REPORT_map.png (an "
                       "empty file), example_REPORT_nees.png (no image)"),
              std::string::npos)
        << err;
}
