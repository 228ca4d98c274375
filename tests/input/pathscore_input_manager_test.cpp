/*
 * Tests for pathscore_input_manager: opening it from a pathscore_options object builds a
 * trajectory epoch reader and, when external assessment is on, a reference epoch reader. Each test
 * fills in the options, calls open (through test_support::open_input or directly) and then reads
 * epochs, logs, error reports and the run_plan that comes back. A fixture gives every test fresh
 * options, a log already holding two items, an error report and a temporary directory for files
 * written on the spot. A second group reads the example data of the source tree and checks it
 * against a copy rewritten in the LUMOto layout.
 */
#include "input/pathscore_input_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e_any.h"
#include "monitoring/err_report.h"
#include "monitoring/log_report.h"
#include "input/pathscore_LUMOto_reader.h"
#include "options/pathscore_options.h"
#include "open_input.h"
#include "temp_dir.h"

namespace {

// PATHSCORE_TEST_DATA comes from the build; the trailing slash lets file names be appended
// directly.
const std::string data_dir = std::string(PATHSCORE_TEST_DATA) + "/input/";

// Members are destroyed in reverse order, so plan and manager go before errors, log, options and
// dir. Any file the readers still hold is released before the temporary directory goes.
class input_manager_test : public testing::Test {
protected:
    // Defaults to a small text trajectory with no reference. The two seeded log items (depths 0
    // and 1) mean open's own messages start at index 2.
    void SetUp() override {
        options.set_trajectory_input_type("general_text_file");
        options.set_trajectory_input_file(data_dir + "small.txt");
        options.set_trajectory_metadata_file(data_dir + "small.meta");
        options.set_trajectory_input_CRF("LPH_ENU_HPR");
        log.add_log_item(0, log_item("pathscore_driver", "INFO", "Go.", 0));
        log.add_log_item(1, log_item("pathscore_driver", "INFO", "Initializing the input manager...", 1));
    }

    // The stream is binary so the text reaches disk byte for byte, including raw doubles; the
    // temporary is flushed and closed at the end of the statement.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Turning external_assessment_ON_ on is what makes open build a reference reader; the
    // reference CRF is fixed to LPH_ENU_HPR.
    void use_reference(const std::string& type, const std::string& file, const std::string& metadata) {
        options.external_assessment_ON_ = true;
        options.set_ref_sol_type(type);
        options.set_ref_sol_file(file);
        options.set_ref_sol_metadata_file(metadata);
        options.set_ref_sol_CRF("LPH_ENU_HPR");
    }

    // The description of the e_any that opening the input throws, or "" when it succeeds.
    std::string init_failure() {
        // The plan is kept only on success, so tests that read plan must first check for an empty
        // result.
        try {
            plan = test_support::open_input(manager, options, &log, &errors);
        } catch (const e_any& e) {
            return e._description();
        }
        return "";
    }

