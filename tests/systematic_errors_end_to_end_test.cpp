// A drive whose input is late and measures another point than the reference: the run estimates both, warns,
// and the same drive run with the estimates applied as known corrections has the error left after the fit.
// Also: a time line 18 s late, the options' faults and a lever arm without attitude.
#include <cmath>
#include <random>
#include <string>

#include <Eigen/Geometry>
#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "temp_dir.h"

using test_support::read_text;
using test_support::run_command;
using test_support::temp_dir;
using test_support::write_text;

namespace {

// Angles are computed in radians and written to the records in degrees; deg is one degree in
// radians, so a heading of pi/2 is written as 90.
constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;
// Origin of the local North-East-Down frame in degrees and metres. options_xml writes the same
// point, as geocentric WGS84 coordinates, for the output's local origin.
constexpr double origin_lat = 45.0, origin_lon = 7.0, origin_h = 300.0;

// Figure-eights of 200 m by 100 m, 120 s each, over a gentle hill, banking into the turns: position North,
// East, Down (m), velocity, and heading, pitch, roll (rad).
struct state {
    // Position (m) and velocity (m/s), North, East, Down, from the origin.
    Eigen::Vector3d p, v;
    // Heading, pitch and roll in radians, in that order; record writes them in degrees.
    double hpr[3];
    Eigen::Matrix3d R;  // body (forward, right, down) to North, East, Down
};

state truth(double t) {
    // With this w, North repeats every 120 s and East twice as often, which traces the eight. A is
    // the half-span, so North runs from −100 to 100 m and East from −50 to 50 m.
    const double w = 2.0 * pi / 120.0, A = 100.0;
    state s;
    s.p << A * std::sin(w * t), 0.5 * A * std::sin(2.0 * w * t), 3.0 * std::sin(w * t / 3.0);
    // The exact time derivative of the position. Its horizontal part never vanishes: wherever
    // cos(wt) = 0, cos(2wt) = −1, so the vehicle still moves West at A·w ≈ 5.24 m/s, and the
    // heading is always defined.
    s.v << A * w * std::cos(w * t), A * w * std::cos(2.0 * w * t), w * std::cos(w * t / 3.0);
    s.hpr[0] = std::atan2(s.v(1), s.v(0));
    // Moving Down (positive vD) gives a negative pitch, nose down.
    s.hpr[1] = -std::atan2(s.v(2), std::hypot(s.v(0), s.v(1)));
    // Roll swings ±8 degrees twice per lap, with the same 2w as the East motion.
    s.hpr[2] = 8.0 * deg * std::sin(2.0 * w * t);
    // Heading about z, then pitch about y, then roll about x, in that product order. R times a
    // body vector (forward, right, down) therefore gives its North, East, Down components.
    s.R = (Eigen::AngleAxisd(s.hpr[0], Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd(s.hpr[1], Eigen::Vector3d::UnitY()) *
           Eigen::AngleAxisd(s.hpr[2], Eigen::Vector3d::UnitX()))
              .toRotationMatrix();
    return s;
}

// One 19-column LUMOto record of a point at North, East, Down (m) from the origin.
std::string record(const GeographicLib::LocalCartesian& local, double t, const Eigen::Vector3d& ned, const state& s) {
    double lat = 0, lon = 0, h = 0;
    // LocalCartesian works in East, North, Up, so the NED components are passed reordered, with
    // Down negated.
    local.Reverse(ned(1), ned(0), -ned(2), lat, lon, h);
    double heading = s.hpr[0] / deg;
    // Headings go out in [0, 360): an atan2 result of −90 degrees is written as 270.
    if (heading < 0.0) heading += 360.0;
    // 19 columns: time, latitude, longitude, height, velocity East, North, Up, then heading,
    // pitch, roll in degrees, then nine constant fields (six of 0.05, three of 0.1).
    return fmt::format("{:.3f} {:.12f} {:.12f} {:.6f} {:.6f} {:.6f} {:.6f} {:.8f} {:.8f} {:.8f} "
                       "0.05 0.05 0.05 0.05 0.05 0.05 0.1 0.1 0.1\n",
                       t, lat, lon, h, s.v(1), s.v(0), -s.v(2), heading, s.hpr[1] / deg, s.hpr[2] / deg);
}

struct drive {
    double late = 0.0;                             // s: the input's stamp t carries the truth at t − late
    Eigen::Vector3d lever_arm = Eigen::Vector3d::Zero();  // m: where the input's point lies, body axes
    double sigma = 0.02;                            // m of white noise per axis
};

// Writes reference.txt (the truth at 10 Hz) and input.txt (10 Hz, halfway between) for 600 s.
void write_drive(const temp_dir& dir, const drive& d) {
    // Same origin as options_xml, so the geocentric origin written there matches these local
    // coordinates.
    const GeographicLib::LocalCartesian local(origin_lat, origin_lon, origin_h);
    // A fixed seed: every run of the test draws the same noise.
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, d.sigma);
    std::string reference, input;
    // 6001 reference epochs, t = 1000.0 to 1600.0 s. The input keeps 6000 of them (k < 6000),
    // stamped 1000.05 to 1599.95 s, so each input stamp lies strictly between two reference
    // epochs.
    for (int k = 0; k <= 6000; ++k) {
        const double t = 1000.0 + 0.1 * k;
        reference += record(local, t, truth(t).p, truth(t));
        const double stamp = t + 0.05;
        // A late input carries the state of stamp − late. With late = 0.030, the record stamped
        // 1000.05 holds the truth at 1000.02, attitude and velocity included.
        const state s = truth(stamp - d.late);
        // The lever arm turns with the body: R maps the body-axes offset into North, East, Down
        // before the noise is added.
        const Eigen::Vector3d at = s.p + s.R * d.lever_arm + Eigen::Vector3d(noise(random), noise(random), noise(random));
        if (k < 6000) input += record(local, stamp, at, s);
    }
    write_text(dir.file("reference.txt"), reference);
    write_text(dir.file("input.txt"), input);
}

// A record of time and position only (general text, plain.meta), or of time, position and ENU velocity
// (moving.meta).
std::string plain_record(const GeographicLib::LocalCartesian& local, double t, const Eigen::Vector3d& ned,
                         const Eigen::Vector3d* v_ned = nullptr) {
    double lat = 0, lon = 0, h = 0;
    local.Reverse(ned(1), ned(0), -ned(2), lat, lon, h);
    // Without a velocity the record has plain_meta's four columns. With one it has seven, the
    // velocity written East, North, Up as moving_meta reads it.
    if (v_ned == nullptr) return fmt::format("{:.3f} {:.12f} {:.12f} {:.6f}\n", t, lat, lon, h);
    return fmt::format("{:.3f} {:.12f} {:.12f} {:.6f} {:.6f} {:.6f} {:.6f}\n", t, lat, lon, h, (*v_ned)(1),
                       (*v_ned)(0), -(*v_ned)(2));
}

// A headerless four-column file: time in column 1 in seconds; latitude, longitude and height in
// columns 2 to 4, in degrees, degrees and metres.
constexpr const char* plain_meta =
    "NO_HEADER_ROWS 0\nNO_FOOTER_ROWS 0\nNO_TOTAL_COLS 4\nCOL_TIME 1\nCOLS_POS 2 3 4\nUNITS_TIME s\nUNITS_POS deg deg m\n";
// As plain_meta, with three more columns (5 to 7) of velocity in metres per second.
constexpr const char* moving_meta =
    "NO_HEADER_ROWS 0\nNO_FOOTER_ROWS 0\nNO_TOTAL_COLS 7\nCOL_TIME 1\nCOLS_POS 2 3 4\nCOLS_VEL 5 6 7\nUNITS_TIME s\n"
    "UNITS_POS deg deg m\nUNITS_VEL m*s-1 m*s-1 m*s-1\n";

// The drive of write_drive with an input of time and position only (plain.txt) at the lever arm from the
// truth, and the truth also without attitude (moving.txt: time, position, velocity).
void write_drive_without_attitude(const temp_dir& dir, const Eigen::Vector3d& lever_arm) {
    // Also writes reference.txt and input.txt for a drive that is neither late nor offset. The
    // attitude test uses them as the reference with attitude and the input with attitude.
    write_drive(dir, drive());
    const GeographicLib::LocalCartesian local(origin_lat, origin_lon, origin_h);
    // A seed other than write_drive's, so plain.txt's noise is not a copy of input.txt's.
    std::mt19937 random(13);
    std::normal_distribution<double> noise(0.0, 0.02);
    std::string plain, moving;
    for (int k = 0; k <= 6000; ++k) {
        const double t = 1000.0 + 0.1 * k;
        const state truth_at = truth(t);
        // moving.txt is the truth at all 6001 reference epochs, with velocity but no attitude.
        moving += plain_record(local, t, truth_at.p, &truth_at.v);
        const state s = truth(t + 0.05);
        const Eigen::Vector3d at = s.p + s.R * lever_arm + Eigen::Vector3d(noise(random), noise(random), noise(random));
        // plain.txt holds 6000 points stamped halfway between, like input.txt, at the lever arm
        // but without velocity or attitude.
        if (k < 6000) plain += plain_record(local, t + 0.05, at);
    }
    write_text(dir.file("plain.txt"), plain);
    write_text(dir.file("moving.txt"), moving);
    write_text(dir.file("plain.meta"), plain_meta);
    write_text(dir.file("moving.meta"), moving_meta);
}

// trajectory_extra follows the input device inside trajectory, and metadata follows trajectory
// inside input. reference fills reference_solution, so it may carry elements of its own, and
// assessment_extra follows it. Warnings go to Pathscore.err, and the output named out gives
// out_SUMMARY.json and out_SUMMARY.txt.
std::string options_xml(const std::string& trajectory_extra, const std::string& requirements = "",
                        const std::string& input_device = R"(<device type="LUMOto_text_file" CS="LPH_ENU_HPR">input.txt</device>)",
                        const std::string& metadata = "",
                        const std::string& reference = R"(<device type="LUMOto_text_file" CS="LPH_ENU_HPR">reference.txt</device>)",
                        const std::string& assessment_extra = "") {
    double X = 0, Y = 0, Z = 0;
    // The output's local origin is the same point as origin_lat, origin_lon, origin_h, given as
    // geocentric X, Y, Z in metres on WGS84.
    GeographicLib::Geocentric::WGS84().Forward(origin_lat, origin_lon, origin_h, X, Y, Z);
    return fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>
<op_file_pathscore>
  <lineage><id>systematic</id></lineage>
  <pathscore_monitor>
    <log><set_log_level>NONE</set_log_level><device type="console">-</device></log>
    <err><set_err_level>WARN</set_err_level><device type="text_file">Pathscore.err</device></err>
  </pathscore_monitor>
  <PS_general_repository_folders><item>.</item></PS_general_repository_folders>
  <pathscore_IO>
    <input>
      <trajectory>{}{}</trajectory>
      {}
    </input>
    <output>
      <device type="PS_text_file" CS="NED_NED_HPR">out</device>
      <local_xyz_origin><X>{:.6f}</X><Y>{:.6f}</Y><Z>{:.6f}</Z></local_xyz_origin>
    </output>
  </pathscore_IO>
  <pathscore_control>
    <time_interval><epoch_first s="r">-</epoch_first><epoch_last s="r">-</epoch_last></time_interval>
    <requirements>{}</requirements>
    <tPVA_analysis_control>
      <time><stat_ON>NO</stat_ON><nominal_freq>10</nominal_freq></time>
    </tPVA_analysis_control>
    <tPVA_quality_assessment_control>
      <tPVA_external-assessment>
        <reference_solution>{}</reference_solution>{}
        <position><stat_ON>YES</stat_ON></position>
        <velocity><stat_ON>YES</stat_ON></velocity>
        <attitude><stat_ON>YES</stat_ON></attitude>
      </tPVA_external-assessment>
    </tPVA_quality_assessment_control>
  </pathscore_control>
</op_file_pathscore>
)",
                       input_device, trajectory_extra, metadata, X, Y, Z, requirements, reference, assessment_extra);
}

