// Options files as a user writes them, run by the program: what runs, what fails and what the console says;
// and the local origin taken from the first epoch when a NED output has none.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::run_command;
using test_support::temp_dir;
using test_support::write_text;

namespace {

const std::string exe = PATHSCORE_EXE;

/// A short options file for the bundled example data: the two files, their metadata, the output prefix,
/// with `output` as the output element's content and `position` as the compared position's switches.
std::string short_options(const std::string& position, const std::string& output = "") {
    return R"(<op_file_pathscore>
  <lineage><id>run</id></lineage>
  <pathscore_IO>
    <input>
      <trajectory><device type="general_text_file" CS="LPH_ENU_HPR">data/trajectory.txt</device></trajectory>
      <trajectory_metadata><device>data/trajectory.meta</device></trajectory_metadata>
    </input>
    <output>)" + (output.empty() ? std::string(R"(<device type="PS_text_file">out/run</device>)") : output) +
           R"(</output>
  </pathscore_IO>
  <pathscore_control><tPVA_quality_assessment_control><tPVA_external-assessment>
    <reference_solution><device type="general_text_file" CS="LPH_ENU_HPR">data/reference.txt</device></reference_solution>
    <reference_solution_metadata><device>data/reference.meta</device></reference_solution_metadata>
    <position>)" + position + R"(</position>
  </tPVA_external-assessment></tPVA_quality_assessment_control></pathscore_control>
</op_file_pathscore>
)";
}

/// A folder with the example data and an out/ folder.
struct run_folder {
    // Each folder gets its own temp_dir so runs never share files; out/ is made here for the
    // output prefix out/run.
    run_folder() {
        fs::copy(fs::path(PATHSCORE_SOURCE_DIR) / "examples" / "data", dir.path() / "data",
                 fs::copy_options::recursive);
        fs::create_directories(dir.path() / "out");
    }
    test_support::command_result run(const std::string& options) {
        write_text(dir.file("options.xml"), options);
        // The folder is the working directory, so the relative paths data/... and out/run in the
        // options resolve inside it.
        return run_command(exe + " options.xml", dir.path());
    }
    temp_dir dir;
};

// The line a failing options file puts on the console before the list of its errors.
constexpr const char* before_log = "[FATAL] Too many errors before being able to setup the log report, see error "
                                   "report output";

}  // namespace