    test_support::temp_dir dir;
    pathscore_options options;
    log_report log;
    err_report errors{"input.err"};
    pathscore_input_manager manager;
    std::unique_ptr<run_plan> plan;
};

// The reference file has three records (99.9, 100.05, 100.25 s) and starts before the trajectory.
TEST_F(input_manager_test, trajectory_and_reference_readers_deliver_epochs_in_the_output_frame) {
    use_reference(
        "general_text_file",
        write("ref.txt", "99.9 X 41.5 2.1 120.5 0\n100.05 X 41.55 2.15 121.0 0\n100.25 X 41.7 2.3 122.5 0\n"),
        data_dir + "to_the_end.meta");
    // Output in NED from the ECEF point of the first reference position (41.5°, 2.1°, 120.5 m).
    const double phi = 41.5 * M_PI / 180.0, lambda = 2.1 * M_PI / 180.0, h = 120.5;
    // WGS84 first eccentricity squared; with the semi-major axis 6378137 m it gives N, the prime
    // vertical radius at phi.
    const double e2 = 0.006694379990197619;
    const double N = 6378137.0 / std::sqrt(1.0 - e2 * std::sin(phi) * std::sin(phi));
    vector_d origin(1, 3);
    // Standard geodetic to ECEF: X = (N+h)cosφcosλ, Y = (N+h)cosφsinλ, Z = (N(1−e²)+h)sinφ.
    origin(1) = (N + h) * std::cos(phi) * std::cos(lambda);
    origin(2) = (N + h) * std::cos(phi) * std::sin(lambda);
    origin(3) = (N * (1.0 - e2) + h) * std::sin(phi);
    options.set_local_xyz_origin(origin);
    options.set_output_CRF("NED_NED_HPR");

    ASSERT_EQ(init_failure(), "");
    ASSERT_NE(manager.get_trajectory_reader(), nullptr);
    ASSERT_NE(manager.get_reference_reader(), nullptr);
    EXPECT_TRUE(manager.get_converter().is_set_up());

    // Two seeded items plus one message for each reader created by open.
    ASSERT_EQ(log.get_item_count(), 4);
    EXPECT_EQ(log.get_item(2).get_msg(), "Creating trajectory epoch reader...");
    EXPECT_EQ(log.get_item(3).get_msg(), "Creating reference trajectory epoch reader...");
    EXPECT_EQ(log.get_item(3).get_name(), "pathscore_input_manager");
    EXPECT_EQ(log.get_item(3).get_level(), "DEBUG");
    // One level deeper than the seeded "Initializing" item at depth 1.
    EXPECT_EQ(log.get_item(3).get_depth(), 2);

    tPVA_epoch ref{};
    ASSERT_TRUE(manager.read_reference_epoch(&ref));
    EXPECT_EQ(ref.time, 99.9);
    // The first reference record is the NED origin, so its position is zero to within 1 mm.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(ref.pos[i], 0.0, 1e-3);

    // The trajectory's first record is the reference's first position too.
    tPVA_epoch trajectory{};
    ASSERT_TRUE(manager.read_trajectory_epoch(&trajectory));
    EXPECT_EQ(trajectory.time, 100.0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(trajectory.pos[i], 0.0, 1e-3);
    ASSERT_TRUE(manager.read_trajectory_epoch(&trajectory));
    EXPECT_GT(trajectory.pos[0], 10000.0);  // 0.1° further north

    ASSERT_TRUE(manager.read_reference_epoch(&ref));
    ASSERT_TRUE(manager.read_reference_epoch(&ref));
    // Only three reference records exist, so the fourth read reports the end.
    EXPECT_FALSE(manager.read_reference_epoch(&ref));

    EXPECT_EQ(errors.get_item_count(), 0);
}

TEST_F(input_manager_test, binary_trajectory_and_LUMOto_reference_need_no_reference_metadata) {
    // time, -, latitude, longitude, height, -, velocity (3), attitude (3)
    double record[12] = {5.0, 0.0, 41.0, 2.0, 100.0, 0.0, 1.0, 2.0, 3.0, 10.0, 1.0, -1.0};
    // The 12 doubles as raw bytes in native byte order, 96 bytes per record; the file holds two
    // identical records.
    const std::string bytes(reinterpret_cast<const char*>(record), sizeof record);
    options.set_trajectory_input_type("general_binary_file");
    options.set_trajectory_input_file(write("t.bin", bytes + bytes));
    // Column numbers in the metadata start at 1: time is column 1, positions 3 to 5, velocity 7 to
    // 9 and attitude 10 to 12.
    options.set_trajectory_metadata_file(
        write("t.meta",
              "NO_HEADER_ROWS 0 NO_TOTAL_COLS 12 COL_TIME 1 COLS_POS 3 4 5 "
              "COLS_VEL 7 8 9 COLS_ATT 10 11 12 UNITS_TIME s UNITS_POS deg deg m"));
    std::string lumoto;
    for (const char* time : {"1.0", "2.0"})
        lumoto += std::string(time) +
                  " 41.0 2.0 100.0 1.0 2.0 3.0 10.0 1.0 -1.0 0.1 0.2 0.3 0.01 0.02 0.03 0.5 0.6 0.7\n";
    // An empty metadata path: a LUMOto reference is opened without one, and open still succeeds.
    use_reference("LUMOto_text_file", write("r.lumoto", lumoto), "");
    options.ext_velocity_stat_ON_ = true;
    options.ext_attitude_stat_ON_ = true;

    ASSERT_EQ(init_failure(), "");
    EXPECT_TRUE(options.ext_velocity_stat_ON_);  // nothing switched off for the fixed layout
    EXPECT_TRUE(options.ext_attitude_stat_ON_);
    EXPECT_EQ(errors.get_item_count(), 0);

    tPVA_epoch e{};
    ASSERT_TRUE(manager.read_trajectory_epoch(&e));
    EXPECT_EQ(e.time, 5.0);
    EXPECT_EQ(e.pos[0], 41.0);
    ASSERT_TRUE(manager.read_reference_epoch(&e));
    EXPECT_EQ(e.time, 1.0);
    EXPECT_EQ(e.vel[2], 3.0);
}

// Input type names are matched with case, so "General_text_file" is refused; a binary LUMOto
// reference is refused too.
TEST_F(input_manager_test, unknown_input_types_are_reported_and_thrown) {
    struct type_case {
        const char* name;
        std::string trajectory_type;
        std::string reference_type;
        std::string expected;
    } cases[] = {
        {"trajectory in other letter case", "General_text_file", "", "Incorrect trajectory input type"},
        {"reference binary LUMOto", "general_text_file", "LUMOto_binary_file",
         "Incorrect reference trajectory input type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pathscore_options fresh;
        err_report report("types.err");
        pathscore_input_manager im;
        fresh.set_trajectory_input_type(c.trajectory_type);
        fresh.set_trajectory_input_file(data_dir + "small.txt");
        fresh.set_trajectory_metadata_file(data_dir + "small.meta");
        // An empty reference type leaves external assessment off, so only the trajectory type is
        // checked.
        if (!c.reference_type.empty()) {
            fresh.external_assessment_ON_ = true;
            fresh.set_ref_sol_type(c.reference_type);
            fresh.set_ref_sol_file(data_dir + "small.txt");
        }
        try {
            // No log is given; the failure must still reach the error report.
            im.open(fresh, nullptr, &report);
            ADD_FAILURE() << "no failure";
        } catch (const e_any& e) {
            // rfind(prefix, 0) == 0 tests that the description starts with the expected text.
            EXPECT_EQ(e._description().rfind(c.expected, 0), 0u) << e._description();
        }
        ASSERT_EQ(report.get_item_count(), 1);
        // value_or("") makes a missing description fail the prefix test rather than throw.
        EXPECT_EQ(report.get_item(0).get_description().value_or("").rfind(c.expected, 0), 0u);
    }
}

// With external assessment off, open creates only the trajectory reader, so the log grows by one
// item to 3.
TEST_F(input_manager_test, without_external_assessment_there_is_no_reference) {
    ASSERT_EQ(init_failure(), "");
    EXPECT_EQ(manager.get_reference_reader(), nullptr);
    tPVA_epoch e{};
    e.time = 42.0;
    EXPECT_FALSE(manager.read_reference_epoch(&e));
    // The failed read leaves the caller's epoch untouched.
    EXPECT_EQ(e.time, 42.0);
    EXPECT_EQ(log.get_item_count(), 3);
}

TEST_F(input_manager_test, what_the_files_carry_is_known_at_open_and_close_releases_the_readers) {
    // The request cannot be met by the file, so open must switch it off and warn.
    options.velocity_stat_ON_ = true;  // small.meta has no velocity columns
    ASSERT_EQ(init_failure(), "");
    EXPECT_FALSE(manager.trajectory_contents().velocity);
    EXPECT_EQ(manager.reference_contents(), nullptr);
    // The plan switches the analysis off; the options stay as they were read.
    EXPECT_FALSE(plan->options().velocity_stat_ON_);
    EXPECT_TRUE(options.velocity_stat_ON_);
    // The unmet velocity request gives exactly one report item, at WARN and not ERROR.
    ASSERT_EQ(errors.get_item_count(), 1);
    EXPECT_EQ(errors.get_status(), "WARN");

    manager.close();
    EXPECT_EQ(manager.get_trajectory_reader(), nullptr);
    tPVA_epoch e{};
    // After close there is no reader, so reads return false and do not fail.
    EXPECT_FALSE(manager.read_trajectory_epoch(&e));
    manager.close();  // a second close is harmless
}

TEST_F(input_manager_test, reader_failures_pass_through) {
    // The file is named inside the temporary directory but never written.
    options.set_trajectory_metadata_file(dir.file("absent.meta"));
    // The reader's own message reaches the caller unchanged.
    EXPECT_EQ(init_failure().rfind("Unable to open the input stream of the trajectory metadata file", 0), 0u);
}

}  // namespace

namespace {

// The example data shipped with the project must stay readable with every analysis it supports.
TEST(input_manager_examples, example_trajectory_and_reference_are_read_whole_and_read_alike_as_LUMOto) {
    // PATHSCORE_SOURCE_DIR comes from the build and points at the source tree, not a copy.
    const std::string examples = std::string(PATHSCORE_SOURCE_DIR) + "/examples/data/";
    pathscore_options options;
    options.set_trajectory_input_type("general_text_file");
    options.set_trajectory_input_file(examples + "trajectory.txt");
    options.set_trajectory_metadata_file(examples + "trajectory.meta");
    options.set_trajectory_input_CRF("LPH_ENU_HPR");
    options.external_assessment_ON_ = true;
    options.set_ref_sol_type("general_text_file");
    options.set_ref_sol_file(examples + "reference.txt");
    options.set_ref_sol_metadata_file(examples + "reference.meta");
    options.set_ref_sol_CRF("LPH_ENU_HPR");
    // Every analysis is requested; the expectations below require the plan to keep all of them,
    // with no warnings.
    options.velocity_stat_ON_ = options.attitude_stat_ON_ = options.Cxx_analysis_ON_ = true;
    options.ext_velocity_stat_ON_ = options.ext_attitude_stat_ON_ = true;
    err_report errors("examples.err");
    pathscore_input_manager manager;
    // No log is passed; only the error report is checked.
    const std::unique_ptr<run_plan> plan = test_support::open_input(manager, options, nullptr, &errors);
    EXPECT_EQ(errors.get_item_count(), 0);
    const pathscore_options& planned = plan->options();
    EXPECT_TRUE(planned.velocity_stat_ON_ && planned.attitude_stat_ON_ && planned.Cxx_analysis_ON_);
    EXPECT_TRUE(planned.ext_velocity_stat_ON_ && planned.ext_attitude_stat_ON_);
    const input_contents& carried = plan->trajectory();
    EXPECT_TRUE(carried.std_position() && carried.std_velocity && carried.std_attitude);

    std::vector<tPVA_epoch> trajectory;
    tPVA_epoch e{};
    while (manager.read_trajectory_epoch(&e)) trajectory.push_back(e);
    std::vector<tPVA_epoch> reference;
    while (manager.read_reference_epoch(&e)) reference.push_back(e);
    // 20 minutes at 10 Hz less three data gaps (15 + 30 + 8 epochs); the reference at 10 Hz halfway between.
    ASSERT_EQ(trajectory.size(), 12001u - 53u);
    ASSERT_EQ(reference.size(), 12020u);
    EXPECT_LT(reference.front().time, trajectory.front().time);
    EXPECT_GT(reference.back().time, trajectory.back().time);
    // Index 3480 lies inside the stretch with large position sigmas; its north sigma must be over
    // twice that of the first epoch.
    EXPECT_GT(trajectory[3480].std_pos[0], 2.0 * trajectory[0].std_pos[0]);  // the urban canyon at 350 s

    // The same numbers in the LUMOto layout (the first 19 columns of the general file) read the same.
    std::ifstream general(examples + "trajectory.txt");
    std::string line, lumoto_text;
    // The general file opens with two header lines, which the LUMOto copy leaves out.
    for (int header = 0; header < 2; ++header) std::getline(general, line);
    while (std::getline(general, line)) {
        std::istringstream fields(line);
        std::string field;
        // At most 19 fields, joined by single spaces; a shorter line is copied whole.
        for (int k = 0; k < 19 && fields >> field; ++k) lumoto_text += (k == 0 ? "" : " ") + field;
        lumoto_text += '\n';
    }
    test_support::temp_dir dir;
    const std::string lumoto_path = dir.file("trajectory.lumoto");
    std::ofstream(lumoto_path, std::ios::binary) << lumoto_text;
    // The LUMOto reader is opened directly in text mode, with no metadata and no input manager.
    pathscore_LUMOto_reader lumoto(lumoto_path, "text");
    lumoto.open();
    std::size_t n = 0;
    tPVA_epoch l{};
    while (lumoto.read_epoch(&l)) {
        // Guards the index before trajectory[n] is read, so a longer LUMOto file fails here rather
        // than reading past the end.
        ASSERT_LT(n, trajectory.size());
        for (int k = 0; k < 19; ++k)
            ASSERT_EQ(l.field(k), trajectory[n].field(k)) << "epoch " << n << " field " << k;
        ++n;
    }
    EXPECT_EQ(n, trajectory.size());
}

}  // namespace
