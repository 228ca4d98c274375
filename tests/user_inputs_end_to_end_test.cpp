// A user's own data in the forms robotics and GNSS tools write: CSV, local frames, quaternions, an
// origin in latitude/longitude/height; and the messages that tell a user what to fix.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <Eigen/Geometry>
#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::run_command;
using test_support::temp_dir;
using test_support::without_privileges;
using test_support::write_text;

namespace {

// Runs the program end to end on a user's own trajectory files and checks the differences it
// writes and the messages it gives. Each case builds a fresh temporary folder holding an
// error-free reference in latitude, longitude and height, an input file with its metadata, and an
// options file, then runs the executable there. The first test writes the same drive in several
// forms and requires each form's difference rows to match those of the plain
// latitude/longitude/height input. The other tests spoil one input, option or path at a time and
// search the console output or Pathscore.err for the expected text.
const std::string exe = PATHSCORE_EXE;
// The origin in degrees and metres; llh_of, origin_xyz and origin_llh all use it, so the program
// and GeographicLib agree on one tangent plane.
constexpr double origin_lat = 41.3851, origin_lon = 2.1734, origin_h = 100.0;
constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;

// One epoch of the drive on the NED axes of the origin's tangent plane.
struct state {
    // Time in seconds.
    double t;
    // Positions in metres, velocities in metres per second, and heading, pitch, roll in degrees.
    Eigen::Vector3d pos_ned, vel_ned, hpr_deg;
};

// A 20 s drive at 10 Hz curving through a few hundred metres around the origin. The input carries a
// fixed error (1 m North, -0.5 m East, 0.3 m Down) that the differences must show whatever the file form.
state truth(double t, bool with_error) {
    // The time since the start of the drive. At t = 1000, s = 0: position (-100, 50, 0), velocity
    // (12, 6, -0.05), heading atan2(6, 12) ≈ 26.57 deg.
    const double s = t - 1000.0;
    state x;
    x.t = t;
    x.pos_ned = {-100.0 + 8.0 * s + 20.0 * std::sin(0.2 * s), 50.0 + 6.0 * s, -0.05 * s};
    // The time derivative of pos_ned: d/ds of 20 sin(0.2 s) is 4 cos(0.2 s), so the velocity and
    // the positions describe the same path.
    x.vel_ned = {8.0 + 4.0 * std::cos(0.2 * s), 6.0, -0.05};
    // Heading follows the horizontal velocity, so it turns as the path curves. Pitch and roll stay
    // constant.
    x.hpr_deg = {std::atan2(x.vel_ned(1), x.vel_ned(0)) / deg, 2.0, -1.0};
    // Only positions carry the error, so velocity and attitude differences should stay near zero.
    if (with_error) x.pos_ned += Eigen::Vector3d(1.0, -0.5, 0.3);
    return x;
}

// Body (forward-right-down) to NED rotation of heading, pitch, roll.
Eigen::Quaterniond ned_frd_quaternion(const Eigen::Vector3d& hpr_deg) {
    // Heading about Down, then pitch about the turned East axis, then roll about the forward axis.
    return Eigen::AngleAxisd(hpr_deg(0) * deg, Eigen::Vector3d::UnitZ()) *
           Eigen::AngleAxisd(hpr_deg(1) * deg, Eigen::Vector3d::UnitY()) *
           Eigen::AngleAxisd(hpr_deg(2) * deg, Eigen::Vector3d::UnitX());
}

// The same attitude as robotics tools write it: body forward-left-up to East-North-Up.
Eigen::Quaterniond enu_flu_quaternion(const Eigen::Vector3d& hpr_deg) {
    Eigen::Matrix3d enu_from_ned;
    // Swaps North and East and negates Down. The matrix is its own inverse.
    enu_from_ned << 0, 1, 0, 1, 0, 0, 0, 0, -1;
    // Forward-left-up to forward-right-down flips the second and third body axes.
    const Eigen::Matrix3d frd_from_flu = Eigen::Vector3d(1, -1, -1).asDiagonal();
    return Eigen::Quaterniond(enu_from_ned * ned_frd_quaternion(hpr_deg).toRotationMatrix() * frd_from_flu);
}

// Latitude, longitude, height of an NED offset from the origin (GeographicLib, independent of the program).
Eigen::Vector3d llh_of(const Eigen::Vector3d& ned) {
    const GeographicLib::LocalCartesian local(origin_lat, origin_lon, origin_h);
    double lat = 0, lon = 0, h = 0;
    // LocalCartesian takes East, North, Up, so the NED components are reordered and Down is
    // negated.
    local.Reverse(ned(1), ned(0), -ned(2), lat, lon, h);
    return {lat, lon, h};
}

// One record of the input in a given form.
using record_writer = std::function<std::string(const state&)>;

// Writes 201 records, k = 0 to 200, at t = 1000.0 to 1020.0 in 0.1 s steps. A comment line follows
// the record at t = 1010, and head is put first unchanged.
std::string drive(const record_writer& write, const std::string& head = "") {
    std::string text = head;
    for (int k = 0; k <= 200; ++k) {
        text += write(truth(1000.0 + 0.1 * k, true));
        if (k == 100) text += "# a comment line in the middle of the data\n";
    }
    return text;
}

// Ten fields: time, latitude, longitude, height, velocity, and heading, pitch, roll. Eleven
// decimals of a degree are about a micrometre along a meridian, so rounding adds no visible
// difference.
std::string llh_record(const state& x, const char* separator) {
    const Eigen::Vector3d llh = llh_of(x.pos_ned);
    // Velocity as East, North, Up. Heading, pitch, roll relative to the epoch's own NED axes differ from
    // those on the origin's axes by less than 0.003 deg here; the test's attitude tolerance covers that.
    return fmt::format(
        "{:.3f}{sep}{:.11f}{sep}{:.11f}{sep}{:.5f}{sep}{:.5f}{sep}{:.5f}{sep}{:.5f}{sep}{:.6f}{sep}{:.6f}{sep}{:."
        "6f}\n",
        x.t, llh(0), llh(1), llh(2), x.vel_ned(1), x.vel_ned(0), -x.vel_ned(2), x.hpr_deg(0), x.hpr_deg(1),
        x.hpr_deg(2), fmt::arg("sep", separator));
}

// Ten space-separated fields on the origin's NED axes: time, position, velocity, heading, pitch,
// roll.
std::string ned_hpr_record(const state& x) {
    return fmt::format("{:.3f} {:.5f} {:.5f} {:.5f} {:.5f} {:.5f} {:.5f} {:.6f} {:.6f} {:.6f}\n", x.t,
                       x.pos_ned(0), x.pos_ned(1), x.pos_ned(2), x.vel_ned(0), x.vel_ned(1), x.vel_ned(2),
                       x.hpr_deg(0), x.hpr_deg(1), x.hpr_deg(2));
}

// scalar_first picks w x y z or x y z w, matching QUAT_ORDER wxyz or xyzw in the metadata.
std::string ned_quaternion_record(const state& x, bool scalar_first) {
    const Eigen::Quaterniond q = ned_frd_quaternion(x.hpr_deg);
    const std::string quaternion = scalar_first
                                       ? fmt::format("{:.9f} {:.9f} {:.9f} {:.9f}", q.w(), q.x(), q.y(), q.z())
                                       : fmt::format("{:.9f} {:.9f} {:.9f} {:.9f}", q.x(), q.y(), q.z(), q.w());
    return fmt::format("{:.3f} {:.5f} {:.5f} {:.5f} {:.5f} {:.5f} {:.5f} {}\n", x.t, x.pos_ned(0), x.pos_ned(1),
                       x.pos_ned(2), x.vel_ned(0), x.vel_ned(1), x.vel_ned(2), quaternion);
}

// TUM: time x y z qx qy qz qw, here on East, North, Up axes.
std::string tum_record(const state& x) {
    // Position goes out as x = East, y = North, z = Up from the NED components.
    const Eigen::Quaterniond q = enu_flu_quaternion(x.hpr_deg);
    return fmt::format("{:.3f} {:.5f} {:.5f} {:.5f} {:.9f} {:.9f} {:.9f} {:.9f}\n", x.t, x.pos_ned(1),
                       x.pos_ned(0), -x.pos_ned(2), q.x(), q.y(), q.z(), q.w());
}

// Metadata for llh_record files: columns are 1-based, and positions are in degrees, degrees and
// metres. The forms edit it by replacing its first 16 characters, "NO_HEADER_ROWS 0", or by
// appending tags.
const char* llh_meta = R"(NO_HEADER_ROWS 0
NO_TOTAL_COLS 10
COMMENT #
COL_TIME 1
COLS_POS 2 3 4
COLS_VEL 5 6 7
COLS_ATT 8 9 10
UNITS_TIME s
UNITS_POS deg deg m
)";

