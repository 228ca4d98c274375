/*
 * Checks the data files that pathscore_plot_script_writer makes from a run_plan: banners and
 * frame-dependent headers, exact text and binary record layouts, and the failure cases. Each test
 * sets options, builds a run_plan, calls initialize, writes epochs, closes, and reads the files
 * back. A reference file appears only when a plotting switch is on.
 */
#include "output/pathscore_plot_script_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e_any.h"
#include "options/pathscore_options.h"
#include "plan/run_plan.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Both files begin with a banner and a blank line before the column header.
const char* const trajectory_banner =
    "#*********************************\n"
    "#**      INPUT TRAJECTORY      **\n"
    "#*********************************\n"
    "\n";

const char* const reference_banner =
    "#*********************************\n"
    "#**    REFERENCE TRAJECTORY     **\n"
    "#*********************************\n"
    "\n";

// Trajectory headers have 22 columns: time, position, velocity, attitude, their standard
// deviations and three position correlations.
const char* const long_header_LPH =
    "#     TIME(s)       |     LAT(deg)   |    LON(deg)     |      HEI(m)    |     VE(m/s)    |     VN(m/s)    |"
    "     VU(m/s)    |    HEAD(deg)   |   PITCH(deg)   |    ROLL(deg)   |  STD_LAT(deg) |  STD_LON(deg) |"
    "  STD_HEI(m)   |  STD_VE(m/s)  |  STD_VN(m/s)  |  STD_VU(m/s)  |  STD_HEAD(deg)| STD_PITCH(deg)|"
    " STD_ROLL(deg) | COR_lat_vs_lon| COR_lat_vs_h  |  COR_lon_vs_h|\n";

const char* const long_header_NED =
    "#     TIME(s)       |      N(m)      |      E(m)       |       D(m)     |     VN(m/s)    |     VE(m/s)    |"
    "     VD(m/s)    |    HEAD(deg)   |   PITCH(deg)   |    ROLL(deg)   |    STD_N(m)   |    STD_E(m)   |"
    "   STD_D(m)    |  STD_VN(m/s)  |  STD_VE(m/s)  |  STD_VD(m/s)  |  STD_HEAD(deg)| STD_PITCH(deg)|"
    " STD_ROLL(deg) | COR_nor_vs_eas| COR_nor_vs_d  |  COR_eas_vs_d|\n";

// Reference headers stop after attitude; the short LPH header has its own column widths, while the
// NED one repeats the first ten columns of the long header.
const char* const short_header_LPH =
    "#     TIME(s)      |     LAT(deg)     |    LON(deg)     |     HEI(m)      |     VE(m/s)      |"
    "     VN(m/s)     |     VU(m/s)     |    HEAD(deg)    |   PITCH(deg)    |    ROLL(deg)    |\n";

const char* const short_header_NED =
    "#     TIME(s)       |      N(m)      |      E(m)       |       D(m)     |     VN(m/s)    |     VE(m/s)    |"
    "     VD(m/s)    |    HEAD(deg)   |   PITCH(deg)   |    ROLL(deg)   |\n";

/// An epoch whose 28 fields are distinct: field k holds base + k/8, the std_pos are signed.
tPVA_epoch numbered_epoch(double base) {
    tPVA_epoch e;
    // k / 8.0 is exact in binary, so every value prints exactly: field 3 of base 1.0 is 1.375.
    for (int k = 0; k < tPVA_epoch::field_count; ++k) e.field(k) = base + k / 8.0;
    // std_pos[1] and std_pos[2] are fields 11 and 12, the -5.000000e-01 and +1.000000e-02 in the
    // expected text record.
    e.std_pos[1] = -0.5;  // a negative standard deviation keeps its sign
    e.std_pos[2] = 0.01;
    return e;
}

// Reinterprets the file's raw bytes as doubles in host byte order; trailing bytes short of a whole
// double are dropped, and memcpy avoids misaligned reads.
std::vector<double> read_doubles(const std::string& path) {
    const std::string bytes = test_support::read_text(path);
    std::vector<double> values(bytes.size() / sizeof(double));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
    return values;
}

class plot_data_test : public ::testing::Test {
protected:
    // Every test starts from text output in the NED_NED_HPR frame, with files named from the base
    // run inside the temporary folder.
    void SetUp() override {
        options_.set_output_file(dir_.file("run"));
        options_.set_output_type("PS_text_file");
        options_.set_output_CRF("NED_NED_HPR");
    }
    // Data files are the base path plus a suffix such as _TRAJ_DATA.txt.
    std::string path(const char* suffix) const { return dir_.file("run") + suffix; }
    std::string content(const char* suffix) const { return test_support::read_text(path(suffix)); }

    test_support::temp_dir dir_;
    pathscore_options options_;
};

}  // namespace

TEST_F(plot_data_test, headers_of_each_output_frame) {
    struct frame_case {
        const char* frame;
        const char* long_header;
        const char* short_header;
    };
    const frame_case cases[] = {{"LPH_ENU_HPR", long_header_LPH, short_header_LPH},
                                {"NED_NED_HPR", long_header_NED, short_header_NED}};
    // Each frame gets a new plan and writer; the exact comparison shows the second pass replaces
    // the first pass's files rather than appending to them.
    for (const frame_case& c : cases) {
        SCOPED_TRACE(c.frame);
        options_.set_output_CRF(c.frame);
        // A plotting switch is what creates the reference file; with no epochs written, each file
        // holds only banner and header.
        options_.ext_velocity_plotting_ON_ = true;
        pathscore_plot_script_writer writer;
        const run_plan plan(options_);
        writer.initialize(plan);
        writer.close();
        EXPECT_EQ(content("_TRAJ_DATA.txt"), std::string(trajectory_banner) + c.long_header);
        EXPECT_EQ(content("_REF_DATA.txt"), std::string(reference_banner) + c.short_header);
    }
}

