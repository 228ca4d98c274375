#include "pathscore_driver.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "temp_dir.h"

using test_support::read_text;
using test_support::run_command;
using test_support::temp_dir;

namespace {

// A driver whose options stage fails, as a bad options file would.
class failing_driver : public pathscore_driver {
protected:
    void read_options(const std::string&) override {
        e_any failure("the options could not be read");
        failure.set_class_in("pathscore_options_reader");
        failure.set_method_in("read");
        throw failure;
    }
};

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(pathscore_driver, failing_stage_writes_fatal_error_report) {
    temp_dir dir;
    test_support::scoped_cwd cwd(dir.path());
    failing_driver driver;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(driver.run("options.xml"));
    // The specified line, then what stopped the run and where the error report is.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[FATAL] Too many errors before being able to setup the log report, see error report output\n"
              "  FATAL: Caught exception while running the driver:\tthe options could not be read\n"
              "Error report: " +
                  (std::filesystem::current_path() / "Pathscore.err").lexically_normal().string() + "\n");
    const std::string report = read_text(dir.file("Pathscore.err"));
    EXPECT_NE(report.find("<status> FATAL </status>"), std::string::npos);
    EXPECT_EQ(count(report, "<err_item>"), 1);
    EXPECT_NE(report.find("<description> Caught exception while running the driver:\tthe options could not be read "
                          "</description>"),
              std::string::npos);
    EXPECT_NE(report.find("<origin> pathscore_options_reader.read </origin>"), std::string::npos);
}

TEST(pathscore_main, wrong_argument_count_prints_usage_and_exits_1) {
    temp_dir dir;
    for (const std::string args : {"", " a.xml b.xml"}) {
        const auto result = run_command(std::string(PATHSCORE_EXE) + args, dir.path());
        EXPECT_EQ(result.exit_code, 1) << args;
        EXPECT_EQ(result.err, "[ERROR]: Incorrect console input\nUsage: pathscore_opfile.exe <options_XML_file>\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("Pathscore.err")));
    }
}

TEST(pathscore_main, help_and_version_exit_0) {
    temp_dir dir;
    const auto version = run_command(std::string(PATHSCORE_EXE) + " --version", dir.path());
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "1.0\n");
    const auto help = run_command(std::string(PATHSCORE_EXE) + " --help", dir.path());
    EXPECT_EQ(help.exit_code, 0);
    // The help names this program and says where to start.
    EXPECT_NE(help.out.find("Usage: pathscore <options_XML_file>"), std::string::npos) << help.out;
    for (const char* topic : {"--template", "--metadata-template", "Exit codes", "SEPARATOR", "NED_NED_HPR",
                              "ENU_ENU_HPR", "local_llh_origin", "_COMPARER_REPORT.txt"})
        EXPECT_NE(help.out.find(topic), std::string::npos) << topic;
}
