// Whole runs of trajectories on local axes placed nowhere on the Earth (robotics pose files without a local
// origin), the axes their files are written on, and what the console says at the end of a run.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <nlohmann/json.hpp>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "temp_dir.h"

using test_support::read_text;
using test_support::run_command;
using test_support::temp_dir;
using test_support::write_text;

namespace {

// North, East, Down from the file's world axes, and forward, right, down from its body axes, as the README
// defines each convention: enu (East, North, Up; body forward, left, up), ned, camera (x right, y down,
// z forward: z as North, x as East, y as Down, body alike).
struct axes_convention {
    const char* name;
    Eigen::Matrix3d ned_from_world;
    Eigen::Matrix3d frd_from_body;
};

axes_convention convention(const std::string& name) {
    Eigen::Matrix3d enu, camera;
    enu << 0, 1, 0, 1, 0, 0, 0, 0, -1;
    camera << 0, 0, 1, 1, 0, 0, 0, 1, 0;
    if (name == "enu") return {"enu", enu, Eigen::Vector3d(1, -1, -1).asDiagonal()};
    if (name == "camera") return {"camera", camera, camera};
    return {"ned", Eigen::Matrix3d::Identity(), Eigen::Matrix3d::Identity()};
}

struct pose {
    double t;
    Eigen::Vector3d p_ned;
    Eigen::Matrix3d R_ned_from_frd;
};

// A walk that turns, climbs, pitches and rolls, on North, East, Down axes.
pose truth(double t) {
    const Eigen::Vector3d p(10.0 * std::sin(0.2 * t), 5.0 * std::sin(0.4 * t), -0.5 - 0.05 * t);
    const Eigen::Matrix3d R = (Eigen::AngleAxisd(0.3 * t, Eigen::Vector3d::UnitZ()) *
                               Eigen::AngleAxisd(0.2 * std::sin(t), Eigen::Vector3d::UnitY()) *
                               Eigen::AngleAxisd(0.1 * std::cos(t), Eigen::Vector3d::UnitX()))
                                  .toRotationMatrix();
    return {t, p, R};
}

// The estimate's own error: 0.3 m North, -0.2 m East, 0.1 m Down, and its body turned by 0.5 deg of
// heading and 0.2 deg of pitch; `varying` adds errors that change along the walk.
const Eigen::Vector3d offset_ned(0.3, -0.2, 0.1);
pose estimate(double t, bool varying = false) {
    pose x = truth(t);
    const double v = varying ? 1.0 : 0.0;
    x.p_ned += offset_ned + v * Eigen::Vector3d(0.05 * std::sin(0.5 * t), 0.03 * std::cos(0.3 * t), 0.02 * std::sin(t));
    x.R_ned_from_frd = x.R_ned_from_frd *
                       (Eigen::AngleAxisd((0.5 + v * 0.3 * std::sin(0.7 * t)) * M_PI / 180.0, Eigen::Vector3d::UnitZ()) *
                        Eigen::AngleAxisd((0.2 + v * 0.1 * std::cos(0.4 * t)) * M_PI / 180.0, Eigen::Vector3d::UnitY()) *
                        Eigen::AngleAxisd(v * 0.1 * std::sin(0.9 * t) * M_PI / 180.0, Eigen::Vector3d::UnitX()))
                           .toRotationMatrix();
    return x;
}

std::string tum_line(const pose& x, const axes_convention& c) {
    const Eigen::Vector3d p = c.ned_from_world.transpose() * x.p_ned;
    const Eigen::Quaterniond q(c.ned_from_world.transpose() * x.R_ned_from_frd * c.frd_from_body);
    return fmt::format("{:.6f} {:.17g} {:.17g} {:.17g} {:.17g} {:.17g} {:.17g} {:.17g}\n", x.t, p(0), p(1), p(2), q.x(),
                       q.y(), q.z(), q.w());
}

std::string kitti_line(const pose& x, const axes_convention& c) {
    const Eigen::Vector3d p = c.ned_from_world.transpose() * x.p_ned;
    const Eigen::Matrix3d R = c.ned_from_world.transpose() * x.R_ned_from_frd * c.frd_from_body;
    return fmt::format("{:.17g} {:.17g} {:.17g} {:.17g} {:.17g} {:.17g} {:.17g} {:.17g} {:.17g} {:.17g} {:.17g} {:.17g}\n",
                       R(0, 0), R(0, 1), R(0, 2), p(0), R(1, 0), R(1, 1), R(1, 2), p(1), R(2, 0), R(2, 1), R(2, 2), p(2));
}

// The reference at 50 Hz over 30 s; the estimate at 10 Hz on the reference's own stamps (no interpolation
// error), as TUM files or KITTI poses with their times files, on the axes `axes`.
void write_pair(const temp_dir& dir, const std::string& format, const axes_convention& c, bool varying = false) {
    std::string reference, reference_times, estimated, estimate_times;
    for (int k = 0; k <= 1500; ++k) {
        const pose x = truth(0.02 * k);
        reference += format == "kitti" ? kitti_line(x, c) : tum_line(x, c);
        reference_times += fmt::format("{:.6f}\n", x.t);
    }
    for (int k = 0; k <= 290; ++k) {
        const pose x = estimate(0.1 * k, varying);
        estimated += format == "kitti" ? kitti_line(x, c) : tum_line(x, c);
        estimate_times += fmt::format("{:.6f}\n", x.t);
    }
    write_text(dir.file("reference.txt"), reference);
    write_text(dir.file("estimate.txt"), estimated);
    write_text(dir.file("reference_times.txt"), reference_times);
    write_text(dir.file("estimate_times.txt"), estimate_times);
}

// Options of a pair on local axes, with no local origin; `device` is the attributes of both devices,
// `output_CS` the output's CS attribute (may be empty), `more` more elements of the external assessment.
std::string options_xml(const std::string& device, const std::string& output_CS, const std::string& more = "",
                        const std::string& times = "") {
    return fmt::format(R"(<?xml version="1.0"?>
<op_file_pathscore>
  <lineage><id>LOCAL-AXES</id></lineage>
  <pathscore_monitor><err><set_err_level>WARN</set_err_level><device type="text_file">Pathscore.err</device></err></pathscore_monitor>
  <pathscore_IO>
    <input>
      <trajectory><device {0}>estimate.txt</device>{2}</trajectory>
    </input>
    <output>
      <device type="PS_text_file"{1}>out</device>
    </output>
  </pathscore_IO>
  <pathscore_control><tPVA_quality_assessment_control><tPVA_external-assessment>
    <reference_solution><device {0}>reference.txt</device>{3}</reference_solution>
    <position><stat_ON>YES</stat_ON></position>
    <attitude><stat_ON>YES</stat_ON></attitude>
    {4}
  </tPVA_external-assessment></tPVA_quality_assessment_control></pathscore_control>
</op_file_pathscore>
)",
                       device, output_CS, times.empty() ? "" : "<times_file>estimate_times.txt</times_file>",
                       times.empty() ? "" : "<times_file>reference_times.txt</times_file>", more);
}

