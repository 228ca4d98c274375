/*
 * Tests log_report's level filter, its item tree and closing times, the XML log file it writes,
 * and the lines it sends to a log server. Items are added under an identifier: each new item hangs
 * below the last item added with the identifier one lower, as a son or as a brother of earlier
 * sons. A later start, or set_end_time, closes the open items it passes. construct_log_report
 * chooses the device and level; only after that call are items echoed to the console, written to a
 * file or sent to a server. Output is checked with masked times, with an XML parser, and through
 * the frames a stub server receives.
 */
#include "monitoring/log_report.h"

#include <gtest/gtest.h>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMNodeList.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "monitoring/err_report.h"
#include "log_server_stub.h"
#include "monitoring/socket_writer.h"
#include "temp_dir.h"

using test_support::log_server_stub;
using test_support::mask_times;
using test_support::read_text;
using test_support::scoped_cwd;
using test_support::split_frames;
using test_support::temp_dir;

namespace {

// Reference instant; at_seconds gives times within the same minute, so differences from t0 are
// plain seconds.
const time_g t0(2026, 12, 4, 7, 5, 0.0);

time_g at_seconds(double seconds) { return time_g(2026, 12, 4, 7, 5, seconds); }

// Sets the start time explicitly so elapsed times and written dt_start values are known in
// advance.
log_item item_at(const std::string& name, const std::string& level, const std::string& msg, int depth,
                 double seconds) {
    log_item item(name, level, msg, depth);
    item.set_start_time(at_seconds(seconds));
    return item;
}

monitor_device console_device() {
    monitor_device device;
    device.set_console();
    return device;
}

monitor_device file_device(const std::string& path) {
    monitor_device device;
    device.set_file("text_file", path);
    return device;
}

monitor_device server_device(int port) {
    monitor_device device;
    device.set_server(std::string("127.0.0.1"), port);
    return device;
}

// Although two author names are set, the written file shows one fixed author item, so these names
// never reach the file.
lineage full_lineage() {
    lineage l;
    author_list authors;
    authors.set_number_of_items(2);
    authors.set_item(1, "someone");
    authors.set_item(2, "someone else");
    l.set_author_list(&authors);
    l.set_id(std::string("RUN-7"));
    l.set_organization(std::string("Geo Lab"));
    l.set_department(std::string("Navigation"));
    l.set_project(std::string("Trials"));
    l.set_task(std::string("Assessment"));
    return l;
}

// The lineage date and time is stamped at set-up with one decimal of seconds; it is replaced by DATE.
std::string mask_file(const std::string& text) {
    // The lineage stamp has one decimal of seconds and one or two integer digits; it is replaced
    // before mask_times handles the item times.
    static const std::regex lineage_date(R"(<date_time> \d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{1,2}\.\d </date_time>)");
    return mask_times(std::regex_replace(text, lineage_date, "<date_time> DATE </date_time>"));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Level filter

TEST(log_report_filter, levels_let_through_their_own_and_more_severe_items) {
    // Severity order used below: DEBUG, INFO, WARN, ERROR, FATAL.
    const char* item_levels[] = {"DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
    const struct {
        const char* report_level;
        const char* passes;  // one flag per item level above
    } cases[] = {
        {"DEBUG", "11111"}, {"INFO", "01111"}, {"WARN", "00111"}, {"ERROR", "00011"},
        {"FATAL", "00001"}, {"NONE", "00000"}, {"info", "00000"},
    };
    for (const auto& c : cases) {
        log_report report;
        report.set_log_level(c.report_level);
        for (int k = 0; k < 5; ++k) {
            // For example, the WARN row, 00111, lets WARN, ERROR and FATAL through and stops DEBUG
            // and INFO.
            EXPECT_EQ(report.passes_filter(item_levels[k]), c.passes[k] == '1')
                << "report level " << c.report_level << ", item level " << item_levels[k];
        }
    }
}

TEST(log_report_filter, console_echoes_passing_items_down_to_depth_3) {
    log_report report;
    const monitor_device device = console_device();
    // A console report takes no lineage. Each echoed line is preceded by a blank line and indented
    // two blanks per depth, as the expected text shows.
    report.construct_log_report(nullptr, "INFO", &device);
    testing::internal::CaptureStdout();
    report.add_log_item(0, log_item("pathscore_driver", "INFO", "Go.", 0));
    report.add_log_item(1, log_item("pathscore_driver", "INFO", "Reading options file ...", 1));
    // DEBUG is below the INFO level, so this item is stored but not echoed.
    report.add_log_item(2, log_item("pathscore_options_reader", "DEBUG", "filtered out", 2));
    report.add_log_item(2, log_item("pathscore_options_reader", "WARN", "at depth 2", 2));
    report.add_log_item(3, log_item("pathscore_processor", "INFO", "at depth 3", 3));
    // The console stops after depth 3, so this item is not echoed.
    report.add_log_item(4, log_item("pathscore_processor", "INFO", "at depth 4", 4));
    EXPECT_EQ(mask_times(testing::internal::GetCapturedStdout()),
              "\nTIME pathscore_driver Go.\n"
              "\n  TIME pathscore_driver Reading options file ...\n"
              "\n    TIME pathscore_options_reader at depth 2\n"
              "\n      TIME pathscore_processor at depth 3\n");
    EXPECT_EQ(report.get_item_count(), 6);  // filtered and deep items are stored all the same
}

TEST(log_report_filter, nothing_is_echoed_before_set_up_or_at_level_NONE) {
    log_report before;
    testing::internal::CaptureStdout();
    // With no device set up yet, even a FATAL item is only stored.
    before.add_log_item(0, log_item("pathscore_driver", "FATAL", "Go.", 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    log_report none;
    const monitor_device device = console_device();
    none.construct_log_report(nullptr, "NONE", &device);
    testing::internal::CaptureStdout();
    none.add_log_item(0, log_item("pathscore_driver", "FATAL", "Go.", 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(log_report_filter, file_keeps_items_down_to_depth_10) {
    temp_dir dir;
    log_report report;
    const monitor_device device = file_device(dir.file("deep.log"));
    const lineage l = full_lineage();
    // The file device keeps deeper items than the console does: down to depth 10.
    report.construct_log_report(&l, "DEBUG", &device);
    report.add_log_item(0, log_item("pathscore_driver", "INFO", "depth 0", 0));
    // Each identifier is the child of the item added just before it, giving a single chain that is
    // eleven levels deep.
    for (int depth = 1; depth <= 11; ++depth) {
        report.add_log_item(depth, log_item("unit", "INFO", "depth " + std::to_string(depth), depth));
    }
    // No err_report is given, so no fallback warning can be recorded.
    report.write_solution_report_file(dir.path().string(), nullptr);
    const std::string text = read_text(dir.file("deep.log"));
    EXPECT_NE(text.find("<msg> depth 4 </msg>"), std::string::npos);
    EXPECT_NE(text.find("                      <msg> depth 10 </msg>"), std::string::npos);  // (10 + 2) × 2 blanks
    EXPECT_EQ(text.find("depth 11"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------------------
// Item tree and closing times

TEST(log_report_tree, children_are_closed_by_the_next_start_and_by_the_end_time) {
    // Worked times: first runs from 1 to 3 s, closed by second, so 2 s; inside first runs from 2
    // to 3 s, since the start of second also closes items below first, so 1 s; second runs 3 s
    // until third; third runs from 6 to the end at 10, so 4 s; the root runs 10 s.
    log_report report;
    report.add_log_item(0, item_at("pathscore_driver", "INFO", "Go.", 0, 0.0));
    report.add_log_item(1, item_at("pathscore_driver", "INFO", "first", 1, 1.0));
    report.add_log_item(2, item_at("pathscore_options_reader", "INFO", "inside first", 2, 2.0));
    report.add_log_item(1, item_at("pathscore_driver", "INFO", "second", 1, 3.0));
    report.add_log_item(1, item_at("pathscore_driver", "INFO", "third", 1, 6.0));
    report.set_end_time(at_seconds(10.0));

    // Children are reached through get_son for the first one and then get_brother along the chain;
    // a null link ends the chain.
    const log_item* root = report.get_root();
    ASSERT_NE(root, nullptr);
    const log_item* first = root->get_son();
    ASSERT_NE(first, nullptr);
    const log_item* inside = first->get_son();
    const log_item* second = first->get_brother();
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(second, nullptr);
    const log_item* third = second->get_brother();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->get_brother(), nullptr);
    EXPECT_EQ(inside->get_brother(), nullptr);
    EXPECT_EQ(second->get_son(), nullptr);

    const struct {
        const log_item* item;
        const char* msg;
        double elapsed;
    } expected[] = {
        {root, "Go.", 10.0},     {first, "first", 2.0}, {inside, "inside first", 1.0},
        {second, "second", 3.0}, {third, "third", 4.0},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(e.item->get_msg(), e.msg);
        EXPECT_NEAR(e.item->get_elapsed_seconds(), e.elapsed, 1e-9) << e.msg;
        // For every item, the end time equals the start plus the elapsed seconds, both measured
        // from t0.
        EXPECT_NEAR(e.item->get_end_time().difference_second(t0),
                    e.item->get_start_time().difference_second(t0) + e.elapsed, 1e-9)
            << e.msg;
    }
}

TEST(log_report_tree, identifiers_follow_the_last_item_added_under_each_parent) {
    log_report report;
    report.add_log_item(0, item_at("d", "INFO", "root", 0, 0.0));
    report.add_log_item(1, item_at("d", "INFO", "A", 1, 1.0));
    report.add_log_item(2, item_at("r", "INFO", "A.1", 2, 2.0));
    report.add_log_item(3, item_at("p", "INFO", "A.1.a", 3, 3.0));
    report.add_log_item(1, item_at("d", "INFO", "B", 1, 4.0));    // closes A, A.1 and A.1.a at 4 s
    report.add_log_item(2, item_at("r", "INFO", "B.1", 2, 5.0));  // identifier 2 now means B
    const log_item* a = report.get_root()->get_son();
    const log_item* b = a->get_brother();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->get_son(), nullptr);
    EXPECT_EQ(b->get_son()->get_msg(), "B.1");
    EXPECT_EQ(a->get_son()->get_son()->get_msg(), "A.1.a");
    // A.1.a runs from 3 to 4 s and A.1 from 2 to 4 s, because the start of B closes both.
    EXPECT_NEAR(a->get_son()->get_son()->get_elapsed_seconds(), 1.0, 1e-9);
    EXPECT_NEAR(a->get_son()->get_elapsed_seconds(), 2.0, 1e-9);
}

// add_log_item stores its own item; closing times are set on the stored item, so the caller's item
// keeps zero elapsed.
TEST(log_report_tree, the_caller_keeps_its_own_item) {
    log_report report;
    log_item mine = item_at("d", "INFO", "root", 0, 0.0);
    report.add_log_item(0, mine);
    report.set_end_time(at_seconds(5.0));
    EXPECT_NE(report.get_root(), &mine);
    EXPECT_EQ(mine.get_elapsed_seconds(), 0.0);
}

// Regression: a parent identifier that no item carries used to follow a null link.
TEST(log_report_tree, unknown_parent_is_a_precondition_violation) {
    log_report report;
    // No item has identifier 0 yet, so identifier 1 has no parent.
    EXPECT_THROW(report.add_log_item(1, log_item("d", "INFO", "orphan", 1)), e_bs_precondition_violation);
    report.add_log_item(0, log_item("d", "INFO", "root", 0));
    // Only identifier 0 exists, so identifier 5, which needs an item at 4, is refused.
    EXPECT_THROW(report.add_log_item(5, log_item("d", "INFO", "orphan", 4)), e_bs_precondition_violation);
}

// ---------------------------------------------------------------------------------------------------------
// XML log file

TEST(log_report_file, content_of_the_log_file) {
    temp_dir dir;
    log_report report;
    const monitor_device device = file_device(dir.file("run.log"));
    const lineage l = full_lineage();
    report.construct_log_report(&l, "INFO", &device);
    report.add_log_item(0, item_at("pathscore_driver", "INFO", "Go.", 0, 0.0));
    report.add_log_item(1, item_at("pathscore_driver", "INFO", "Reading options file ...", 1, 1.0));
    // Stored but filtered out of the file at level INFO.
    report.add_log_item(2, item_at("pathscore_options_reader", "DEBUG", "not written", 2, 2.0));
    // Under a filtered parent: written, nested inside nothing of its parent.
    report.add_log_item(3, item_at("pathscore_options_reader", "WARN", "odd value", 3, 3.0));
    // Closes every open item at 10 s: the WARN item runs 7 s, its written parent 9 s and the root
    // 10 s, written as whole seconds.
    report.set_end_time(at_seconds(10.0));
    report.write_solution_report_file(dir.path().string(), nullptr);

    const std::string text = read_text(dir.file("run.log"));
    EXPECT_EQ(mask_file(text),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?> \n"
              "\n"
              "<log_file\n"
              "  version = \"1.0\">\n"
              "  xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-name\"\n"
              "  xsi:noNamespaceSchemaLocation='log.xsd'>\n"
              "\n"
              "  <lineage>\n"
              "    <author>\n"
              "      <item> VORELLA Logging v0.0 </item>\n"
              "    </author>\n"
              "    <organization> Geo Lab </organization>\n"
              "    <department> Navigation </department>\n"
              "    <date_time> DATE </date_time>\n"
              "    <id> RUN-7 </id>\n"
              "    <project> Trials </project>\n"
              "    <task> Assessment </task>\n"
              "  </lineage>\n"
              "\n"
              "\n"
              "  <log_item name=\"pathscore_driver\">\n"
              "    <level> INFO </level>\n"
              "    <msg> Go. </msg>\n"
              "    <dt_start>TIME </dt_start>\n"
              "\n"
              "    <log_item name=\"pathscore_driver\">\n"
              "      <level> INFO </level>\n"
              "      <msg> Reading options file ... </msg>\n"
              "      <dt_start>TIME </dt_start>\n"
              "\n"
              "        <log_item name=\"pathscore_options_reader\">\n"
              "          <level> WARN </level>\n"
              "          <msg> odd value </msg>\n"
              "          <dt_start>TIME </dt_start>\n"
              "          <dt_end>TIME </dt_end>\n"
              "          <t_ellapsed> 7 </t_ellapsed>\n"
              "        </log_item>\n"
              "\n"
              "      <dt_end>TIME </dt_end>\n"
              "      <t_ellapsed> 9 </t_ellapsed>\n"
              "    </log_item>\n"
              "\n"
              "    <dt_end>TIME </dt_end>\n"
              "    <t_ellapsed> 10 </t_ellapsed>\n"
              "  </log_item>\n"
              "\n"
              "</log_file>\n");
    // The masked text hides the times; these raw checks confirm three decimals of seconds and the
    // exact start and end.
    EXPECT_NE(text.find("<dt_start>2026-12-04T07:05:01.000 </dt_start>"), std::string::npos);
    EXPECT_NE(text.find("<dt_end>2026-12-04T07:05:10.000 </dt_end>"), std::string::npos);
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(<date_time> \d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{1,2}\.\d </date_time>)")));
}

// The blanks that open the id line stay and precede the next element, so project starts with 8
// blanks after date_time instead of 4.
TEST(log_report_file, lineage_without_id_leaves_its_blanks_on_the_next_line) {
    temp_dir dir;
    log_report report;
    const monitor_device device = file_device(dir.file("run.log"));
    lineage l = full_lineage();
    l.set_id(std::nullopt);
    report.construct_log_report(&l, "INFO", &device);
    report.add_log_item(0, log_item("pathscore_driver", "INFO", "Go.", 0));
    report.write_solution_report_file(dir.path().string(), nullptr);
    const std::string text = read_text(dir.file("run.log"));
    EXPECT_NE(text.find(" </date_time>\n        <project> Trials </project>\n"), std::string::npos);
    EXPECT_EQ(text.find("<id>"), std::string::npos);
}

TEST(log_report_file, bare_name_goes_to_the_working_directory_once) {
    temp_dir dir;
    const scoped_cwd cwd(dir.path());
    log_report report;
    // A bare name puts the file's directory at ".".
    const monitor_device device = file_device("run.log");
    const lineage l = full_lineage();
    report.construct_log_report(&l, "INFO", &device);
    report.add_log_item(0, log_item("pathscore_driver", "INFO", "Go.", 0));
    ASSERT_EQ(report.get_log_file_directory(), std::optional<std::string>("."));
    // The work path is the file's own directory, so both targets coincide and the file must be
    // written once.
    report.write_solution_report_file(*report.get_log_file_directory(), nullptr);
    const std::string text = read_text(dir.file("run.log"));
    EXPECT_EQ(text.find("<?xml"), 0u);
    EXPECT_EQ(text.find("<?xml", 1), std::string::npos);  // not appended twice
    // The file ends exactly with the 12 characters of the closing root tag and its newline.
    EXPECT_EQ(text.rfind("</log_file>\n"), text.size() - 12);
}

TEST(log_report_file, bare_name_is_also_copied_into_another_work_path) {
    temp_dir dir;
    temp_dir other;
    const scoped_cwd cwd(dir.path());
    log_report report;
    const monitor_device device = file_device("run.log");
    const lineage l = full_lineage();
    report.construct_log_report(&l, "INFO", &device);
    report.add_log_item(0, log_item("pathscore_driver", "INFO", "Go.", 0));
    // A different work path receives an identical copy, and the file in the working directory is
    // still written.
    report.write_solution_report_file(other.path().string(), nullptr);
    EXPECT_FALSE(read_text(dir.file("run.log")).empty());
    EXPECT_EQ(read_text(dir.file("run.log")), read_text(other.file("run.log")));
}

// The directory is missing, so the file is written under its bare name in the working directory,
// the directory is not created, and the given err_report receives one WARN item that raises its
// status.
TEST(log_report_file, missing_directory_falls_back_to_the_working_directory_with_a_warning) {
    temp_dir dir;
    temp_dir cwd_dir;
    const scoped_cwd cwd(cwd_dir.path());
    log_report report;
    const std::string missing = dir.file("missing/run.log");
    const monitor_device device = file_device(missing);
    const lineage l = full_lineage();
    report.construct_log_report(&l, "INFO", &device);
    report.add_log_item(0, log_item("pathscore_driver", "INFO", "Go.", 0));
    ASSERT_EQ(report.get_log_file_directory(), std::optional<std::string>(dir.file("missing")));

    err_report errors("Pathscore.err");
    report.write_solution_report_file(*report.get_log_file_directory(), &errors);

    EXPECT_NE(read_text(cwd_dir.file("run.log")).find("<msg> Go. </msg>"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    ASSERT_EQ(errors.get_item_count(), 1);
    const err_item& warning = errors.get_item(0);
    EXPECT_EQ(warning.get_status(), std::optional<std::string>("WARN"));
    EXPECT_EQ(warning.get_description(),
              std::optional<std::string>("The path of the log file is not available. Look for it in the current "
                                         "working directory or ask to the output network."));
    EXPECT_EQ(warning.get_origin(), std::optional<std::string>("log_report.write_solution_report_file"));
    EXPECT_EQ(warning.get_err_code(), std::optional<std::string>("No error code. It is a warning."));
    EXPECT_EQ(errors.get_status(), "WARN");
}

TEST(log_report_file, directory_of_the_log_file) {
    const struct {
        const char* name;
        std::optional<std::string> directory;
    } cases[] = {
        {"run.log", "."},
        {"out/run.log", "out"},
        {"/tmp/logs/run.log", "/tmp/logs"},
        {"/run.log", "/"},
        {"C:\\logs\\run.log", "C:\\logs"},
    };
    for (const auto& c : cases) {
        log_report report;
        report.set_log_device("FILE");
        report.set_log_file_name(c.name);
        EXPECT_EQ(report.get_log_file_directory(), c.directory) << c.name;
    }
    log_report console_only;
    console_only.set_log_device("CONSOLE");
    EXPECT_EQ(console_only.get_log_file_directory(), std::nullopt);
}

TEST(log_report_file, contract_checks) {
    // Each check below names a call that needs a device or state that is not yet set.
    log_report report;
    try {
        report.set_log_file_name("run.log");
        ADD_FAILURE() << "a file name needs the file device";
    } catch (const e_bs_precondition_violation& v) {
        EXPECT_EQ(v._contract(), "is_log_device_file()");
        EXPECT_EQ(v._file(), "..\\..\\src\\log_report");
    }
    EXPECT_THROW(report.get_log_server_id(), e_bs_precondition_violation);
    EXPECT_THROW(report.set_log_server_port(5000), e_bs_precondition_violation);
    report.set_log_device("FILE");
    // The file device accepts no XML format here.
    EXPECT_THROW(report.set_log_file_format("XML"), e_bs_precondition_violation);
    // No file name has been set, so reading it breaks a postcondition, and writing breaks a
    // precondition.
    EXPECT_THROW(report.get_log_file_name(), e_bs_postcondition_violation);
    EXPECT_THROW(report.write_solution_report_file(".", nullptr), e_bs_precondition_violation);
    // A fresh report's level is INFO.
    EXPECT_EQ(report.get_log_level(), "INFO");
}

// ---------------------------------------------------------------------------------------------------------
// Log server

TEST(log_report_server, message_format) {
    log_report report;
    // get_socket_message needs only the level; no device is set up.
    report.set_log_level("INFO");
    const struct {
        int depth;
        double seconds;
        const char* level;
        std::optional<std::string> message;
    } cases[] = {
        {2, 9.5, "INFO", "     2026-12-04T07:05:09.500000 pathscore_processor Epoch 10 \n\n"},
        {0, 10.25, "WARN", " 2026-12-04T07:05:10.250000 pathscore_processor Epoch 10 \n\n"},
        {3, 0.0, "INFO", "       2026-12-04T07:05:00.000000 pathscore_processor Epoch 10 \n\n"},
        {4, 9.5, "INFO", std::nullopt},   // deeper than the console limit
        {1, 9.5, "DEBUG", std::nullopt},  // filtered out
    };
    for (const auto& c : cases) {
        const log_item item = item_at("pathscore_processor", c.level, "Epoch 10", c.depth, c.seconds);
        EXPECT_EQ(report.get_socket_message(item), c.message) << c.depth << " " << c.seconds;
    }
}

TEST(log_report_server, every_passing_item_reaches_the_server_framed) {
    log_server_stub server;
    {
        // The report lives in its own scope so its destruction closes the connection before the
        // received bytes are read.
        log_report report;
        const monitor_device device = server_device(server.port());
        report.construct_log_report(nullptr, "INFO", &device);
        report.add_log_item(0, log_item("pathscore_driver", "INFO", "Go.", 0));
        report.add_log_item(1, log_item("pathscore_driver", "INFO", "Reading options file ...", 1));
        report.add_log_item(2, log_item("pathscore_options_reader", "DEBUG", "filtered out", 2));
        report.add_log_item(2, log_item("pathscore_options_reader", "WARN", "odd value", 2));
        // Identifier 3 hangs below the odd value item, but depth 4 is past the limit, so nothing
        // is sent.
        report.add_log_item(3, log_item("pathscore_processor", "INFO", "too deep", 4));
        report.add_log_item(1, log_item("pathscore_driver", "FATAL", "[FATAL] Too many errors", 1));
    }  // the report closes the connection
    const auto frames = split_frames(server.received());
    // split_frames gives nothing when the bytes do not form whole frames.
    ASSERT_TRUE(frames.has_value()) << "broken framing";
    const std::vector<std::string> expected = {
        " TIME pathscore_driver Go. \n\n",
        "   TIME pathscore_driver Reading options file ... \n\n",
        "     TIME pathscore_options_reader odd value \n\n",
        "   TIME pathscore_driver [FATAL] Too many errors \n\n",
    };
    ASSERT_EQ(frames->size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(mask_times((*frames)[k]), expected[k]);
        // Masking hides the time, so this checks its six decimals in the raw frame.
        EXPECT_TRUE(std::regex_search((*frames)[k], std::regex(R"(T\d{2}:\d{2}:\d{2}\.\d{6} )")));
    }
    // No socket writer remains once the report is gone.
    EXPECT_FALSE(socket_writer_exists());
}

// The failure used to say only the generic sentence, without the server or the reason.
TEST(log_report_server, unreachable_server_fails_the_set_up_naming_the_server_and_the_reason) {
    log_report report;
    // free_port gives a port with no listener, so the connection is refused.
    const int port = test_support::free_port();
    const monitor_device device = server_device(port);
    try {
        report.construct_log_report(nullptr, "INFO", &device);
        FAIL() << "set-up with no server listening succeeded";
    } catch (const e_any& e) {
        EXPECT_EQ(e._description(),
                  "Error building the solution progress report. Sorry not to be more specific. "
                  "(the log server 127.0.0.1:" +
                      std::to_string(port) + " could not be reached: Connection refused)");
        // The failure is reported with Driver as its class and construct_log_report as its method.
        EXPECT_EQ(e._class_in(), "Driver");
        EXPECT_EQ(e._method_in(), "construct_log_report");
    }
    // The failed set-up leaves no socket writer behind.
    EXPECT_FALSE(socket_writer_exists());
}

// Regression: a server that drops the connection used to end the process with SIGPIPE.
TEST(log_report_server, server_gone_makes_adding_items_fail) {
    // This stub accepts the connection and then closes it.
    log_server_stub server(true);
    log_report report;
    const monitor_device device = server_device(server.port());
    report.construct_log_report(nullptr, "INFO", &device);
    server.received();  // the server has accepted and closed
    std::optional<e_any> failure;
    // The write failure appears only once the peer's close has reached the socket, so adding is
    // retried up to 200 times, 10 ms apart. The first item is the root and the rest are its sons.
    for (int k = 0; k < 200 && !failure; ++k) {
        try {
            report.add_log_item(k == 0 ? 0 : 1, log_item("pathscore_driver", "INFO", "stage", k == 0 ? 0 : 1));
        } catch (const e_any& e) {
            failure = e;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(failure.has_value());
    // The server is given up after its failure: the run's FATAL item is stored without failing again.
    const int stored = report.get_item_count();
    EXPECT_NO_THROW(report.add_log_item(1, log_item("pathscore_driver", "FATAL", "again", 1)));
    EXPECT_EQ(report.get_item_count(), stored + 1);
    EXPECT_EQ(failure->_description(),
              "Unable to write: it has been impossible to send the message. (log server "
              "127.0.0.1:" +
                  std::to_string(server.port()) + ")");
    EXPECT_EQ(failure->_class_in(), "log_report");
    // The method named depends on the link the failing item took: root, first son or later
    // brother.
    EXPECT_TRUE(failure->_method_in() == "set_log_item_root" || failure->_method_in() == "set_log_item_son" ||
                failure->_method_in() == "set_log_item_brother")
        << failure->_method_in();
}

// ---------------------------------------------------------------------------------------------------------
// Texts that look like markup

namespace {

/// The text content of every element named tag, in document order, after parsing xml with the XML library.
/// Gives nothing when the text is not well-formed.
std::optional<std::vector<std::string>> element_texts(const std::string& xml, const char* tag) {
    xercesc::XMLPlatformUtils::Initialize();
    std::optional<std::vector<std::string>> texts;
    {
        xercesc::XercesDOMParser parser;
        parser.setValidationScheme(xercesc::XercesDOMParser::Val_Never);
        parser.setDisableDefaultEntityResolution(true);
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(), "log");
        try {
            parser.parse(source);
        } catch (...) {
        }
        if (parser.getErrorCount() == 0 && parser.getDocument() != nullptr) {
            texts.emplace();
            XMLCh* name = xercesc::XMLString::transcode(tag);
            xercesc::DOMNodeList* nodes = parser.getDocument()->getElementsByTagName(name);
            xercesc::XMLString::release(&name);
            for (XMLSize_t i = 0; i < nodes->getLength(); ++i) {
                char* text = xercesc::XMLString::transcode(nodes->item(i)->getTextContent());
                texts->push_back(text);
                xercesc::XMLString::release(&text);
            }
        }
    }
    xercesc::XMLPlatformUtils::Terminate();
    return texts;
}

}  // namespace

TEST(log_report_file, texts_with_markup_characters_are_kept_and_the_file_stays_xml) {
    temp_dir dir;
    log_report report;
    const monitor_device device = file_device(dir.file("run.log"));
    lineage l = full_lineage();
    // The id, project, message and item name carry markup characters and forged tags, which must
    // come back as text without creating elements.
    const std::string id = "RUN <7> & \"8\"";
    l.set_id(id);
    l.set_project(std::string("P</project><task>forged</task><project>"));
    report.construct_log_report(&l, "INFO", &device);
    const std::string message = "a < b & c \"d\" </msg></log_item><log_item name=\"forged\"><msg>";
    report.add_log_item(0, item_at("pathscore_driver", "INFO", "Go.", 0, 0.0));
    report.add_log_item(1, item_at("quoted \"name\" <&>", "INFO", message, 1, 1.0));
    report.set_end_time(at_seconds(2.0));
    report.write_solution_report_file(dir.path().string(), nullptr);

    const std::string text = read_text(dir.file("run.log"));
    // The header stays as it is; the XML after it parses.
    const std::string header_end = "xsi:noNamespaceSchemaLocation='log.xsd'>";
    // rfind from position 0 matches only at the start, so this checks that the header is an exact
    // prefix of the file.
    ASSERT_EQ(
        text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?> \n\n<log_file\n  version = "
                   "\"1.0\">\n  xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-name\"\n  " +
                       header_end + "\n",
                   0),
        0u);
    // The header is not well-formed XML itself, since its version attribute closes the start tag
    // before the xmlns lines, so it is replaced by a bare start tag before parsing.
    const std::string body = "<log_file>" + text.substr(text.find(header_end) + header_end.size());
    const auto messages = element_texts(body, "msg");
    ASSERT_TRUE(messages.has_value()) << text;
    EXPECT_EQ(*messages, (std::vector<std::string>{" Go. ", " " + message + " "}));
    EXPECT_EQ(element_texts(body, "id"), std::vector<std::string>{" " + id + " "});
    // The project text tried to close itself and open a forged task; one unchanged task shows the
    // text was escaped.
    EXPECT_EQ(element_texts(body, "task"), std::vector<std::string>{" Assessment "});
    // Two log_item elements means the tags inside the message created no third one.
    EXPECT_EQ(element_texts(body, "log_item")->size(), 2u);
    // The name attribute escapes the quote, less-than, ampersand and greater-than characters.
    EXPECT_NE(text.find("<log_item name=\"quoted &quot;name&quot; &lt;&amp;&gt;\">"), std::string::npos) << text;
}
