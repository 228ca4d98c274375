/*
 * Tests the option container and its helper types through their public members alone. They check
 * the defaults of a new pathscore_options, the contract guards on its text setters, and the
 * indexing of the author and document lists. They also check that copies of a lineage are
 * independent, that monitor_device kinds combine, and how split_host_port reads socket texts.
 */
#include "options/pathscore_options.h"

#include <limits>

#include <gtest/gtest.h>

#include "e_any.h"
#include "contract_violation.h"

TEST(pathscore_options, defaults) {
    const pathscore_options o;
    EXPECT_EQ(o.get_log_level(), "DEBUG");
    EXPECT_EQ(o.err_level_, "WARN");
    EXPECT_EQ(o.get_output_CRF(), "LPH_ENU_HPR");
    EXPECT_EQ(o.epoch_first_, -1.0);
    EXPECT_EQ(o.epoch_last_, std::numeric_limits<double>::max());
    // Every analysis switch and recorded-device flag of a fresh object starts off, and so does the
    // log device.
    const bool switches[] = {o.position_stat_ON_, o.position_plotting_ON_, o.position_length_ON_,
                             o.velocity_stat_ON_, o.velocity_speed_ON_, o.attitude_stat_ON_, o.extended_plotting_ON_,
                             o.Cxx_analysis_ON_, o.external_assessment_ON_, o.residuals_stat_ON_,
                             o.redundancies_stat_ON_, o.normalized_differences_H_ON_, o.normalized_differences_G_ON_,
                             o.availability_test_ON_, o.stanford_plotting_ON_, o.alarm_limit_provided_,
                             o.err_device_recorded_};
    for (bool on : switches) EXPECT_FALSE(on);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(o.trajectory_boresight_[i] + o.ref_sol_boresight_[i], 0.0);
    EXPECT_EQ(o.type_I_error_probability_, 0.01);
    EXPECT_EQ(o.type_II_error_probability_, 0.1);
    EXPECT_EQ(o.integrity_risk_, 1e-6);
    EXPECT_EQ(o.get_local_xyz_origin().size(), 3);
    EXPECT_EQ(o.get_alarm_limit_matrix().rows(), 3);
    EXPECT_FALSE(o.log_device_.is_file() || o.log_device_.is_server() || o.log_device_.console);
}

TEST(pathscore_options, guarded_setters_refuse_empty_text) {
    pathscore_options o;
    // The helper catches the violation the lambda raises, so the contract text and file it records
    // can be compared.
    const auto violation =
        test_support::violation_of<e_bs_postcondition_violation>([&] { o.set_output_type(""); });
    ASSERT_TRUE(violation);
    EXPECT_EQ(violation->_contract(), "output_type_ != \"\"");
    EXPECT_EQ(violation->_file(), "..\\..\\src\\pathscore_options");
    EXPECT_THROW(o.set_trajectory_input_CRF(""), e_bs_postcondition_violation);
    // After a refused empty value, a non-empty one is still accepted and read back.
    o.set_output_type("PS_text_file");
    EXPECT_EQ(o.get_output_type(), "PS_text_file");
}

TEST(author_list, list_operations) {
    author_list list;
    list.set_number_of_items(2);
    // Items are numbered from 1 to the item count: with two items, indices 0 and 3 are refused
    // with false.
    EXPECT_FALSE(list.set_item(0, "zero"));
    EXPECT_FALSE(list.set_item(3, "three"));
    EXPECT_TRUE(list.set_item(1, "Ada"));
    EXPECT_EQ(list.get_item(1), "Ada");
    // An unset slot and an index past the count both read back as nullopt.
    EXPECT_EQ(list.get_item(2), std::nullopt);
    EXPECT_EQ(list.get_item(3), std::nullopt);
    const author_list copy(list);
    // A negative count clamps to zero, and the earlier copy keeps its own item.
    list.set_number_of_items(-3);
    EXPECT_EQ(list.get_number_of_items(), 0);
    EXPECT_EQ(copy.get_item(1), "Ada");
}

// The copy is taken after both fields are set, so clearing the project and nulling the list on the
// original must leave the copy unchanged.
TEST(lineage, copies_are_independent) {
    lineage l;
    document_list docs;
    docs.set_number_of_items(1);
    docs.set_item(1, "ICD-7");
    l.set_document_list(&docs);
    l.set_project(std::string("survey"));
    lineage copy = l;
    l.set_project(std::nullopt);
    l.set_document_list(nullptr);
    EXPECT_EQ(copy.get_project(), "survey");
    EXPECT_EQ(copy.get_document_list()->get_item(1), "ICD-7");
    EXPECT_EQ(l.get_project(), std::nullopt);
    EXPECT_EQ(l.get_document_list(), nullptr);
}

TEST(monitor_device, kinds_add_up_and_reset_clears) {
    monitor_device d;
    // Console, file and server are separate flags, so setting all three leaves all three on; a
    // server given no host keeps its host empty.
    d.set_console();
    d.set_file("text_file", "log.xml");
    d.set_server(std::nullopt, 7000);
    EXPECT_TRUE(d.console && d.is_file() && d.is_server());
    EXPECT_EQ(d.get_file_path(), "log.xml");
    EXPECT_EQ(d.get_host(), std::nullopt);
    d.reset();
    EXPECT_FALSE(d.console || d.is_file() || d.is_server());
    EXPECT_EQ(d.get_file_type(), std::nullopt);
}

TEST(split_host_port, parses_socket_texts) {
    struct {
        std::string text;
        std::optional<std::string> host;
        int port;
    } const cases[] = {
        {":7000", std::string(""), 7000},
        {"host:5000", std::string("host"), 5000},
        {"5000", std::nullopt, 5000},
        {"  42abc", std::nullopt, 42},
        {"h:-1", std::string("h"), -1},
    };
    for (const auto& c : cases) {
        // Seeded with a stale host, so the cases without a colon show the host is reset to
        // nullopt, not left alone.
        std::optional<std::string> host = std::string("stale");
        int port = 0;
        pathscore_options::split_host_port(c.text, host, port);
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
    // A colon with nothing after it, a non-numeric port, or empty text each raise e_any with this
    // message.
    for (const std::string bad : {"7000:", "host:abc", ""}) {
        std::optional<std::string> host;
        int port = 0;
        try {
            pathscore_options::split_host_port(bad, host, port);
            // Reached only when the call returned instead of throwing.
            ADD_FAILURE() << bad;
        } catch (const e_any& e) {
            EXPECT_STREQ(e.what(), "The port is not an integer.");
        }
    }
}