struct run_outcome {
    test_support::command_result command;
    std::string err_report;
    nlohmann::json summary;
};

run_outcome run(const temp_dir& dir, const std::string& options) {
    write_text(dir.file("options.xml"), options);
    run_outcome r;
    r.command = run_command(std::string(PATHSCORE_EXE) + " options.xml", dir.path());
    r.err_report = read_text(dir.file("Pathscore.err"));
    const std::string summary = read_text(dir.file("out_SUMMARY.json"));
    if (!summary.empty()) r.summary = nlohmann::json::parse(summary);
    return r;
}

// Every number of `a` within `tolerance` of the one at the same place in `b`, and the same texts.
void expect_same_figures(const nlohmann::json& a, const nlohmann::json& b, double tolerance, const std::string& where) {
    ASSERT_EQ(a.type(), b.type()) << where;
    if (a.is_object()) {
        ASSERT_EQ(a.size(), b.size()) << where;
        for (auto it = a.begin(); it != a.end(); ++it) {
            ASSERT_TRUE(b.contains(it.key())) << where << "/" << it.key();
            expect_same_figures(it.value(), b[it.key()], tolerance, where + "/" + it.key());
        }
    } else if (a.is_array()) {
        ASSERT_EQ(a.size(), b.size()) << where;
        for (std::size_t i = 0; i < a.size(); ++i) expect_same_figures(a[i], b[i], tolerance, where + fmt::format("[{}]", i));
    } else if (a.is_number()) {
        EXPECT_NEAR(a.get<double>(), b.get<double>(), tolerance) << where;
    } else {
        EXPECT_EQ(a, b) << where;
    }
}

}  // namespace