// The same origin as WGS84 Earth-centred X, Y, Z, with four decimals (0.1 mm).
std::string origin_xyz() {
    double X = 0, Y = 0, Z = 0;
    GeographicLib::Geocentric::WGS84().Forward(origin_lat, origin_lon, origin_h, X, Y, Z);
    return fmt::format("<local_xyz_origin><X>{:.4f}</X><Y>{:.4f}</Y><Z>{:.4f}</Z></local_xyz_origin>", X, Y, Z);
}

// Default formatting of the doubles, giving the shortest text that reads back as the same value.
std::string origin_llh() {
    return fmt::format(
        "<local_llh_origin><latitude>{}</latitude><longitude>{}</longitude><height>{}</height>"
        "</local_llh_origin>",
        origin_lat, origin_lon, origin_h);
}

std::string options_xml(const std::string& input_CS, const std::string& origin, const std::string& extra = "") {
    return fmt::format(R"(<?xml version="1.0"?>
<op_file_pathscore>
  <lineage><id>USER-INPUT</id></lineage>
  <pathscore_monitor>
    <log><set_log_level>NONE</set_log_level><device type="console"/></log>
    <err><set_err_level>WARN</set_err_level><device type="text_file">Pathscore.err</device></err>
  </pathscore_monitor>
  <PS_general_repository_folders><item>.</item></PS_general_repository_folders>
  <pathscore_IO>
    <input>
      <trajectory><device type="general_text_file" CS="{}">input.txt</device></trajectory>
      <trajectory_metadata><device>input.meta</device></trajectory_metadata>
    </input>
    <output>
      <device type="PS_text_file" CS="NED_NED_HPR">out</device>
      {}
    </output>
  </pathscore_IO>
  <pathscore_control>
    <time_interval><epoch_first s="r">-</epoch_first><epoch_last s="r">-</epoch_last></time_interval>{}
    <tPVA_analysis_control>
      <time><stat_ON>NO</stat_ON></time>
      <position><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON><length_ON>NO</length_ON></position>
      <velocity><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON><speed_ON>NO</speed_ON></velocity>
      <attitude><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON></attitude>
    </tPVA_analysis_control>
    <tPVAX-fbs_extended_analysis_control><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></tPVAX-fbs_extended_analysis_control>
    <tPVA_quality_assessment_control>
      <tPVA_self-assessment><Cxx_analysis_ON>NO</Cxx_analysis_ON><availability_test_ON>NO</availability_test_ON></tPVA_self-assessment>
      <tPVA_external-assessment>
        <reference_solution><device type="general_text_file" CS="LPH_ENU_HPR">reference.txt</device></reference_solution>
        <reference_solution_metadata><device>reference.meta</device></reference_solution_metadata>
        <position><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON></position>
        <velocity><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON></velocity>
        <attitude><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON></attitude>
      </tPVA_external-assessment>
    </tPVA_quality_assessment_control>
    <residuals_analysis_control><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></residuals_analysis_control>
  </pathscore_control>
</op_file_pathscore>
)",
                       input_CS, origin, extra);
}

