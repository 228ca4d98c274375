// Runs the real pathscore program on small options files and checks what a user sees.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::run_command;
using test_support::temp_dir;
using test_support::write_text;

namespace {

const std::string exe = PATHSCORE_EXE;

// A copy of the bundled example, so that its outputs never land in the source tree.
void copy_example(const temp_dir& dir) {
    const fs::path examples = fs::path(PATHSCORE_SOURCE_DIR) / "examples";
    fs::copy_file(examples / "pathscore_options.xml", dir.path() / "pathscore_options.xml");
    fs::copy(examples / "data", dir.path() / "data", fs::copy_options::recursive);
    fs::create_directory(dir.path() / "out");
}

}  // namespace

TEST(end_to_end, example_run_writes_log_and_error_report) {
    temp_dir dir;
    copy_example(dir);
    const auto result = run_command(exe + " pathscore_options.xml", dir.path());
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;

    const std::string err = read_text(dir.file("out/Pathscore.err"));
    EXPECT_NE(err.find("<program_name> Pathscore </program_name>"), std::string::npos);
    EXPECT_NE(err.find("<status> SUCCESS </status>"), std::string::npos) << err;

    const std::string log = read_text(dir.file("out/example_log.xml"));
    std::size_t at = 0;
    for (const char* message : {"<msg> Go. </msg>", "<msg> Reading options file ... </msg>",
                                "<msg> Initializing the input manager... </msg>",
                                "<msg> Initializing the output writers... </msg>",
                                "<msg> Initializing trajectory processor... </msg>",
                                "<msg> Starting the trajectory processor ... </msg>",
                                "<msg> Writing the statistics report ... </msg>",
                                "<msg> Pathscore is finishing with current status: SUCCESS ... </msg>"}) {
        at = log.find(message, at);
        EXPECT_NE(at, std::string::npos) << message;
    }
    // The example logs at INFO: no DEBUG item reaches the file or the console.
    EXPECT_EQ(log.find("<level> DEBUG </level>"), std::string::npos);
    EXPECT_NE(result.out.find("pathscore_driver Initializing the input manager..."), std::string::npos);
}

// The bundled example must go on showing what the README promises: every report, record file and script,
// data gaps, availability rates that are not all nominal, and scripts that gnuplot draws without a word.
TEST(end_to_end, example_writes_every_output_and_gnuplot_draws_every_image_its_scripts_name) {
    temp_dir dir;
    copy_example(dir);
    const auto result = run_command(exe + " pathscore_options.xml", dir.path());
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;

    for (const char* suffix : {"_REPORT.txt", "_COMPARER_REPORT.txt", "_RESIDUALS.txt", "_REDUNDANCIES.txt",
                               "_DIFF.txt", "_SPEED.txt", "_DIFF_NORM_H.txt", "_DIFF_NORM_G.txt", "_INTEGRITY.txt",
                               "_TRAJ_DATA.txt", "_REF_DATA.txt", "_run1.txt", "_PLOT.plt", "_RES_PLOT.plt",
                               "_RED_PLOT.plt"}) {
        const fs::path file = dir.path() / "out" / (std::string("example") + suffix);
        EXPECT_TRUE(fs::exists(file) && fs::file_size(file) > 0) << suffix;
    }

    const std::string report = read_text(dir.file("out/example_REPORT.txt"));
    EXPECT_NE(report.find("NUMBER OF GAPS:              3\n"), std::string::npos) << report;
    const std::string comparison = read_text(dir.file("out/example_COMPARER_REPORT.txt"));
    for (const char* label : {"Rate of Normal Operation  (Dx < G < H): ", "Rate of False Alarm       (Dx < H < G): ",
                              "Rate of Fault Detection   (Dx & G > H): ", "Rate of Loss of integrity (Dx > G)    : ",
                              "Rate of Missed Detection  (G < H < Dx): "}) {
        const std::size_t at = comparison.find(label);
        ASSERT_NE(at, std::string::npos) << label;
        const double rate = std::stod(comparison.substr(at + std::string(label).size(), 7));
        EXPECT_GT(rate, 0.0) << label;
        EXPECT_LT(rate, 1.0) << label;
    }

    if (!fs::exists("/usr/bin/gnuplot")) GTEST_SKIP() << "gnuplot is not installed at /usr/bin/gnuplot";
    for (const char* script : {"out/example_PLOT.plt", "out/example_RES_PLOT.plt", "out/example_RED_PLOT.plt"}) {
        // The scripts name their data and images from the folder the run started in.
        const auto drawn = run_command(std::string("/usr/bin/gnuplot ") + script, dir.path());
        EXPECT_EQ(drawn.exit_code, 0) << script;
        EXPECT_EQ(drawn.err, "") << script;
        const std::string text = read_text(dir.file(script));
        const std::string set_output = "\nset output '";
        int images = 0;
        for (std::size_t at = text.find(set_output); at != std::string::npos; at = text.find(set_output, at + 1)) {
            const std::size_t first = at + set_output.size();
            const std::string image = text.substr(first, text.find('\'', first) - first);
            ++images;
            EXPECT_TRUE(fs::exists(dir.path() / image) && fs::file_size(dir.path() / image) > 0) << image;
        }
        EXPECT_GT(images, 0) << script;
    }
}