TEST(local_axes_end_to_end, pose_files_without_an_origin_are_assessed_on_their_own_axes) {
    struct pair_case {
        const char* what;
        const char* format;
        const char* axes;  // the convention the files are written in
        std::string device;
        std::string output_CS;
    };
    const pair_case cases[] = {
        {"TUM files on East, North, Up axes, no output CS", "tum", "enu", R"(type="tum_file" CS="ENU_ENU_HPR")", ""},
        {"KITTI poses on camera axes (their default)", "kitti", "camera", R"(type="kitti_poses" CS="ENU_ENU_HPR")",
         R"( CS="NED_NED_HPR")"},
    };
    for (const pair_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        write_pair(dir, c.format, convention(c.axes));
        const run_outcome r = run(dir, options_xml(c.device, c.output_CS, "", c.format == std::string("kitti") ? "t" : ""));
        ASSERT_EQ(r.command.exit_code, 0) << r.command.out << r.command.err << r.err_report;
        EXPECT_EQ(r.err_report.find("origin"), std::string::npos) << r.err_report;
        EXPECT_EQ(r.summary["local_origin"], nlohmann::json({{"source", "none: local axes"}}));
        EXPECT_EQ(r.summary["output_frame"], "NED_NED_HPR");
        EXPECT_NE(read_text(dir.file("out_SUMMARY.txt")).find("Origin     : none: local axes"), std::string::npos);
        // The estimate's offset comes back on North, East, Down as the files' axes give them.
        EXPECT_GE(r.summary["epochs"]["compared"].get<int>(), 290);
        EXPECT_EQ(r.summary["epochs"]["compared"], r.summary["epochs"]["analysed"]);
        const nlohmann::json& signed_position = r.summary["signed_error"]["position_m"];
        const char* keys[] = {"north", "east", "down"};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(signed_position[keys[i]]["mean"].get<double>(), offset_ned(i), 1e-9) << keys[i];
        EXPECT_NEAR(r.summary["position_error_m"]["horizontal"]["max"].get<double>(), std::hypot(0.3, 0.2), 1e-9);
        EXPECT_NEAR(r.summary["position_error_m"]["vertical"]["max"].get<double>(), 0.1, 1e-9);
        EXPECT_NEAR(r.summary["attitude_error_deg"]["heading"]["max"].get<double>(), 0.5, 0.01);
    }
}

TEST(local_axes_end_to_end, one_trajectory_written_on_the_three_axes_gives_one_summary) {
    // The same estimate and reference as TUM files on enu, ned and camera axes, and as KITTI poses on camera
    // axes: the horizontal plane, the vertical and the attitude follow the true up axis each time.
    struct written {
        const char* format;
        const char* axes;
        std::string device;
    };
    const written cases[] = {
        {"tum", "enu", R"(type="tum_file" CS="ENU_ENU_HPR")"},
        {"tum", "ned", R"(type="tum_file" CS="ENU_ENU_HPR" axes="ned")"},
        {"tum", "camera", R"(type="tum_file" CS="NED_NED_HPR" axes="Camera")"},
        {"kitti", "camera", R"(type="kitti_poses" CS="NED_NED_HPR")"},
    };
    const std::string relative = "<relative_error><distances>5 10</distances></relative_error>";
    std::vector<nlohmann::json> summaries;
    for (const written& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " on " + c.axes);
        temp_dir dir;
        write_pair(dir, c.format, convention(c.axes), true);
        const run_outcome r = run(dir, options_xml(c.device, "", relative, c.format == std::string("kitti") ? "t" : ""));
        ASSERT_EQ(r.command.exit_code, 0) << r.command.out << r.command.err << r.err_report;
        nlohmann::json figures = r.summary;
        for (const char* key : {"input", "reference", "version"}) figures.erase(key);
        summaries.push_back(figures);
    }
    EXPECT_TRUE(summaries[0].contains("relative_error"));
    EXPECT_NEAR(summaries[0]["signed_error"]["position_m"]["down"]["mean"].get<double>(), 0.1, 0.005);
    for (std::size_t k = 1; k < summaries.size(); ++k) expect_same_figures(summaries[k], summaries[0], 1e-7, cases[k].axes);
}

