/*
 * Checks the exception types: each kind reports its own name code, and severities map to fixed
 * texts. The description, origin and raising time survive being thrown and caught as the base
 * type, and parse errors append their position. The contract macros throw a precondition or
 * postcondition violation carrying the condition text, a source path and the line, and print
 * nothing. Every kind is also a runtime error whose what() follows the description.
 */
#include "e_any.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "contract.h"

namespace {

TEST(e_any, name_codes_of_the_kinds) {
    struct kind_case {
        std::unique_ptr<e_any> e;
        const char* name;
    };
    kind_case cases[] = {
        {std::make_unique<e_any>(), "e_any"},
        {std::make_unique<e_I>(), "e_I"},
        {std::make_unique<e_IO>(), "e_IO"},
        {std::make_unique<e_I_parse_error>(), "e_I_parse_error"},
        {std::make_unique<e_I_file_bad_name>(), "e_I_file_bad_name"},
        {std::make_unique<e_algorithm>(), "e_algorithm"},
        {std::make_unique<e_algorithm_object_not_found>(), "e_algorithm_object_not_found"},
        {std::make_unique<e_algorithm_error_detected>(), "e_algorithm_error_detected"},
        {std::make_unique<e_mempager>(), "e_mempager"},
        {std::make_unique<e_mempager_not_enough_memory>(), "e_mempager_not_enough_memory"},
        {std::make_unique<e_bs_contract_violation>(), "e_bs_contract_violation"},
        {std::make_unique<e_bs_precondition_violation>(), "e_bs_precondition_violation"},
        {std::make_unique<e_bs_postcondition_violation>(), "e_bs_postcondition_violation"},
    };
    // Each object is reached through a base pointer, so the name code must come from the kind
    // itself.
    for (const auto& c : cases) EXPECT_EQ(c.e->_name_code(), c.name);
}

TEST(e_any, severity_texts) {
    struct severity_case {
        int code;
        const char* text;
    };
    const severity_case cases[] = {
        {e_any::informational, "INFORMATIONAL"},
        {e_any::warning, "WARNING"},
        {e_any::fatal_error, "FATAL ERROR"},
        {e_any::unspecified, "No specific severity has been given"},
    };
    for (const auto& c : cases) {
        e_any e("x");
        e.set_severity(c.code);
        EXPECT_EQ(e._severity(), c.text);
    }
    // A freshly made exception reports the unspecified severity text.
    EXPECT_EQ(e_any("fresh")._severity(), "No specific severity has been given");
}

TEST(e_any, description_origin_and_time_survive_a_throw_by_value) {
    try {
        // Thrown by value and caught by the base type.
        throw e_IO("Unable to open file: a.txt", "pathscore_general_reader", "open");
    } catch (const e_any& e) {
        EXPECT_STREQ(e.what(), "Unable to open file: a.txt");
        EXPECT_EQ(e._description(), "Unable to open file: a.txt");
        EXPECT_EQ(e._class_in(), "pathscore_general_reader");
        EXPECT_EQ(e._method_in(), "open");
        EXPECT_EQ(e._name_code(), "e_IO");
        time_g raised;
        // The raising time is filled into the caller's object and must be valid.
        e._time(raised);
        EXPECT_TRUE(raised.is_valid());
    }

    e_any e;
    // what() follows a description set after construction.
    e.set_description("Invalid output CRF.");
    EXPECT_STREQ(e.what(), "Invalid output CRF.");
    e.set_device("file");
    EXPECT_EQ(e._device(), "file");
}

TEST(e_any, parse_error_description_names_the_position) {
    e_I_parse_error e("Unexpected end of file");
    EXPECT_EQ(e._description(), "Unexpected end of file");
    e.set_position(12, 7);
    // The position is appended to the description, line first, then column.
    EXPECT_EQ(e._description(), "Unexpected end of file (line 12, column 7)");
    std::ostringstream os;
    os << e;
    // The streamed form names the kind.
    EXPECT_NE(os.str().find("e_I_parse_error"), std::string::npos);
}

TEST(e_any, failed_contract_throws_its_condition_and_prints_nothing) {
    const void* the_log_device = nullptr;
    // Standard output is captured from here to the end of the test, to show that no violation
    // prints.
    testing::internal::CaptureStdout();
    int line = 0;
    try {
        // Set to the next line, where the macro is, so the recorded line can be compared.
        line = __LINE__ + 1;
        PS_REQUIRE(the_log_device != nullptr);
        FAIL() << "no exception";
    } catch (const e_bs_precondition_violation& v) {
        EXPECT_EQ(v._contract(), "the_log_device != nullptr");
        EXPECT_STREQ(v.what(), "Contract violated: the_log_device != nullptr");
        // The recorded file is this test file in source-path form, with its extension dropped.
        EXPECT_EQ(v._file(), "..\\..\\platform\\e_any_test");
        EXPECT_EQ(v._line(), line);
        EXPECT_EQ(v._severity(), "FATAL ERROR");
    }
    // A contract whose text users already know keeps it.
    try {
        PS_REQUIRE_STATED(the_log_device != nullptr, "the_log_device != NULL");
        ADD_FAILURE() << "no exception";
    } catch (const e_bs_precondition_violation& v) {
        EXPECT_EQ(v._contract(), "the_log_device != NULL");
    }

    // A holding condition passes silently; a failed postcondition throws its own kind.
    EXPECT_NO_THROW(PS_REQUIRE(true));
    EXPECT_THROW(PS_ENSURE(false), e_bs_postcondition_violation);
    // Regression: a violation used to print itself on standard output, where a run's console output goes.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(e_any, contract_source_paths_name_the_layer_and_the_file) {
    // The layer is platform for a file under platform and src for the others shown, even one under
    // monitoring; the extension is dropped.
    EXPECT_EQ(contract::source_path("/w/src/monitoring/log_report.cpp"), "..\\..\\src\\log_report");
    EXPECT_EQ(contract::source_path("../platform/matrix.cpp"), "..\\..\\platform\\matrix");
    EXPECT_EQ(contract::source_path("pathscore_driver.cpp"), "..\\..\\src\\pathscore_driver");
}

TEST(e_any, every_kind_is_a_runtime_error_whose_what_follows_the_description) {
    e_IO e("Unable to open file: a.txt");
    // A description set after construction is what the thrown copy's what() gives when caught as
    // std::runtime_error.
    e.set_description("Problems while writing.\n " + e._description());
    try {
        throw e;
    } catch (const std::runtime_error& caught) {
        EXPECT_STREQ(caught.what(), "Problems while writing.\n Unable to open file: a.txt");
    }
}

}  // namespace