TEST(options_end_to_end, switches_absent_present_twice_and_misspelt) {
    struct case_t {
        const char* name;
        std::string position;  // the compared position's switches
        int exit_code;
        std::vector<std::string> console;  // lines (or parts of lines) the console shows, in this order
        bool plots;                        // the position differences' plot data is written
    };
    // Only the plotting switch varies: an error exits with 2 and writes no DIFF file, and a
    // misspelt element is dropped with a warning, so plotting keeps its default of NO.
    const case_t cases[] = {
        {"absent: NO", "<stat_ON>YES</stat_ON>", 0, {"Compared 11948 of 11948 analysed epochs"}, false},
        {"present, any case", "<stat_ON>YES</stat_ON><plotting_ON>yes</plotting_ON>", 0, {"Compared 11948"}, true},
        {"twice", "<stat_ON>YES</stat_ON><plotting_ON>YES</plotting_ON><plotting_ON>NO</plotting_ON>", 2,
         {before_log, "the options file has 1 errors:", "position/plotting_ON is given 2 times (lines 13 and 13)"}, false},
        {"not YES or NO", "<stat_ON>YES</stat_ON><plotting_ON>si</plotting_ON>", 2,
         {before_log, "the options file has 1 errors:", "position/plotting_ON at line 13: \"si\""}, false},
        {"misspelt: ignored, with a warning",
         "<stat_ON>YES</stat_ON><plottng_ON>YES</plottng_ON>",
         0,
         {"WARN: Unknown element <plottng_ON> at line 13 of options.xml is ignored; did you mean <plotting_ON>?",
          "Compared 11948"},
         false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        run_folder folder;
        const auto result = folder.run(short_options(c.position));
        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        // stderr comes first, so the expected lines from both streams are searched in one text.
        const std::string console = result.err + result.out;
        std::size_t at = 0;
        for (const std::string& line : c.console) {
            const std::size_t found = console.find(line, at);
            EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << console;
            // The next search starts where this line was found, so the lines must appear in the
            // listed order; starting at the match rather than after it lets two expected pieces
            // come from the same line.
            if (found != std::string::npos) at = found;
        }
        // The differences file exists exactly when the run succeeded, and the plot file mentions
        // DIFF exactly when plotting was switched on.
        EXPECT_EQ(fs::exists(folder.dir.path() / "out" / "run_DIFF.txt"), c.exit_code == 0);
        EXPECT_EQ(read_text(folder.dir.file("out/run_PLOT.plt")).find("DIFF") != std::string::npos, c.plots);
    }
}

TEST(options_end_to_end, a_misspelt_required_element_shows_did_you_mean_with_its_fatal_item) {
    run_folder folder;
    std::string options = short_options("<stat_ON>YES</stat_ON>");
    const std::string device = R"(<device type="general_text_file" CS="LPH_ENU_HPR">data/trajectory.txt</device>)";
    options.replace(options.find(device), device.size(),
                    R"(<devise type="general_text_file" CS="LPH_ENU_HPR">data/trajectory.txt</devise>)");
    const auto result = folder.run(options);
    EXPECT_EQ(result.exit_code, 2);
    const std::string& console = result.err;
    const std::size_t header = console.find("the options file has 1 errors:");
    // Each search starts where the one before it was found, so the header, the FATAL item, the
    // path it names and the did-you-mean hint must come in that order.
    const std::size_t item = console.find("FATAL: ", header);
    const std::size_t hint = console.find("WARN: Unknown element <devise> at line 5 of options.xml is ignored; did you "
                                          "mean <device>?",
                                          item);
    EXPECT_LT(console.find(before_log), header) << console;
    ASSERT_NE(item, std::string::npos) << console;
    EXPECT_NE(console.find("pathscore_IO/input/trajectory/device", item), std::string::npos) << console;
    EXPECT_NE(hint, std::string::npos) << console;
    // No "Label not found" item may follow the hint: the one misspelling yields a single error.
    EXPECT_EQ(console.find("Label not found", hint), std::string::npos) << "one item for the one mistake";
}

TEST(options_end_to_end, a_NED_output_without_origin_takes_the_first_reference_epoch) {
    // The first record of the reference, read here as its metadata file describes it (columns 3, 4, 5).
    std::istringstream reference(read_text(std::string(PATHSCORE_SOURCE_DIR) + "/examples/data/reference.txt"));
    std::string header, time, status, lat, lon, height;
    std::getline(reference, header);
    // Skips the header line, then reads the first record's fields as blank-separated texts,
    // keeping latitude, longitude and height as written so they can go unchanged into the second
    // options file.
    reference >> time >> status >> lat >> lon >> height;

    run_folder defaulted;
    const auto first = defaulted.run(
        short_options("<stat_ON>YES</stat_ON>", R"(<device type="PS_text_file" CS="NED_NED_HPR">out/run</device>)"));
    ASSERT_EQ(first.exit_code, 0) << first.err;
    const std::string err = read_text(defaulted.dir.file("Pathscore.err"));
    const std::size_t warn = err.find("No local origin given for the NED_NED_HPR output: the origin is the first "
                                      "reference epoch");
    ASSERT_NE(warn, std::string::npos) << err;
    // Formats a degree text with nine decimals, so "45.5" becomes "45.500000000", the form the
    // warning is expected to print.
    const auto degrees = [](const std::string& text) {
        char printed[32];
        std::snprintf(printed, sizeof printed, "%.9f", std::stod(text));
        return std::string(printed);
    };
    EXPECT_NE(err.find("latitude " + degrees(lat) + " deg, longitude " + degrees(lon), warn), std::string::npos) << err;
    EXPECT_NE(err.find("<status> WARN </status>"), std::string::npos);
    const nlohmann::json summary = nlohmann::json::parse(read_text(defaulted.dir.file("out/run_SUMMARY.json")));
    // The summary records the chosen origin to within 1e-9 degrees and 1e-6 in height, and names
    // where it came from.
    EXPECT_NEAR(summary["local_origin"]["latitude"].get<double>(), std::stod(lat), 1e-9);
    EXPECT_NEAR(summary["local_origin"]["longitude"].get<double>(), std::stod(lon), 1e-9);
    EXPECT_NEAR(summary["local_origin"]["height"].get<double>(), std::stod(height), 1e-6);
    EXPECT_EQ(summary["local_origin"]["source"], "first reference epoch");

    // The same run with that origin given: the same differences, and no origin in the summary.
    run_folder given;
    const auto second = given.run(short_options(
        "<stat_ON>YES</stat_ON>", R"(<device type="PS_text_file" CS="NED_NED_HPR">out/run</device>
      <local_llh_origin><latitude>)" + lat + "</latitude><longitude>" + lon + "</longitude><height>" + height +
                                      "</height></local_llh_origin>"));
    ASSERT_EQ(second.exit_code, 0) << second.err;
    // Giving the first epoch's coordinates explicitly must yield identical differences, which
    // shows the fallback used exactly that origin.
    EXPECT_EQ(read_text(given.dir.file("out/run_DIFF.txt")), read_text(defaulted.dir.file("out/run_DIFF.txt")));
    EXPECT_EQ(read_text(given.dir.file("Pathscore.err")).find("No local origin given"), std::string::npos);
    // An origin taken from the options file is not reported in the summary.
    EXPECT_FALSE(nlohmann::json::parse(read_text(given.dir.file("out/run_SUMMARY.json"))).contains("local_origin"));
}