TEST_F(plot_data_test, trajectory_text_record) {
    pathscore_plot_script_writer writer;
    const run_plan plan(options_);
    writer.initialize(plan);
    writer.write_trajectory_epoch(numbered_epoch(1.0));
    writer.close();
    // fixed "%.12f" for time, pos, vel, att; "%+e" for std_pos, std_vel, std_att, cor_pos
    const std::string line =
        "1.000000000000   1.125000000000   1.250000000000   1.375000000000   1.500000000000   1.625000000000   "
        "1.750000000000   1.875000000000   2.000000000000   2.125000000000   "
        "+2.250000e+00   -5.000000e-01   +1.000000e-02   +2.625000e+00   +2.750000e+00   +2.875000e+00   "
        "+3.000000e+00   +3.125000e+00   +3.250000e+00   +3.375000e+00   +3.500000e+00   +3.625000e+00   \n";
    // The 22 values, from 1.0 up to 1.0 + 21/8 = 3.625, each end in three blanks, the last one
    // too.
    EXPECT_EQ(content("_TRAJ_DATA.txt"), std::string(trajectory_banner) + long_header_NED + line);
    EXPECT_FALSE(fs::exists(path("_REF_DATA.txt")));  // no reference plotting switch
}

TEST_F(plot_data_test, reference_text_record_has_no_trailing_blanks) {
    options_.ext_attitude_plotting_ON_ = true;
    pathscore_plot_script_writer writer;
    const run_plan plan(options_);
    writer.initialize(plan);
    writer.write_reference_epoch(numbered_epoch(-1.0));
    writer.close();
    // Reference records hold only fields 0 to 9, three blanks apart with none after the last;
    // field 8 of base -1.0 prints unsigned as 0.000000000000.
    const std::string line =
        "-1.000000000000   -0.875000000000   -0.750000000000   -0.625000000000   -0.500000000000   "
        "-0.375000000000   -0.250000000000   -0.125000000000   0.000000000000   0.125000000000\n";
    EXPECT_EQ(content("_REF_DATA.txt"), std::string(reference_banner) + short_header_NED + line);
}

TEST_F(plot_data_test, binary_records_hold_19_and_10_doubles) {
    options_.set_output_type("PS_binary_file");
    options_.ext_position_plotting_ON_ = true;
    pathscore_plot_script_writer writer;
    const run_plan plan(options_);
    writer.initialize(plan);
    // Binary output swaps the .txt suffix for .bin.
    EXPECT_EQ(writer.get_trajectory_data_file_name(), path("_TRAJ_DATA.bin"));
    EXPECT_EQ(writer.get_reference_data_file_name(), path("_REF_DATA.bin"));
    const tPVA_epoch e = numbered_epoch(1.0);
    writer.write_trajectory_epoch(e);
    writer.write_trajectory_epoch(e);
    writer.write_reference_epoch(e);
    writer.close();

    std::vector<double> expected_trajectory;
    for (int k = 0; k < 19; ++k) expected_trajectory.push_back(e.field(k));
    std::vector<double> expected_reference(expected_trajectory.begin(), expected_trajectory.begin() + 10);
    const std::vector<double> trajectory = read_doubles(path("_TRAJ_DATA.bin"));
    // Two trajectory records of 19 doubles at 8 bytes give 304 bytes; the single reference record
    // gives 80.
    EXPECT_EQ(fs::file_size(path("_TRAJ_DATA.bin")), 2u * 19u * 8u);
    EXPECT_EQ(std::vector<double>(trajectory.begin(), trajectory.begin() + 19), expected_trajectory);
    EXPECT_EQ(fs::file_size(path("_REF_DATA.bin")), 10u * 8u);
    EXPECT_EQ(read_doubles(path("_REF_DATA.bin")), expected_reference);
    EXPECT_FALSE(fs::exists(path("_TRAJ_DATA.txt")));
}

TEST_F(plot_data_test, unknown_output_type_opens_no_data_file) {
    options_.set_output_type("PS_xml_file");
    options_.ext_position_plotting_ON_ = true;
    pathscore_plot_script_writer writer;
    const run_plan plan(options_);
    writer.initialize(plan);
    // Writes with no open data file must not throw, or the test would never reach close and the
    // checks.
    writer.write_trajectory_epoch(numbered_epoch(1.0));
    writer.write_reference_epoch(numbered_epoch(1.0));
    writer.close();
    EXPECT_FALSE(writer.is_trajectory_data_open());
    // Only the main script exists: it depends on the plotting switches, not on the output type.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"run_PLOT.plt"});
}

TEST_F(plot_data_test, data_file_that_cannot_be_created_fails_initialisation) {
    // The folder under the base path does not exist, so no data file can be created there.
    const std::string missing = dir_.file("no_such_folder/run");
    options_.set_output_file(missing);
    pathscore_plot_script_writer writer;
    // The plan is built inside the try as well; an e_IO must name the trajectory data path, and
    // any other exception type escapes and fails the test.
    try {
        const run_plan plan(options_);
        writer.initialize(plan);
        FAIL() << "no exception";
    } catch (const e_IO& e) {
        EXPECT_NE(e._description().find(missing + "_TRAJ_DATA.txt"), std::string::npos) << e._description();
    }
}