TEST(end_to_end, malformed_options_files_fail_with_exit_2_and_a_reason) {
    struct bad_case {
        const char* name;
        std::string content;  // written to options.xml; empty name content means "make a folder"
        const char* expected;
    };
    const bad_case cases[] = {
        {"not well-formed", "<op_file_pathscore><lineage></op_file_pathscore>", "Unable to parse the XML options file"},
        {"wrong root", "<?xml version=\"1.0\"?><options/>", "Error while reading the options"},
        {"empty file", "", "Unable to parse the XML options file"},
        {"binary junk", std::string("\x00\xff\x13\x37garbage\x01", 12), "Unable to parse the XML options file"},
    };
    for (const bad_case& c : cases) {
        temp_dir dir;
        test_support::write_text(dir.file("options.xml"), c.content);
        const auto result = run_command(exe + " options.xml", dir.path());
        EXPECT_EQ(result.exit_code, 2) << c.name;
        EXPECT_NE(result.err.find("[FATAL] Too many errors before being able to setup the log report"),
                  std::string::npos)
            << c.name;
        const std::string err = read_text(dir.file("Pathscore.err"));
        EXPECT_NE(err.find("<status> FATAL </status>"), std::string::npos) << c.name;
        EXPECT_NE(err.find("Caught exception while running the driver:\t"), std::string::npos) << c.name;
        EXPECT_NE(err.find(c.expected), std::string::npos) << c.name << "\n" << err;
    }
}

TEST(end_to_end, missing_options_file_or_folder_fails_with_exit_2) {
    for (const bool make_folder : {false, true}) {
        temp_dir dir;
        if (make_folder) fs::create_directory(dir.path() / "options.xml");
        const auto result = run_command(exe + " options.xml", dir.path());
        EXPECT_EQ(result.exit_code, 2);
        const std::string err = read_text(dir.file("Pathscore.err"));
        EXPECT_NE(err.find("<status> FATAL </status>"), std::string::npos);
        EXPECT_NE(err.find("options.xml"), std::string::npos) << err;
    }
}