// The reference: the drive without error, in latitude, longitude, height, half an epoch off the input.
void write_reference(const temp_dir& dir) {
    // Runs from k = -1 to 201, giving times 999.95 to 1020.15. Every input epoch then falls midway
    // between two reference epochs, and the program must interpolate.
    std::string reference;
    for (int k = -1; k <= 201; ++k) reference += llh_record(truth(1000.05 + 0.1 * k, false), " ");
    write_text(dir.file("reference.txt"), reference);
    write_text(dir.file("reference.meta"), llh_meta);
}

// Replaces only the first match. from must be present: with find returning npos, replace throws
// std::out_of_range.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

struct run_result {
    test_support::command_result command;
    std::string err_report;
    std::vector<std::vector<double>> differences;
};

// Uses a new folder for each call, so no file from an earlier case remains. differences stays
// empty when the run wrote no out_DIFF.txt.
run_result run_case(const std::string& input, const std::string& meta, const std::string& options) {
    temp_dir dir;
    write_reference(dir);
    write_text(dir.file("input.txt"), input);
    write_text(dir.file("input.meta"), meta);
    write_text(dir.file("options.xml"), options);
    run_result r;
    r.command = run_command(exe + " options.xml", dir.path());
    r.err_report = read_text(dir.file("Pathscore.err"));
    if (fs::exists(dir.path() / "out_DIFF.txt")) r.differences = test_support::number_rows(read_text(dir.file("out_DIFF.txt")));
    return r;
}

}  // namespace