struct run_result {
    int exit_code;
    std::string err;  // the error report
    // The parsed out_SUMMARY.json; null when the run ends with any code but 0 or 3.
    nlohmann::json summary;
};

run_result run(const temp_dir& dir, const std::string& options) {
    write_text(dir.file("options.xml"), options);
    // PATHSCORE_EXE is the program's path, given at build time. The program runs in dir, so the
    // relative file names in the options resolve there.
    const auto result = run_command(std::string(PATHSCORE_EXE) + " options.xml", dir.path());
    run_result r{result.exit_code, read_text(dir.file("Pathscore.err")), nlohmann::json()};
    // Exits 0 and 3 both leave a summary; the first test expects 3 when a requirement is missed.
    // On any other code, parsing is skipped and the program's standard output and error are
    // appended to the report for the failure message.
    if (result.exit_code == 0 || result.exit_code == 3)
        r.summary = nlohmann::json::parse(read_text(dir.file("out_SUMMARY.json")));
    else
        r.err += result.out + result.err;
    return r;
}

}  // namespace

TEST(systematic_errors_end_to_end, a_late_input_at_another_point_is_estimated_and_the_estimates_correct_it) {
    temp_dir dir;
    drive d;
    // Late 30 ms, with a lever arm of length √(0.16 + 0.09 + 0.04) ≈ 0.539 m. That is above
    // max_time_offset's 0.01 s and below max_lever_arm's 1 m, so one requirement fails and one
    // holds.
    d.late = 0.030;
    d.lever_arm << 0.40, -0.30, 0.20;
    write_drive(dir, d);

    const run_result first = run(dir, options_xml("", "<max_time_offset>0.01</max_time_offset><max_lever_arm>1</max_lever_arm>"));
    ASSERT_EQ(first.exit_code, 3) << first.err;  // max_time_offset is missed
    const nlohmann::json& s = first.summary["systematic_errors"];
    ASSERT_TRUE(s.contains("time_offset_s")) << s.dump(2);
    ASSERT_TRUE(s.contains("lever_arm_m")) << s.dump(2);
    EXPECT_EQ(s["axes"], nlohmann::json({"north", "east", "down"}));
    EXPECT_EQ(s["epochs"], 6000);  // every input epoch, 0 to 5999
    // Thirty milliseconds is no whole-second offset.
    EXPECT_FALSE(s.contains("whole_second_offset_s"));
    // Within 3 standard errors and what the linear model leaves out over 30 ms (the turn of the lever arm,
    // the interpolation of the reference): a millimetre.
    const double tau = s["time_offset_s"], tau_std = s["time_offset_std_s"];
    EXPECT_LT(std::fabs(tau - d.late), 3.0 * tau_std + 1e-4) << tau << " ± " << tau_std;
    for (int i = 0; i < 3; ++i) {
        const double dl = s["lever_arm_m"][i], dl_std = s["lever_arm_std_m"][i];
        EXPECT_LT(std::fabs(dl - d.lever_arm(i)), 3.0 * dl_std + 2e-3) << i << ": " << dl << " ± " << dl_std;
        const double b = s["offset_m"][i], b_std = s["offset_std_m"][i];
        EXPECT_LT(std::fabs(b), 3.0 * b_std + 2e-3) << i;
    }
    // Before the fit, each input point is off by the turned lever arm, whose length stays 0.539 m
    // whatever the attitude, plus 30 ms of motion at 5.24 m/s or more.
    EXPECT_GT(s["rms_before_m"].get<double>(), 0.3);
    // Only the noise should be left after the fit: 0.02 m on each of three axes gives 0.02·√3 ≈
    // 0.0346 m in 3D, with 10 % leeway.
    EXPECT_NEAR(s["rms_after_m"].get<double>(), d.sigma * std::sqrt(3.0), 0.1 * d.sigma * std::sqrt(3.0));
    // The warning prints the estimate in milliseconds with one decimal; τ = 0.03012 s gives "30.1
    // ms".
    EXPECT_NE(first.err.find(fmt::format("The input looks {:.1f} ms late against the reference", 1000.0 * tau)),
              std::string::npos)
        << first.err;
    EXPECT_NE(first.err.find("The input measures another point than the reference"), std::string::npos);
    const nlohmann::json& requirements = first.summary["requirements"];
    // Both requirements are expected in the order the options give them.
    ASSERT_EQ(requirements.size(), 2u);
    EXPECT_EQ(requirements[0]["name"], "max_time_offset");
    EXPECT_FALSE(requirements[0]["met"].get<bool>());
    EXPECT_EQ(requirements[1]["name"], "max_lever_arm");
    EXPECT_TRUE(requirements[1]["met"].get<bool>());
    EXPECT_NEAR(requirements[1]["value"].get<double>(), d.lever_arm.norm(), 0.01);
    // No corrections were given, so the summary has nothing under applied.
    EXPECT_FALSE(first.summary.contains("applied"));

    // The same drive with the estimates applied: its error is what the fit left.
    const std::string corrections =
        fmt::format("<time_offset>{:.9f}</time_offset><lever_arm>{:.9f} {:.9f} {:.9f}</lever_arm>", -tau,
                    -s["lever_arm_m"][0].get<double>(), -s["lever_arm_m"][1].get<double>(),
                    -s["lever_arm_m"][2].get<double>());
    // The default input and reference are spelled out only to reach assessment_extra, which
    // selects least squares. No requirements are given, so none can be missed.
    const run_result second = run(dir, options_xml(corrections, "", R"(<device type="LUMOto_text_file" CS="LPH_ENU_HPR">input.txt</device>)", "",
                                                   R"(<device type="LUMOto_text_file" CS="LPH_ENU_HPR">reference.txt</device>)",
                                                   "<systematic_errors><method>least_squares</method></systematic_errors>"));
    ASSERT_EQ(second.exit_code, 0) << second.err;
    const double rms = second.summary["position_error_m"]["3d"]["rms"];
    // With the corrections applied as the epochs are read, the plain 3D error must match what the
    // first fit left, within 1 %.
    EXPECT_NEAR(rms, s["rms_after_m"].get<double>(), 0.01 * rms);
    const nlohmann::json& again = second.summary["systematic_errors"];
    // The time offset left after the corrections must be indistinguishable from zero.
    EXPECT_LT(std::fabs(again["time_offset_s"].get<double>()), 3.0 * again["time_offset_std_s"].get<double>() + 1e-4);
    EXPECT_EQ(second.err.find("The input looks"), std::string::npos) << second.err;
    EXPECT_NEAR(second.summary["applied"]["input"]["time_offset_s"].get<double>(), -tau, 1e-9);
    EXPECT_NEAR(second.summary["applied"]["input"]["lever_arm_m"][0].get<double>(), -s["lever_arm_m"][0].get<double>(), 1e-9);
    // The text summary must name both the corrections applied and the fit that was used.
    const std::string text = read_text(dir.file("out_SUMMARY.txt"));
    EXPECT_NE(text.find("Known corrections applied as the epochs were read"), std::string::npos) << text;
    EXPECT_NE(text.find("Systematic errors (least squares over 6000 compared epochs; axes north, east, down)"),
              std::string::npos);
    EXPECT_EQ(again["method"], "least_squares");
    // The first run had no systematic_errors element and used the robust method.
    EXPECT_EQ(s["method"], "robust");
}