TEST(local_axes_end_to_end, refusals_of_local_axes_say_what_is_missing) {
    struct refusal {
        const char* what;
        std::string device;
        std::string reference_device;
        std::string output_CS;
        std::string message;
    };
    const std::string tum = R"(type="tum_file" CS="ENU_ENU_HPR")";
    const refusal cases[] = {
        {"a local input against a reference on the Earth", tum, R"(type="tum_file" CS="LPH_ENU_HPR")", "",
         "The input trajectory is in the local frame ENU_ENU_HPR, but no local origin was given "
         "(pathscore_IO/output/local_xyz_origin or local_llh_origin): the reference is in LPH_ENU_HPR, on the "
         "Earth"},
        {"a latitude and longitude output of local axes", tum, tum, R"( CS="LPH_ENU_HPR")",
         "a LPH_ENU_HPR output needs it to place the local axes on the Earth"},
        {"unknown axes", R"(type="tum_file" CS="ENU_ENU_HPR" axes="nwu")", tum, "",
         "Incorrect axes \"nwu\" at line 7; accepted: enu (x East, y North, z Up), ned (x North, y East, z Down), "
         "camera (x right, y down, z forward)"},
        {"axes of a frame on the Earth", R"(type="tum_file" CS="LPH_ENU_HPR" axes="enu")", tum, "",
         "The axes \"enu\" at line 7 are for a file on local axes: its CS must be NED_NED_HPR or ENU_ENU_HPR, not "
         "LPH_ENU_HPR"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        write_pair(dir, "tum", convention("enu"));
        std::string options = options_xml(c.device, c.output_CS);
        const std::string reference = "<device " + c.device + ">reference.txt";
        options.replace(options.find(reference), reference.size(), "<device " + c.reference_device + ">reference.txt");
        const run_outcome r = run(dir, options);
        EXPECT_EQ(r.command.exit_code, 2);
        // Said on the console, where the user looks first.
        EXPECT_NE(r.command.err.find(c.message), std::string::npos) << r.command.err;
    }
}

TEST(local_axes_end_to_end, the_console_tells_the_headline_figure_and_the_warnings) {
    // The estimate at half the scale of the reference, found again by sim3; then the same pair with four
    // warnings: an unknown element, a repeated pose and two requirements missed.
    struct console_case {
        const char* what;
        std::string more;                 // elements of the external assessment
        bool repeated_pose;
        int exit_code;
        std::vector<std::string> lines;   // whole lines of the standard output, in this order
        std::vector<std::string> absent;  // texts it must not hold
    };
    const console_case cases[] = {
        {"an aligned run",
         "<alignment><method>sim3</method></alignment>",
         false,
         0,
         {"Compared (\\d+) of \\1 analysed epochs \\(100.0 %\\)", "ATE RMSE 0\\.0\\d{3} m \\(after sim3, scale (1\\.99|2\\.00)\\d{4}\\)",
          "NEES: no position covariance to check", "0 warnings", "Error report: .*/Pathscore.err"},
         {"CEP"}},
        {"a run with the relative pose error",
         "<relative_error><distances>1</distances></relative_error>",
         false,
         0,
         {"ATE RMSE 0\\.3742 m \\(no alignment\\)",
          "RPE \\d+\\.\\d{3} % translation, \\d+\\.\\d+ deg/m rotation \\(averages over the lengths\\)", "0 warnings"},
         {"CEP"}},
        {"a run on local axes with warnings",
         "<Alignment_method>sim3</Alignment_method>",
         true,
         3,  // requirements missed
         {"ATE RMSE 0\\.3742 m \\(no alignment\\)", "4 warnings",
          "  WARN: Unknown element <Alignment_method> at line 17 of options.xml is ignored; did you mean "
          "<alignment>\\?",
          "  WARN: Repeated time stamps in estimate.txt: 1 record .*",
          "  WARN: Requirement not met: horizontal_95 limit 0\\.01000 m, value 0\\.3606 m",
          "  \\.\\.\\. and 1 more in the error report", "Error report: .*/Pathscore.err"},
         {"CEP", "vertical_95 limit"}},
    };
    for (const console_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        const bool aligned = c.more.find("<alignment>") != std::string::npos;
        write_pair(dir, "tum", convention("enu"));
        if (aligned || c.repeated_pose) {
            // Estimate positions at half the scale, or one line given twice.
            std::string estimated;
            for (int k = 0; k <= 290; ++k) {
                pose x = estimate(0.1 * k, aligned);
                if (aligned) x.p_ned /= 2.0;
                estimated += tum_line(x, convention("enu"));
                if (c.repeated_pose && k == 100) estimated += tum_line(x, convention("enu"));
            }
            write_text(dir.file("estimate.txt"), estimated);
        }
        std::string options = options_xml(R"(type="tum_file" CS="ENU_ENU_HPR")", "", c.more);
        if (c.repeated_pose)
            options.replace(options.find("<pathscore_control>"), 19,
                            "<pathscore_control><requirements><horizontal_95>0.01</horizontal_95>"
                            "<vertical_95>0.01</vertical_95></requirements>");
        const run_outcome r = run(dir, options);
        ASSERT_EQ(r.command.exit_code, c.exit_code) << r.command.out << r.command.err << r.err_report;
        std::vector<std::string> out_lines;
        std::istringstream out(r.command.out);
        for (std::string line; std::getline(out, line);) out_lines.push_back(line);
        std::size_t at = 0;
        for (const std::string& expected : c.lines) {
            const std::regex pattern(expected);
            while (at < out_lines.size() && !std::regex_match(out_lines[at], pattern)) ++at;
            EXPECT_LT(at, out_lines.size()) << "no line " << expected << " (in order) in\n" << r.command.out;
            at = at < out_lines.size() ? at + 1 : 0;
        }
        for (const std::string& text : c.absent) EXPECT_EQ(r.command.out.find(text), std::string::npos) << text;
        // The count is the error report's: every "WARN" item of the run (after the report's own status).
        std::size_t warnings = 0;
        for (std::size_t k = r.err_report.find("<status> WARN </status>", r.err_report.find("<err_log>")); k != std::string::npos;
             k = r.err_report.find("<status> WARN </status>", k + 1))
            ++warnings;
        EXPECT_NE(r.command.out.find(fmt::format("\n{} warnings\n", warnings)), std::string::npos) << r.command.out;
    }
}

// A key-frame estimate: 32 poses at irregular stamps (0.4 to 1.4 s apart) against a 50 Hz reference. Every
// pose is analysed and compared, the final one too (it was left out: an epoch was analysed only when its
// successor was read), with its own record line carrying the estimate's offset.
TEST(local_axes_end_to_end, every_pose_of_a_key_frame_estimate_is_analysed_the_final_one_too) {
    temp_dir dir;
    const axes_convention enu = convention("enu");
    std::string reference, estimated;
    for (int k = 0; k <= 1500; ++k) reference += tum_line(truth(0.02 * k), enu);
    std::vector<double> stamps;
    double t = 0.3;
    for (int k = 0; k < 32; ++k, t += 0.4 + 0.032 * ((k * 7) % 32)) {
        stamps.push_back(std::round(t * 1e6) / 1e6);
        estimated += tum_line(estimate(stamps.back()), enu);
    }
    ASSERT_LT(stamps.back(), 30.0);  // inside the reference
    write_text(dir.file("reference.txt"), reference);
    write_text(dir.file("estimate.txt"), estimated);
    const run_outcome r = run(dir, options_xml(R"(type="tum_file" CS="ENU_ENU_HPR")", ""));
    ASSERT_EQ(r.command.exit_code, 0) << r.command.out << r.command.err << r.err_report;
    EXPECT_EQ(r.summary["epochs"]["read"], 32);
    EXPECT_EQ(r.summary["epochs"]["analysed"], 32);
    EXPECT_EQ(r.summary["epochs"]["compared"], 32);

    const auto rows = test_support::number_rows(read_text(dir.file("out_DIFF.txt")));
    ASSERT_EQ(rows.size(), 32u);
    for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_NEAR(rows[i][0], stamps[i], 1e-6) << i;
    // The final pose's differences: the estimate's offset (the 50 Hz chords are micrometres off the walk).
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rows.back()[1 + i], offset_ned(i), 1e-4) << i;
}