// A hostile options file: an output prefix holding a line break and a gnuplot command. The run stops while
// reading the options, names the element and the character, and creates no output file.
TEST(end_to_end, a_line_break_in_the_output_prefix_is_refused_before_any_file_is_written) {
    temp_dir dir;
    copy_example(dir);
    const fs::path options = dir.path() / "pathscore_options.xml";
    std::string xml = read_text(options.string());
    const std::string prefix = ">out/example<";
    ASSERT_NE(xml.find(prefix), std::string::npos);
    xml.replace(xml.find(prefix), prefix.size(), ">out/run&#10;system \"touch PWNED\"&#10;#<");
    test_support::write_text(options.string(), xml);

    const auto result = run_command(exe + " pathscore_options.xml", dir.path());
    EXPECT_EQ(result.exit_code, 2) << result.out << result.err;
    const std::string err = read_text(dir.file("out/Pathscore.err"));
    EXPECT_NE(err.find("Incorrect output file path (pathscore_IO/output/device: line break (0x0A) at character 8 of "
                       "\"out/run\\x0Asystem \"touch PWNED\"\\x0A#\")"),
              std::string::npos)
        << err;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find('\n'), std::string::npos) << name;
        EXPECT_EQ(name.find("PWNED"), std::string::npos) << name;
    }
    // Only the error report, whose device the options name, is written.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "out"), fs::directory_iterator()), 1);
}

// An error report named like the trajectory overwrote it and the run ended with exit code 0.
TEST(end_to_end, an_error_report_named_like_an_input_is_refused_and_the_input_stays_whole) {
    temp_dir dir;
    copy_example(dir);
    const std::string trajectory = read_text(dir.file("data/trajectory.txt"));
    std::string options = read_text(dir.file("pathscore_options.xml"));
    const std::string device = ">out/Pathscore.err<";
    options.replace(options.find(device), device.size(), ">data/./trajectory.txt<");
    write_text(dir.file("pathscore_options.xml"), options);

    const auto result = run_command(exe + " pathscore_options.xml", dir.path());
    EXPECT_EQ(result.exit_code, 2) << result.out << result.err;
    EXPECT_EQ(read_text(dir.file("data/trajectory.txt")), trajectory);
    EXPECT_NE(result.err.find("The output \"data/./trajectory.txt\" (error report) is the same file as the input "
                              "trajectory \"data/trajectory.txt\""),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("The error report is not written"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_empty(dir.path() / "out")) << "an output was written";
}

// A failed re-run left the previous run's summary (requirements met) and page (SUCCESS) beside its own files.
TEST(end_to_end, a_failed_run_leaves_no_summary_or_page_of_an_earlier_success) {
    temp_dir dir;
    copy_example(dir);
    const auto first = run_command(exe + " pathscore_options.xml", dir.path());
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    for (const char* file : {"out/example_SUMMARY.json", "out/example_SUMMARY.txt", "out/example_REPORT.html"})
        ASSERT_TRUE(fs::exists(dir.file(file))) << file;

    // The same run on a trajectory with an unreadable value near its end fails after most of its outputs.
    std::string trajectory = read_text(dir.file("data/trajectory.txt"));
    trajectory.replace(trajectory.rfind("\n346700.000 ") + 1, 10, "346700.0x0");
    write_text(dir.file("data/trajectory.txt"), trajectory);
    const auto second = run_command(exe + " pathscore_options.xml", dir.path());
    EXPECT_EQ(second.exit_code, 2) << second.out << second.err;
    EXPECT_TRUE(fs::exists(dir.file("out/example_DIFF.txt")));
    for (const char* file : {"out/example_SUMMARY.json", "out/example_SUMMARY.txt", "out/example_REPORT.html"})
        EXPECT_FALSE(fs::exists(dir.file(file))) << file << " claims a success the last run did not have";
}

// A closed console (pathscore ... | head) killed the run with SIGPIPE and lost every output.
TEST(end_to_end, a_closed_console_does_not_stop_the_run) {
    temp_dir dir;
    copy_example(dir);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    ::close(pipe_ends[0]);  // nobody reads: every write to the console fails
    const std::string command = "cd '" + dir.path().string() + "' && " + exe + " pathscore_options.xml >&" +
                                std::to_string(pipe_ends[1]) + " 2>&" + std::to_string(pipe_ends[1]);
    const int status = std::system(command.c_str());
    ::close(pipe_ends[1]);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(read_text(dir.file("out/Pathscore.err")).find("<status> SUCCESS </status>"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.file("out/example_SUMMARY.json")));
    EXPECT_TRUE(fs::exists(dir.file("out/example_REPORT.html")));
}