TEST(systematic_errors_end_to_end, an_input_18_s_late_is_named_and_not_corrected) {
    temp_dir dir;
    drive d;
    // A whole number of seconds, which the program names as UTC taken for GPS time.
    d.late = 18.0;
    write_drive(dir, d);
    const run_result r = run(dir, options_xml(""));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("the input looks 18 s late: UTC taken for GPS time?"), std::string::npos) << r.err;
    // The offset is reported under its own key rather than fitted as a time offset.
    EXPECT_EQ(r.summary["systematic_errors"]["whole_second_offset_s"], 18.0);
    // Not applied: the errors are those of the 18 s.
    EXPECT_GT(r.summary["position_error_m"]["horizontal"]["rms"].get<double>(), 10.0);
}

TEST(systematic_errors_end_to_end, bad_corrections_and_a_lever_arm_without_attitude_stop_the_run_naming_them) {
    temp_dir dir;
    write_drive(dir, drive());
    // Each case puts one malformed value in the trajectory: a word or an infinity for time_offset;
    // two values, four values, a word or a NaN for the lever arm. Each must end the run with code
    // 2 and name the element.
    const struct {
        std::string extra;
        const char* named;
    } cases[] = {
        {"<time_offset>late</time_offset>", "time_offset"},
        {"<time_offset>INF</time_offset>", "time_offset"},
        {"<lever_arm>0.1 0.2</lever_arm>", "trajectory/lever_arm"},
        {"<lever_arm>0.1 0.2 0.3 0.4</lever_arm>", "trajectory/lever_arm"},
        {"<lever_arm>0.1 up 0.3</lever_arm>", "trajectory/lever_arm"},
        {"<lever_arm>NaN 0 0</lever_arm>", "trajectory/lever_arm"},
    };
    for (const auto& c : cases) {
        const run_result r = run(dir, options_xml(c.extra));
        EXPECT_EQ(r.exit_code, 2) << c.extra;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.extra << "\n" << r.err;
    }

    // A trajectory of time and position only: its lever arm has no attitude to turn with.
    write_text(dir.file("plain.meta"),
               "NO_HEADER_ROWS 0\nNO_FOOTER_ROWS 0\nNO_TOTAL_COLS 4\nCOL_TIME 1\nCOLS_POS 2 3 4\nUNITS_TIME s\n"
               "UNITS_POS deg deg m\n");
    // Two records at the origin point, both stamped within the reference's span; this overwrites
    // any earlier plain.txt.
    std::string plain;
    for (const std::string& line : {std::string("1000.05 45.0 7.0 300.0"), std::string("1000.15 45.0 7.0 300.0")})
        plain += line + "\n";
    write_text(dir.file("plain.txt"), plain);
    // plain.txt has no attitude columns, so a lever arm of 0.5 m along the first axis has nothing
    // to turn it.
    const run_result r = run(dir, options_xml("<lever_arm>0.5 0 0</lever_arm>", "",
                                              R"(<device type="general_text_file" CS="LPH_ENU_HPR">plain.txt</device>)",
                                              "<trajectory_metadata><device>plain.meta</device></trajectory_metadata>"));
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("A lever arm needs the attitude"), std::string::npos) << r.err;
}

