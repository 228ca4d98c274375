/*
 * Exercises err_report and err_item through their public calls. Each test builds a report or an
 * item, feeds it items or settings, and then checks either the status the report computes or the
 * XML text it writes into a temporary directory. Timestamps in written files are masked to TIME by
 * mask_times, so whole documents can be compared as fixed strings. Added items and set_status can
 * only raise the report's status, while the error level only chooses which items reach the file.
 * Contract failures are checked through the precondition exception, including the contract text
 * and source file it carries.
 */
#include "monitoring/err_report.h"

#include <gtest/gtest.h>

#include "contract.h"
#include "temp_dir.h"
#include "contract_violation.h"

using test_support::mask_times;
using test_support::read_text;
using test_support::temp_dir;

namespace {

// Builds an item with every field a report accepts. Only status and description vary, so the
// written item block is predictable in each test.
err_item item_with_status(const std::string& status, const std::string& description = "something") {
    err_item item;
    item.set_status(status);
    item.set_description(description);
    item.set_origin("unit.method");
    // The warning code is written out as the sentence "No error code. It is a warning.", as the
    // level filter test expects.
    item.set_err_code(err_item::warning_code);
    return item;
}

}  // namespace

TEST(err_report, fresh_report_writes_success_and_empty_log) {
    temp_dir dir;
    // The constructor's file name is joined to the directory later given to write_err_report_file.
    err_report report("Pathscore.err");
    report.set_program_name("Pathscore");
    // With no items added, the status stays SUCCESS and the err_log element is written empty.
    report.write_err_report_file(dir.path().string());
    EXPECT_EQ(mask_times(read_text(dir.file("Pathscore.err"))),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?> \n"
              "\n"
              "<err_file\n"
              "  xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-name\"\n"
              "  xsi:noNamespaceSchemaLocation='err_file.xsd'>\n"
              "\n"
              "  <date_time> TIME </date_time>\n"
              "  <status> SUCCESS </status>\n"
              "  <program_name> Pathscore </program_name>\n"
              "\n"
              "  <err_log>\n"
              "  </err_log>\n"
              "\n"
              "</err_file>\n");
}

// Statuses rank WARN below ERROR below FATAL. After WARN, ERROR, WARN the status is ERROR because
// the last WARN cannot lower it, and SUCCESS after FATAL leaves FATAL.
TEST(err_report, status_only_rises) {
    err_report report("x.err");
    for (const char* status : {"WARN", "ERROR", "WARN"}) report.add_err_item(item_with_status(status));
    EXPECT_EQ(report.get_status(), "ERROR");
    report.set_status("FATAL");
    report.set_status("SUCCESS");
    EXPECT_EQ(report.get_status(), "FATAL");
}

TEST(err_report, level_filters_written_items_but_not_status) {
    temp_dir dir;
    err_report report("Pathscore.err");
    report.set_program_name("Pathscore");
    // At level ERROR the WARN item is kept out of the file, yet both items still count toward the
    // status.
    report.set_err_level("ERROR");
    report.add_err_item(item_with_status("WARN", "only a warning"));
    report.add_err_item(item_with_status("ERROR", "a real error"));
    EXPECT_EQ(report.get_status(), "ERROR");
    report.write_err_report_file(dir.path().string());
    const std::string text = mask_times(read_text(dir.file("Pathscore.err")));
    EXPECT_EQ(text.find("only a warning"), std::string::npos);
    // The block is searched with its surrounding newlines, so the four and six blank indents and
    // the blank line after each item are checked as well.
    EXPECT_NE(text.find("\n"
                        "    <err_item>\n"
                        "      <date_time> TIME </date_time>\n"
                        "      <status> ERROR </status>\n"
                        "      <description> a real error </description>\n"
                        "      <origin> unit.method </origin>\n"
                        "      <err_code> No error code. It is a warning. </err_code>\n"
                        "    </err_item>\n\n"),
              std::string::npos);
}

TEST(err_report, level_none_writes_status_and_empty_log) {
    temp_dir dir;
    err_report report("Pathscore.err");
    report.set_program_name("Pathscore");
    // NONE writes no item at all, but the FATAL status still reaches the header; the text is left
    // unmasked because only fixed substrings are searched.
    report.set_err_level("NONE");
    report.add_err_item(item_with_status("FATAL"));
    report.write_err_report_file(dir.path().string());
    const std::string text = read_text(dir.file("Pathscore.err"));
    EXPECT_NE(text.find("<status> FATAL </status>"), std::string::npos);
    EXPECT_NE(text.find("  <err_log>\n  </err_log>\n"), std::string::npos);
}

TEST(err_report, refuses_unknown_level_and_invalid_item) {
    err_report report("x.err");
    // LOUD is not one of the known levels.
    EXPECT_THROW(report.set_err_level("LOUD"), e_bs_precondition_violation);
    // An item with an error code but no status fails is_valid, so add_err_item must refuse it.
    err_item no_status;
    no_status.set_err_code("code");
    const auto violation =
        test_support::violation_of<e_bs_precondition_violation>([&] { report.add_err_item(no_status); });
    // The result is tested for presence before its contract text and file are read.
    ASSERT_TRUE(violation);
    EXPECT_EQ(violation->_contract(), "the_err_item_object->is_valid()");
    EXPECT_EQ(violation->_file(), "..\\..\\src\\err_report");
}

