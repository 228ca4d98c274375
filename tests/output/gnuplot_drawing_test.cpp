#include "output/gnuplot_drawing.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "program_run.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::temp_dir;
using test_support::write_text;

namespace {

constexpr int figure_count = 8;

std::string image_name(int k) { return "run_REPORT_figure" + std::to_string(k) + ".png"; }

}  // namespace

// gnuplot opened its images itself and followed the links that a planter looping in the output folder had
// put under their names: every file of another folder was replaced by PNG data, and the page said "drawn".
TEST(gnuplot_drawing, links_planted_under_the_image_names_are_never_written_through) {
    if (!find_on_path("gnuplot")) GTEST_SKIP() << "gnuplot is not installed";
    temp_dir dir;
    const fs::path out = dir.path() / "out";
    const fs::path victims = dir.path() / "victims";
    fs::create_directory(out);
    fs::create_directory(victims);
    write_text((out / "run_REPORT_data.dat").string(), "0 1\n1 3\n2 2\n");
    std::string script = "set terminal pngcairo size 160,120\n";
    std::vector<std::string> images;
    for (int k = 0; k < figure_count; ++k) {
        images.push_back(image_name(k));
        script += "set output '" + image_name(k) + "'\nplot 'run_REPORT_data.dat' using 1:2 with lines\n";
        write_text((victims / ("file" + std::to_string(k))).string(), "keep " + std::to_string(k) + "\n");
    }
    write_text((out / "run_REPORT_FIGURES.plt").string(), script);

    // The planter puts a link to a victim under every image name again as soon as the name is free, for as
    // long as gnuplot draws (at most 60 s).
    std::atomic<bool> stop{false};
    std::atomic<long> planted{0};
    std::thread planter([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stop && std::chrono::steady_clock::now() < end)
            for (int k = 0; k < figure_count; ++k)
                if (::symlink((victims / ("file" + std::to_string(k))).c_str(), (out / image_name(k)).c_str()) == 0)
                    ++planted;
    });
    const gnuplot_drawing::outcome drawn = gnuplot_drawing::draw(
        (out / "run_REPORT_FIGURES.plt").string(), (out / "run_REPORT_gnuplot.log").string(), images);
    stop = true;
    planter.join();

    EXPECT_GT(planted, 0) << "the planter never planted a link";
    for (int k = 0; k < figure_count; ++k)
        EXPECT_EQ(read_text((victims / ("file" + std::to_string(k))).string()), "keep " + std::to_string(k) + "\n")
            << "a file outside the output folder was written through the link " << image_name(k);
    EXPECT_EQ(drawn.not_drawn, "") << read_text((out / "run_REPORT_gnuplot.log").string());
    EXPECT_TRUE(drawn.missing.empty()) << drawn.missing.front().first << ": " << drawn.missing.front().second;
    // Each image stands under its own name, a PNG image where the link was; gnuplot's private folder is gone.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.insert(entry.path().filename().string());
    std::set<std::string> expected = {"run_REPORT_data.dat", "run_REPORT_FIGURES.plt", "run_REPORT_gnuplot.log"};
    for (const std::string& image : images) {
        expected.insert(image);
        EXPECT_EQ(gnuplot_drawing::image_problem((out / image).string()), "") << image;
    }
    EXPECT_EQ(names, expected);
}