// The latitude/longitude/height input with an Earth-centred origin is the baseline. Every other
// form must give the same rows.
TEST(user_inputs, every_form_of_the_same_drive_gives_the_differences_of_latitude_longitude_height) {
    const run_result baseline = run_case(drive([](const state& x) { return llh_record(x, " "); }), llh_meta,
                                         options_xml("LPH_ENU_HPR", origin_xyz()));
    ASSERT_EQ(baseline.command.exit_code, 0) << baseline.command.err << baseline.err_report;
    // A reference epoch half a step before the first input epoch and one after the last cover both
    // ends, so neither end is dropped.
    ASSERT_EQ(baseline.differences.size(), 201u);  // every input epoch, the last too
    // The fixed error of the input comes back (interpolating the curved reference costs a few millimetres).
    EXPECT_NEAR(baseline.differences[100][1], 1.0, 0.01);
    EXPECT_NEAR(baseline.differences[100][2], -0.5, 0.01);
    EXPECT_NEAR(baseline.differences[100][3], 0.3, 0.01);

    // The shared head lacks NO_TOTAL_COLS and the attitude columns; each local form appends its
    // own.
    const std::string local_meta_head =
        "NO_HEADER_ROWS 0\nCOMMENT #\nCOL_TIME 1\nCOLS_POS 2 3 4\nCOLS_VEL 5 6 7\n"
        "UNITS_TIME s\nUNITS_POS m m m\n";
    struct form {
        const char* name;
        std::string input;
        std::string meta;
        std::string options;
    };
    // The scalar-last form gives its frame as "ned_ned_hpr" in lower case, so the run must accept
    // the frame name whatever its case. The semicolon form only appends SEPARATOR, and its fields
    // keep blanks on both sides.
    const form forms[] = {
        {"CSV with a header line and comments",
         drive([](const state& x) { return llh_record(x, ","); },
               "# drive exported from a spreadsheet\ntime,lat,lon,h,vE,vN,vU,heading,pitch,roll\n"),
         std::string(llh_meta).replace(0, 16, "NO_HEADER_ROWS 1\nSEPARATOR ,\n"),
         options_xml("LPH_ENU_HPR", origin_xyz())},
        {"semicolon with blanks around it", drive([](const state& x) { return llh_record(x, " ; "); }),
         std::string(llh_meta) + "SEPARATOR ;\n", options_xml("LPH_ENU_HPR", origin_xyz())},
        {"local NED with heading, pitch, roll", drive(ned_hpr_record),
         local_meta_head + "NO_TOTAL_COLS 10\nCOLS_ATT 8 9 10\n", options_xml("NED_NED_HPR", origin_xyz())},
        {"local NED with a quaternion, scalar first",
         drive([](const state& x) { return ned_quaternion_record(x, true); }),
         local_meta_head + "NO_TOTAL_COLS 11\nCOLS_QUAT 8 9 10 11\nQUAT_ORDER wxyz\n",
         options_xml("NED_NED_HPR", origin_xyz())},
        {"local NED with a quaternion, scalar last",
         drive([](const state& x) { return ned_quaternion_record(x, false); }),
         local_meta_head + "NO_TOTAL_COLS 11\nCOLS_QUAT 8 9 10 11\nQUAT_ORDER xyzw\n",
         options_xml("ned_ned_hpr", origin_xyz())},
        {"local NED with the origin as latitude, longitude, height", drive(ned_hpr_record),
         local_meta_head + "NO_TOTAL_COLS 10\nCOLS_ATT 8 9 10\n", options_xml("NED_NED_HPR", origin_llh())},
        {"TUM file on East, North, Up axes (no velocity)", drive(tum_record),
         "# TUM: time x y z qx qy qz qw\nNO_HEADER_ROWS 0\nCOMMENT #\nNO_TOTAL_COLS 8\nCOL_TIME 1\nCOLS_POS 2 3 "
         "4\n"
         "COLS_QUAT 5 6 7 8\nQUAT_ORDER xyzw\nUNITS_TIME s\nUNITS_POS m m m\n",
         options_xml("ENU_ENU_HPR", origin_llh())},
    };
    for (const form& f : forms) {
        const run_result r = run_case(f.input, f.meta, f.options);
        ASSERT_EQ(r.command.exit_code, 0) << f.name << r.command.err << r.err_report;
        ASSERT_EQ(r.differences.size(), baseline.differences.size()) << f.name;
        // Chosen by the form's name; only the TUM form contains "no velocity", and its velocity
        // columns are skipped.
        const bool has_velocity = std::string(f.name).find("no velocity") == std::string::npos;
        for (std::size_t i = 0; i < r.differences.size(); ++i) {
            const auto& got = r.differences[i];
            const auto& want = baseline.differences[i];
            // Times must match exactly, because every form writes the same times with three
            // decimals.
            EXPECT_EQ(got[0], want[0]) << f.name;
            for (int c = 1; c <= 3; ++c)
                EXPECT_NEAR(got[c], want[c], 1e-3) << f.name << " time " << got[0] << " column " << c;
            for (int c = 4; c <= 6 && has_velocity; ++c)
                EXPECT_NEAR(got[c], want[c], 1e-3) << f.name << " column " << c;
            // Attitude gets five times the position tolerance.
            for (int c = 7; c <= 9; ++c) EXPECT_NEAR(got[c], want[c], 5e-3) << f.name << " column " << c;
        }
    }
}