TEST(err_report, unreachable_path_falls_back_to_working_directory_with_warning) {
    temp_dir dir;
    // The temporary directory becomes the working directory, so the fallback file lands at
    // dir/run.err.
    test_support::scoped_cwd cwd(dir.path());
    err_report report(dir.file("missing_folder/run.err"));
    report.set_program_name("Pathscore");
    // With no second target, only the constructor's path is tried; its folder is missing, so the
    // report falls back to the bare file name and adds its own WARN item, which raises the status.
    report.write_err_report_file(std::nullopt);
    EXPECT_EQ(report.get_status(), "WARN");
    const std::string text = read_text(dir.file("run.err"));
    EXPECT_NE(text.find("The path of the error file is not available. Look for it in the current working directory "
                        "or ask to the output network."),
              std::string::npos);
    EXPECT_NE(text.find("<origin> err_report.write_err_report_file </origin>"), std::string::npos);
}

TEST(err_report, existing_error_file_path_written_once_when_both_targets_coincide) {
    temp_dir dir;
    err_report report(dir.file("run.err"));
    report.set_program_name("Pathscore");
    report.write_err_report_file(dir.path().string());
    const std::string text = read_text(dir.file("run.err"));
    // find and rfind agree only when the root element occurs once, so the file was not written or
    // appended twice when both targets name the same file.
    EXPECT_EQ(text.find("<err_file"), text.rfind("<err_file"));
}

// One row per case: the exception's severity and location fields, then the status and origin the
// item must derive from them.
struct item_case {
    int severity;
    std::string class_in, method_in, file;
    std::optional<std::string> status, origin;
};

TEST(err_item, made_from_exception) {
    // Severity maps informational to SUCCESS, warning to WARN, fatal_error to ERROR and
    // unspecified to FATAL. The origin is class.method, or the class alone; with no class, the
    // file's base name without extension stands in for it (unit.read), and with no method, the
    // whole file path is used; with nothing given, there is no origin.
    const item_case cases[] = {
        {e_any::informational, "log_report", "open", "", "SUCCESS", "log_report.open"},
        {e_any::warning, "options_file_parser", "", "", "WARN", "options_file_parser"},
        {e_any::fatal_error, "", "read", "..\\..\\src\\unit.cpp", "ERROR", "unit.read"},
        {e_any::unspecified, "", "", "..\\..\\src\\unit.cpp", "FATAL", "..\\..\\src\\unit.cpp"},
        {e_any::unspecified, "", "", "", "FATAL", std::nullopt},
    };
    for (const item_case& c : cases) {
        e_I_parse_error failure("bad thing");
        failure.set_severity(c.severity);
        failure.set_class_in(c.class_in);
        failure.set_method_in(c.method_in);
        failure.set_file(c.file);
        const err_item item(failure);
        // The streamed class and file identify the failing row.
        EXPECT_EQ(item.get_status(), c.status) << c.class_in << "/" << c.file;
        EXPECT_EQ(item.get_origin(), c.origin) << c.class_in << "/" << c.file;
        EXPECT_EQ(item.get_description(), "bad thing");
        // The error code is the exception's type name.
        EXPECT_EQ(item.get_err_code(), "e_I_parse_error");
        // Every row has a status, so every item is valid, including the last one, which has no
        // origin.
        EXPECT_EQ(item.is_valid(), c.status.has_value());
    }
}

// A report lost on a full disk used to pass unseen: the run then ended without its status anywhere.
TEST(err_report, write_failure_is_reported) {
    // Opening /dev/full succeeds but writing to it fails with no space left, so the failure only
    // appears when the stream is flushed and must be raised as e_IO naming the path.
    err_report report("/dev/full");
    report.set_program_name("Pathscore");
    try {
        report.write_err_report_file(std::nullopt);
        FAIL() << "no exception";
    } catch (const e_IO& e) {
        EXPECT_EQ(e._description(),
                  "Unable to write the error report: /dev/full (flushing: No space left on device)");
    }
}

// A data file's escape sequences reached the terminal raw, and a 50 MB bad token was echoed whole.
TEST(err_item, quoted_values_are_escaped_and_cut_and_console_texts_escaped) {
    // quoted_value escapes control bytes and bytes that are not valid UTF-8 as \xHH in upper case,
    // and keeps valid UTF-8 sequences. Values over 40 characters are cut to 40 and followed by the
    // full byte count.
    const struct {
        std::string value;
        std::string quoted;
    } cases[] = {
        {"12.5x", "12.5x"},
        {"\x1b[2J\x07", "\\x1B[2J\\x07"},
        {"a\tb\nc\rd", "a\\x09b\\x0Ac\\x0Dd"},
        {"caf\xc3\xa9 \xff", "caf\xc3\xa9 \\xFF"},                      // UTF-8 kept, a stray byte escaped
        {std::string(40, 'x'), std::string(40, 'x')},                     // 40 characters: whole
        {std::string(50'000'000, 'y'), std::string(40, 'y') + "... (50000000 bytes)"},
        {std::string(39, 'z') + "\xc3\xa9\xc3\xa9", std::string(39, 'z') + "\xc3\xa9... (43 bytes)"},
    };
    for (const auto& c : cases) EXPECT_EQ(err_item::quoted_value(c.value), c.quoted) << c.quoted;
    // console_text keeps newline and tab for layout but escapes ESC and BEL, and it does not cut
    // the text.
    EXPECT_EQ(err_item::console_text("line\n\tnext \x1b]0;title\x07 \xc3\xa9"), "line\n\tnext \\x1B]0;title\\x07 \xc3\xa9");
}
