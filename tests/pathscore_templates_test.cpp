// The templates the command line prints must run as they are once the file names are the user's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"
#include "input/trajectory_metadata.h"
#include "options/template_ids.h"
#include "pathscore_templates.h"

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::run_command;
using test_support::temp_dir;
using test_support::write_text;

namespace {

// Checks that the options and metadata templates the command line prints run as printed. Each
// options template, with only its placeholder file names swapped for the bundled example's, is
// written to a fresh folder and run. The printed metadata template is parsed as a real layout
// file. Other tests check that the identifier the options templates write is recognized as a
// template's, and that an unknown template name is refused with the list of names. Every run of
// the executable happens in a temporary folder, so its outputs can be read back.
const std::string exe = PATHSCORE_EXE;

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes just past the inserted text, so the replacement is never rescanned:
    // "my_run.res" becomes "data/run1.res" once, and the next search starts after it.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The template printed by `args`, with its file names replaced by those of the bundled example.
std::string template_for_example(const std::string& args, const temp_dir& dir) {
    // The template is printed by the program itself, run in the test's folder.
    const auto printed = run_command(exe + " " + args, dir.path());
    EXPECT_EQ(printed.exit_code, 0) << args;
    std::string text = printed.out;
    // Only whole placeholder file names are swapped. The output root my_run is left as printed, so
    // each run writes its my_run_* reports into the temporary folder, where the test below looks
    // for them.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"my_trajectory.txt", "data/trajectory.txt"},
                                   {"my_trajectory.meta", "data/trajectory.meta"},
                                   {"my_reference.txt", "data/reference.txt"},
                                   {"my_reference.meta", "data/reference.meta"},
                                   {"my_run.res", "data/run1.res"},
                                   {"my_run.red", "data/run1.red"},
                                   {"my_segments.csv", "data/segments.csv"},
                                   {"my_estimate.tum", "tum/estimate.tum"},
                                   {"my_groundtruth.tum", "tum/groundtruth.tum"}})
        text = replace_all(text, from, to);
    return text;
}

}  // namespace

TEST(templates, minimal_and_full_options_templates_run_on_the_example_data_with_only_file_names_changed) {
    struct template_case {
        const char* args;
        const char* report;  // a file the run must write
        const char* status;  // of the error report
    };
    // gnss-ins names no local origin (a made-up one would turn the axes of a drive elsewhere): its WARN says
    // which epoch gave it.
    for (const template_case& c : {template_case{"--template", "my_run_COMPARER_REPORT.txt", "SUCCESS"},
                                   template_case{"--template full", "my_run_DIFF_NORM_H.txt", "SUCCESS"},
                                   template_case{"--template gnss-ins", "my_run_RELATIVE.txt", "WARN"},
                                   template_case{"--template slam", "my_run_RELATIVE.txt", "SUCCESS"}}) {
        // Each template runs in its own folder holding fresh copies of the example and TUM data,
        // so no run sees another's outputs.
        temp_dir dir;
        fs::copy(fs::path(PATHSCORE_SOURCE_DIR) / "examples" / "data", dir.path() / "data",
                 fs::copy_options::recursive);
        fs::copy(fs::path(PATHSCORE_SOURCE_DIR) / "examples" / "tum", dir.path() / "tum", fs::copy_options::recursive);
        write_text(dir.file("options.xml"), template_for_example(c.args, dir));
        const auto result = run_command(exe + " options.xml", dir.path());
        EXPECT_EQ(result.exit_code, 0) << c.args << result.err;
        // The run's error report is written in the working folder, and its status must match the
        // one the case expects.
        const std::string err = read_text(dir.file("Pathscore.err"));
        EXPECT_NE(err.find(std::string("<status> ") + c.status + " </status>"), std::string::npos) << c.args << err;
        EXPECT_TRUE(fs::exists(dir.path() / c.report)) << c.args;
        // Every template, minimal or full, must write the comparison report with its statistics
        // section.
        const std::string comparison = read_text(dir.file("my_run_COMPARER_REPORT.txt"));
        EXPECT_NE(comparison.find("DIFFERENCES STATISTICS"), std::string::npos) << c.args;
    }
}

TEST(templates, metadata_template_names_every_tag) {
    temp_dir dir;
    const auto printed = run_command(exe + " --metadata-template", dir.path());
    ASSERT_EQ(printed.exit_code, 0);
    // Each tag must be followed by a space, so a tag found only inside a longer word does not
    // count.
    for (const char* tag :
         {"NO_HEADER_ROWS", "NO_FOOTER_ROWS", "NO_TOTAL_COLS", "SEPARATOR",    "COMMENT",      "COL_TIME",
          "COLS_POS",       "COLS_VEL",       "COLS_ATT",      "COLS_QUAT",    "QUAT_ORDER",   "COLS_STD_POS",
          "COLS_STD_VEL",   "COLS_STD_ATT",   "COLS_COR_POS",  "COLS_COR_VEL", "COLS_COR_ATT", "UNITS_TIME",
          "UNITS_POS",      "UNITS_VEL",      "UNITS_ATT"})
        EXPECT_NE(printed.out.find(std::string(tag) + " "), std::string::npos) << tag;

    // As printed, it is a valid metadata file for a comma-separated file with a line of column names.
    write_text(dir.file("my_trajectory.meta"), printed.out);
    trajectory_metadata m;
    m.parse(dir.file("my_trajectory.meta"));
    EXPECT_EQ(m.separator, ',');
    EXPECT_EQ(m.comment, '#');
    EXPECT_EQ(m.no_header_rows, 1);
    // Ten columns in all, with an attitude column as the last of them, and no quaternion.
    EXPECT_EQ(m.no_total_cols, 10);
    EXPECT_EQ(m.cols_att[2], 10);
    EXPECT_FALSE(m.has_quaternion());
}

TEST(templates, the_identifier_each_options_template_writes_is_known_as_a_template_s) {
    // A page of a run whose identifier is still the template's is titled by its input file instead.
    for (const std::string& text : {pathscore_templates::minimal_options(), pathscore_templates::full_options()}) {
        const std::size_t open = text.find("<id>");
        ASSERT_NE(open, std::string::npos);
        // The identifier lies between the tags. For "<id>X</id>" at offset 0, it starts at 4, past
        // the four characters of "<id>", and is 5 - 0 - 4 = 1 character long.
        const std::string id = text.substr(open + 4, text.find("</id>", open) - open - 4);
        EXPECT_TRUE(template_ids::is_template_id(id)) << id;
    }
    // A made-up run identifier and the empty string are not template identifiers.
    EXPECT_FALSE(template_ids::is_template_id("PS-EXAMPLE-001"));
    EXPECT_FALSE(template_ids::is_template_id(""));
}

TEST(templates, an_unknown_template_name_is_refused_with_the_names_there_are) {
    temp_dir dir;
    const auto result = run_command(exe + " --template foo", dir.path());
    // Refusal exits with code 1, prints nothing on standard output, and gives this exact message
    // on standard error.
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_EQ(result.err, "[ERROR]: There is no template \"foo\"; the templates are: full, standalone, slam, gnss-ins "
                          "(--template alone prints the short one of a first comparison)\n");
    // Every name the message lists must itself be accepted.
    for (const char* name : {"full", "standalone", "slam", "gnss-ins"})
        EXPECT_EQ(run_command(exe + " --template " + name, dir.path()).exit_code, 0) << name;
}