TEST(user_inputs, messages_say_what_to_fix) {
    const std::string input = drive([](const state& x) { return llh_record(x, " "); });
    const std::string ned_meta =
        "NO_HEADER_ROWS 0\nCOMMENT #\nNO_TOTAL_COLS 11\nCOL_TIME 1\nCOLS_POS 2 3 4\n"
        "COLS_VEL 5 6 7\nCOLS_QUAT 8 9 10 11\nQUAT_ORDER wxyz\nUNITS_TIME s\nUNITS_POS m m m\n";
    // Scalar-first records, matching QUAT_ORDER wxyz in ned_meta.
    std::string bad_quaternion = drive([](const state& x) { return ned_quaternion_record(x, true); });
    // The 6th data line gets a quaternion of norm 2 (its columns doubled, as a wrong column would give).
    {
        std::istringstream lines(bad_quaternion);
        std::string line, rebuilt;
        for (int n = 1; std::getline(lines, line); ++n) {
            if (n == 6) {
                std::istringstream f(line);
                std::vector<double> v;
                // Eleven numbers: time, three positions, three velocities, four quaternion parts.
                for (double d; f >> d;) v.push_back(d);
                // Only the four quaternion parts are doubled. A unit quaternion doubled has norm
                // 2, and the position and velocity fields keep their values.
                line = fmt::format("{:.3f} {} {} {} {} {} {} {} {} {} {}", v[0], v[1], v[2], v[3], v[4], v[5],
                                   v[6], 2 * v[7], 2 * v[8], 2 * v[9], 2 * v[10]);
            }
            rebuilt += line + "\n";
        }
        bad_quaternion = rebuilt;
    }
    struct message_case {
        const char* name;
        std::string input;
        std::string meta;
        std::string options;
        int exit_code;
        std::vector<std::string> expected;  // texts of the error report, in any order
    };
    const std::string misspelt =
        options_xml("LPH_ENU_HPR", origin_xyz(), "\n    <Alarm_Limit_Matrx>2 2 2 2 3 3</Alarm_Limit_Matrx>");
    // The exit code is 0 when only a warning is given and 2 when an error stops the run. The
    // origin-less case swaps the output's CS for LPH_ENU_HPR, leaving the input as the only local
    // frame.
    const message_case cases[] = {
        {"misspelt element",
         input,
         llh_meta,
         misspelt,
         0,
         {"<status> WARN </status>",
          "Unknown element &lt;Alarm_Limit_Matrx&gt; at line 21 of options.xml is ignored; did you mean "
          "&lt;Alarm_Limit_Matrix&gt;?"}},
        {"unknown metadata tag",
         input,
         std::string(llh_meta) + "COLS_POSITION 2 3 4\n",
         options_xml("LPH_ENU_HPR", origin_xyz()),
         2,
         {"Error while parsing the trajectory metadata file. Unrecognised tag at trajectory metadata file. (tag "
          "\"COLS_POSITION\"; accepted tags: NO_HEADER_ROWS, NO_FOOTER_ROWS, NO_TOTAL_COLS, SEPARATOR, "
          "COMMENT, "}},
        {"quaternion far from unit norm",
         bad_quaternion,
         ned_meta,
         options_xml("NED_NED_HPR", origin_xyz()),
         2,
         {"Error while reading data file. Quaternion norm far from 1 (norm 2 of", "at line 6 of input.txt"}},
        {"local frame without an origin",
         input,
         llh_meta,
         replaced(options_xml("ENU_ENU_HPR", ""), "CS=\"NED_NED_HPR\"", "CS=\"LPH_ENU_HPR\""),
         2,
         {"The input trajectory is in the local frame ENU_ENU_HPR, but no local origin was given"}},
        {"invalid input frame",
         input,
         llh_meta,
         options_xml("NED", origin_xyz()),
         2,
         {"Introduced invalid CS in the reference solution (CS \"NED\" of the input trajectory's device at line ",
          "accepted: LPH_ENU_HPR, ECEF_ECEF_EXP, NED_NED_HPR, ENU_ENU_HPR)"}},
    };
    for (const message_case& c : cases) {
        const run_result r = run_case(c.input, c.meta, c.options);
        // Each expected text may appear anywhere in the report; it is found by substring search.
        EXPECT_EQ(r.command.exit_code, c.exit_code) << c.name << r.command.err << r.err_report;
        for (const std::string& text : c.expected)
            EXPECT_NE(r.err_report.find(text), std::string::npos) << c.name << ": " << text << "\n"
                                                                  << r.err_report;
    }
}

