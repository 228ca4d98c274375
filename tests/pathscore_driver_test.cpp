#include "pathscore_driver.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "log_server_stub.h"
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

// A driver whose options stage sets the monitors itself and whose processor stage runs the given action;
// the stages in between do nothing.
class scripted_driver : public pathscore_driver {
public:
    scripted_driver(std::function<void(pathscore_options&)> monitors, std::function<void(log_report&)> processing)
        : monitors_(std::move(monitors)), processing_(std::move(processing)) {}

protected:
    void read_options(const std::string&) override {
        options_.set_log_level("INFO");
        monitors_(options_);
    }
    void initialize_input() override { plan_ = std::make_unique<run_plan>(options_); }
    void initialize_writers() override {}
    void run_processor() override { processing_(*log_report_); }
    void write_reports() override {}

private:
    std::function<void(pathscore_options&)> monitors_;
    std::function<void(log_report&)> processing_;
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
              "[FATAL] Too many errors before being able to setup the log report, see error report output (1 ERROR "
              "or FATAL item)\n"
              "the options file has 1 errors:\n"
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
    // The version and the commit built, or "unknown" outside a git checkout.
    EXPECT_TRUE(std::regex_match(version.out, std::regex(R"(1\.0 \(revision ([0-9a-f]{12}(-modified)?|unknown)\)\n)")))
        << version.out;
    const auto help = run_command(std::string(PATHSCORE_EXE) + " --help", dir.path());
    EXPECT_EQ(help.exit_code, 0);
    // The help names this program and says where to start.
    EXPECT_NE(help.out.find("Usage: pathscore <options_XML_file>"), std::string::npos) << help.out;
    for (const char* topic : {"--template", "--metadata-template", "Exit codes", "SEPARATOR", "NED_NED_HPR",
                              "ENU_ENU_HPR", "local_llh_origin", "_COMPARER_REPORT.txt"})
        EXPECT_NE(help.out.find(topic), std::string::npos) << topic;
}