TEST(systematic_errors_end_to_end, every_attitude_there_is_turns_the_lever_arm_and_no_latency_is_advised_for_it) {
    // The input's point 0.37 m behind and 0.35 m below the reference's; neither late.
    temp_dir dir;
    const Eigen::Vector3d lever_arm(-0.37, 0.0, 0.35);
    // Writes plain.txt at this lever arm and moving.txt without attitude, plus write_drive's
    // reference.txt and input.txt with no lever arm and no lateness.
    write_drive_without_attitude(dir, lever_arm);
    const std::string plain_input = R"(<device type="general_text_file" CS="LPH_ENU_HPR">plain.txt</device>)";
    const std::string plain_metadata = "<trajectory_metadata><device>plain.meta</device></trajectory_metadata>";
    const std::string truth_with_attitude = R"(<device type="LUMOto_text_file" CS="LPH_ENU_HPR">reference.txt</device>)";
    const std::string truth_without_attitude =
        R"(<device type="general_text_file" CS="LPH_ENU_HPR">moving.txt</device>)";
    // The reference's metadata goes through options_xml's assessment slot, right after
    // reference_solution.
    const std::string moving_metadata =
        "<reference_solution_metadata><device>moving.meta</device></reference_solution_metadata>";
    // Each case pairs an input and a reference so that the attitude turning the lever arm comes
    // from one place, named in lever_arm_axes. It is the reference's, the input's, or, when
    // neither has attitude, the course over ground.
    const struct {
        const char* name;
        std::string input, metadata, reference, assessment;
        const char* axes;
    } cases[] = {
        {"the reference's attitude", plain_input, plain_metadata, truth_with_attitude, "", "reference attitude"},
        // A lever arm of 0 0 0 was once taken as asking for no attitude: Δl then stayed out of the model.
        {"the reference's attitude, lever arm 0 0 0", plain_input, plain_metadata,
         truth_with_attitude + "<lever_arm>0 0 0</lever_arm>", "", "reference attitude"},
        {"the input's attitude", R"(<device type="LUMOto_text_file" CS="LPH_ENU_HPR">input.txt</device>)", "",
         truth_without_attitude, moving_metadata, "input attitude"},
        {"no attitude", plain_input, plain_metadata, truth_without_attitude, moving_metadata, "course over ground"},
    };
    nlohmann::json first;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const run_result r = run(dir, options_xml("", "", c.input, c.metadata, c.reference, c.assessment));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const nlohmann::json& s = r.summary["systematic_errors"];
        EXPECT_EQ(s["lever_arm_axes"], c.axes);
        EXPECT_EQ(s["method"], "robust");
        ASSERT_TRUE(s.contains("lever_arm_m")) << s.dump(2);
        // The input file of the input-attitude case is write_drive's: at no lever arm, 0.05 s between.
        const Eigen::Vector3d truth = std::string(c.axes) == "input attitude" ? Eigen::Vector3d::Zero() : lever_arm;
        // Course over ground gives a horizontal direction only, so just the first two components
        // are checked: −0.37 and 0.
        const int components = std::string(c.axes) == "course over ground" ? 2 : 3;
        for (int i = 0; i < components; ++i) {
            const double dl = s["lever_arm_m"][i], dl_std = s["lever_arm_std_m"][i];
            EXPECT_LT(std::fabs(dl - truth(i)), 3.0 * dl_std + 2e-3) << i << ": " << dl << " ± " << dl_std;
        }
        // The third component then has no value and is marked as not determined.
        if (components == 2) {
            EXPECT_TRUE(s["lever_arm_m"][2].is_null());
            EXPECT_FALSE(s["determined"]["lever_arm_m"][2].get<bool>());
        }
        // No input is late, so neither a lateness warning nor an information-only time offset may
        // appear.
        EXPECT_EQ(r.err.find("The input looks"), std::string::npos) << r.err;
        EXPECT_FALSE(s.contains("time_offset_information_only"));
        // The first case's result is kept. The other reference-attitude case, with its explicit 0
        // 0 0 lever arm on the reference, must equal it exactly.
        if (first.is_null()) {
            first = s;
        } else if (std::string(c.axes) == "reference attitude") {
            EXPECT_EQ(s, first);  // 0 0 0 is no lever arm
        }
    }
}