TEST(user_inputs, path_faults_say_what_is_wrong_and_which_absolute_path_was_tried) {
    struct path_case {
        const char* name;
        std::function<void(const temp_dir&)> prepare;
        std::string options;
        std::string expected;  // after the absolute folder of the run
        // Set for the case that root's capabilities would hide.
        bool needs_unprivileged;
    };
    const std::string options = options_xml("LPH_ENU_HPR", origin_xyz());
    // Changes only the output prefix "out"; the other elements stay as in options.
    const auto with_output = [&](const std::string& prefix) {
        return replaced(options, ">out</device>", ">" + prefix + "</device>");
    };
    const path_case cases[] = {
        {"trajectory does not exist", [](const temp_dir& d) { fs::remove(d.path() / "input.txt"); }, options,
         "Incorrect trajectory input file (\"input.txt\" does not exist; absolute path tried: {}/input.txt)",
         false},
        {"trajectory is a folder",
         [](const temp_dir& d) {
             fs::remove(d.path() / "input.txt");
             fs::create_directory(d.path() / "input.txt");
         },
         options,
         "Incorrect trajectory input file (\"input.txt\" is a folder, not a file; absolute path tried: "
         "{}/input.txt)",
         false},
        {"trajectory is not readable",
         [](const temp_dir& d) { fs::permissions(d.path() / "input.txt", fs::perms::none); }, options,
         "Incorrect trajectory input file (\"input.txt\" is not readable (permissions); absolute path tried: "
         "{}/input.txt)",
         true},
        {"output folder missing", [](const temp_dir&) {}, with_output("results/run1"),
         "Incorrect output file path (\"results/run1\": the folder results does not exist; absolute path tried: "
         "{}/results/run1)",
         false},
    };
    for (const path_case& c : cases) {
        temp_dir dir;
        write_reference(dir);
        write_text(dir.file("input.txt"), drive([](const state& x) { return llh_record(x, " "); }));
        write_text(dir.file("input.meta"), llh_meta);
        write_text(dir.file("options.xml"), c.options);
        // Runs after every file is written, so each case spoils a complete setup.
        c.prepare(dir);
        // Root reads every file: the unreadable one is refused to a run without root's capabilities.
        const auto result = run_command(c.needs_unprivileged ? without_privileges(exe + " options.xml")
                                                             : exe + " options.xml",
                                        dir.path());
        EXPECT_EQ(result.exit_code, 2) << c.name;
        // The absolute, normalised folder fills the {} of the expected text, so the message is
        // checked against the exact path tried.
        const std::string folder = fs::absolute(dir.path()).lexically_normal().string();
        const std::string expected = fmt::format(fmt::runtime(c.expected), folder);
        // On the console, after the fixed line, as well as in the error report.
        EXPECT_NE(result.err.find(expected), std::string::npos) << c.name << "\n" << result.err;
        // The console must also name where the full report lies.
        EXPECT_NE(result.err.find("Error report: " + folder + "/Pathscore.err"), std::string::npos) << c.name;
    }
}