// Failures that are not of the e_any family (a thread that cannot start, memory running out, any standard
// exception) used to escape the driver: exit code 1, no error report, no log file.
TEST(pathscore_driver, failures_of_every_kind_end_on_the_failure_path) {
    struct failure_case {
        const char* name;
        std::function<void()> thrower;
        const char* description;
    };
    const failure_case cases[] = {
        {"thread start",
         [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
         "The system refused a resource: Resource temporarily unavailable (std::system_error, code 11)"},
        {"memory", [] { throw std::bad_alloc(); }, "Not enough memory to go on (std::bad_alloc)"},
        {"standard exception", [] { throw std::out_of_range("vector::at"); }, "Unexpected failure: vector::at"},
        {"anything else", [] { throw 42; }, "Unexpected failure of an unknown kind"},
    };
    for (const failure_case& c : cases) {
        temp_dir dir;
        test_support::scoped_cwd cwd(dir.path());
        scripted_driver driver([](pathscore_options& o) { o.log_device_.set_file("text_file", "run_log.xml"); },
                               [&c](log_report&) { c.thrower(); });
        bool finished = true;
        EXPECT_NO_THROW(finished = driver.run("options.xml")) << c.name;
        EXPECT_FALSE(finished) << c.name;
        const std::string report = read_text(dir.file("Pathscore.err"));
        EXPECT_NE(report.find("<status> FATAL </status>"), std::string::npos) << c.name;
        EXPECT_NE(report.find(std::string("Caught exception while running the driver:\t") + c.description),
                  std::string::npos)
            << c.name << "\n"
            << report;
        const std::string log = read_text(dir.file("run_log.xml"));
        // One failure stopped the run: the specified words, then the count that says so.
        EXPECT_NE(log.find("<msg> [FATAL] Too many errors to continue, see error report output (1 ERROR or FATAL "
                           "item) </msg>"),
                  std::string::npos)
            << c.name << "\n"
            << log;
    }
}

// A log server that went away in the middle of the run: the FATAL item about it used to be sent to the same
// dead server, fail again and escape, losing the file log and the error report's final word.
TEST(pathscore_driver, dead_log_server_ends_the_run_with_file_log_and_error_report) {
    temp_dir dir;
    test_support::scoped_cwd cwd(dir.path());
    test_support::log_server_stub server(true);
    const int port = server.port();
    scripted_driver driver(
        [port](pathscore_options& o) {
            o.log_device_.set_server(std::string("127.0.0.1"), port);
            o.log_device_.set_file("text_file", "run_log.xml");
        },
        [&server](log_report& log) {
            server.received();  // the server has accepted the connection and closed it
            for (int k = 0; k < 200; ++k) {
                log.add_log_item(1, log_item("pathscore_processor", "INFO", "progress", 1));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    bool finished = true;
    ASSERT_NO_THROW(finished = driver.run("options.xml"));
    EXPECT_FALSE(finished);
    const std::string report = read_text(dir.file("Pathscore.err"));
    EXPECT_NE(report.find("<status> FATAL </status>"), std::string::npos) << report;
    EXPECT_NE(report.find("Unable to write: it has been impossible to send the message. (log server 127.0.0.1:" +
                          std::to_string(port) + ")"),
              std::string::npos)
        << report;
    const std::string log = read_text(dir.file("run_log.xml"));
    EXPECT_NE(log.find("<msg> [FATAL] Too many errors to continue, see error report output ("), std::string::npos)
        << log;
}

namespace {

// A driver that meddles with the input files of an aligned run: after the run has opened them and before
// the first pass opens them (as while an output FIFO holds the run), or after the first pass.
class meddled_driver : public pathscore_driver {
public:
    meddled_driver(bool before_first_pass, std::function<void()> meddle)
        : before_first_pass_(before_first_pass), meddle_(std::move(meddle)) {}

protected:
    void initialize_writers() override {
        if (before_first_pass_) meddle_();
        pathscore_driver::initialize_writers();
    }
    void initialize_processor() override {
        if (!before_first_pass_) meddle_();
        pathscore_driver::initialize_processor();
    }

private:
    bool before_first_pass_;
    std::function<void()> meddle_;
};

// A pose file on East, North, Up axes: 20 s on a circle at 10 Hz, moved by `shift` (m) on East and North;
// the numbers have fixed widths, so that another shift gives a file of the same size.
std::string circle_poses(double shift) {
    std::string text;
    for (int k = 0; k <= 200; ++k) {
        const double t = 0.1 * k;
        text += fmt::format("{:.1f} {:9.4f} {:9.4f} {:9.4f} 0 0 0 1\n", t, 10.0 * std::cos(0.3 * t) + shift,
                            10.0 * std::sin(0.3 * t) + shift, 0.01 * t);
    }
    return text;
}

}  // namespace

// A file rewritten in place or replaced between the passes was assessed under the first file's alignment:
// wrong figures, exit 0.
TEST(pathscore_driver, an_input_changed_between_the_two_passes_of_the_alignment_stops_the_run) {
    const struct {
        const char* name;
        const char* file;        // the file meddled with; null: none
        bool before_first_pass;  // else after it
        bool replace;            // by a renamed file (another inode), else rewritten in place
        const char* text;
    } cases[] = {
        {"unchanged", nullptr, false, false, ""},
        {"rewritten in place to the same size after the first pass", "estimate.tum", false, false,
         "estimate.tum: since it was opened: modified at"},
        {"rewritten in place before the first pass", "estimate.tum", true, false,
         "estimate.tum: the first pass read it as modified at"},
        {"replaced before the first pass", "estimate.tum", true, true,
         "estimate.tum: the first pass read it as another file"},
        {"its metadata replaced by a copy before the first pass", "tum.meta", true, true,
         "tum.meta: the first pass read it as another file"},
    };
    const std::string meta = "NO_HEADER_ROWS 0 NO_TOTAL_COLS 8\nCOL_TIME 1\nCOLS_POS 2 3 4\nCOLS_QUAT 5 6 7 8 "
                             "QUAT_ORDER xyzw\nUNITS_TIME s UNITS_POS m m m\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        test_support::scoped_cwd cwd(dir.path());
        test_support::write_text(dir.file("reference.tum"), circle_poses(0.0));
        test_support::write_text(dir.file("estimate.tum"), circle_poses(1.0));
        test_support::write_text(dir.file("tum.meta"), meta);
        // An hour old: a rewrite within the same tick of the file system's clock still changes the time.
        for (const char* name : {"estimate.tum", "tum.meta"})
            std::filesystem::last_write_time(dir.file(name),
                                             std::filesystem::last_write_time(dir.file(name)) - std::chrono::hours(1));
        test_support::write_text(dir.file("options.xml"), R"(<?xml version="1.0"?>
<op_file_pathscore>
  <lineage><id>TWO-PASSES</id></lineage>
  <pathscore_monitor><err><set_err_level>WARN</set_err_level><device type="text_file">Pathscore.err</device></err></pathscore_monitor>
  <pathscore_IO>
    <input>
      <trajectory><device type="general_text_file" CS="ENU_ENU_HPR">estimate.tum</device></trajectory>
      <trajectory_metadata><device>tum.meta</device></trajectory_metadata>
    </input>
    <output>
      <device type="PS_text_file" CS="NED_NED_HPR">out</device>
      <local_llh_origin><latitude>48.1</latitude><longitude>11.5</longitude><height>520</height></local_llh_origin>
    </output>
  </pathscore_IO>
  <pathscore_control><tPVA_quality_assessment_control><tPVA_external-assessment>
    <reference_solution><device type="general_text_file" CS="ENU_ENU_HPR">reference.tum</device></reference_solution>
    <reference_solution_metadata><device>tum.meta</device></reference_solution_metadata>
    <position><stat_ON>YES</stat_ON></position>
    <alignment><method>se3</method></alignment>
  </tPVA_external-assessment></tPVA_quality_assessment_control></pathscore_control>
</op_file_pathscore>
)");
        meddled_driver driver(c.before_first_pass, [&dir, &c, &meta] {
            if (c.file == nullptr) return;
            const std::string text = std::string(c.file) == "tum.meta" ? meta : circle_poses(3.0);
            if (!c.replace) {
                test_support::write_text(dir.file(c.file), text);
                return;
            }
            test_support::write_text(dir.file("new"), text);
            std::filesystem::rename(dir.file("new"), dir.file(c.file));
        });
        bool finished = false;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ASSERT_NO_THROW(finished = driver.run("options.xml"));
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        const std::string report = read_text(dir.file("Pathscore.err"));
        if (c.file == nullptr) {
            EXPECT_TRUE(finished) << report;
            EXPECT_TRUE(std::filesystem::exists(dir.file("out_SUMMARY.json")));
            continue;
        }
        EXPECT_FALSE(finished);
        EXPECT_NE(report.find("An input file changed between the two passes of the alignment"), std::string::npos)
            << report;
        EXPECT_NE(report.find(c.text), std::string::npos) << report;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out_SUMMARY.json")));
    }
}