// Only options.xml is written; the faulty options file must stop the run before any input is
// needed.
TEST(user_inputs, console_lists_ten_errors_then_how_many_more) {
    temp_dir dir;
    // The id and both monitor levels missing and every switch of the analysis sections misspelt: one item
    // for each, then the FATAL that stops the run.
    std::string options = options_xml("LPH_ENU_HPR", origin_xyz());
    for (const auto& [element, replacement] :
         {std::pair<std::string, std::string>{"<stat_ON>NO</stat_ON>", "<stat_ON>N0</stat_ON>"},
          {"<stat_ON>YES</stat_ON>", "<stat_ON>YE5</stat_ON>"},
          {"<plotting_ON>NO</plotting_ON>", "<plotting_ON>N0</plotting_ON>"},
          {"<id>USER-INPUT</id>", ""},
          {"<set_log_level>NONE</set_log_level>", ""},
          {"<set_err_level>WARN</set_err_level>", ""}})
        for (std::size_t at = options.find(element); at != std::string::npos; at = options.find(element))
            options.replace(at, element.size(), replacement);
    write_text(dir.file("options.xml"), options);
    const auto result = run_command(exe + " options.xml", dir.path());
    EXPECT_EQ(result.exit_code, 2);
    int listed = 0;
    // An item on the console is a line that starts with two blanks and then ERROR: or FATAL:.
    for (const char* level : {"\n  ERROR: ", "\n  FATAL: "})
        for (std::size_t at = result.err.find(level); at != std::string::npos; at = result.err.find(level, at + 1))
            ++listed;
    EXPECT_EQ(listed, 10) << result.err;
    // Every item of the report is ERROR or FATAL here; the report's own status line is not an item.
    const std::string report = read_text(dir.file("Pathscore.err"));
    // Starts at -1 so the report's own status line is not counted.
    int items = -1;
    for (std::size_t at = report.find("<status> "); at != std::string::npos; at = report.find("<status> ", at + 1))
        ++items;
    ASSERT_GT(items, 10) << report;
    // The list is the options file's: the last item, which only says that the options could not be read, is not in it.
    EXPECT_NE(result.err.find(fmt::format("the options file has {} errors:", items - 1)), std::string::npos)
        << result.err;
    EXPECT_NE(
        result.err.find(fmt::format("\n  ... and {} more ERROR or FATAL items in the error report\n", items - 11)),
        std::string::npos)
        << result.err;
}
