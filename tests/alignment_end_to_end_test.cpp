// Whole runs with an alignment of the input onto the reference: a TUM pair in a frame of its own.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Eigen/Geometry>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

using test_support::read_text;
using test_support::run_command;
using test_support::temp_dir;
using test_support::write_text;

namespace {

// Eight columns: the time, East, North and Up, then the quaternion with its scalar last, as
// tum_line writes it. COMMENT names '#', the character that starts each file's header line.
const char* tum_meta = R"(NO_HEADER_ROWS 0  NO_TOTAL_COLS 8  COMMENT #
COL_TIME 1
COLS_POS 2 3 4
COLS_QUAT 5 6 7 8  QUAT_ORDER xyzw
UNITS_TIME s  UNITS_POS m m m
)";

struct pose {
    double t;
    Eigen::Vector3d p;     // East, North, Up (m)
    Eigen::Quaterniond q;  // body (forward, left, up) to East, North, Up
};

// A figure-of-eight walk of a camera rig at 1.5 m/s over 60 s with a slow climb, on East, North, Up axes.
pose truth(double t) {
    // w gives a period of 30 s on East and 15 s on North, so the 60 s runs cover the figure of
    // eight twice.
    const double w = 2.0 * M_PI / 30.0;
    const Eigen::Vector3d p(12.0 * std::sin(w * t), 6.0 * std::sin(2.0 * w * t), 0.5 + 0.02 * t);
    const Eigen::Vector3d v(12.0 * w * std::cos(w * t), 12.0 * w * std::cos(2.0 * w * t), 0.02);
    // The heading follows the horizontal velocity. For example, at t = 0, v = (12w, 12w), so the
    // yaw is 45°.
    const double yaw = std::atan2(v(1), v(0));
    // The attitude is a yaw alone: pitch and roll stay zero despite the climb.
    return {t, p, Eigen::Quaterniond(Eigen::AngleAxisd(yaw, Eigen::Vector3d::UnitZ()))};
}

std::string tum_line(const pose& x) {
    // Positions get six decimals and the quaternion nine, in the TUM order x, y, z, w.
    return fmt::format("{:.6f} {:.6f} {:.6f} {:.6f} {:.9f} {:.9f} {:.9f} {:.9f}\n", x.t, x.p(0), x.p(1), x.p(2),
                       x.q.x(), x.q.y(), x.q.z(), x.q.w());
}

std::vector<pose> parse_tum(const std::string& text) {
    std::vector<pose> poses;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Blank lines and '#' header lines are skipped, matching what write_pair puts at the top
        // of each file.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        pose x;
        double qx, qy, qz, qw;
        fields >> x.t >> x.p(0) >> x.p(1) >> x.p(2) >> qx >> qy >> qz >> qw;
        // Eigen's constructor takes the scalar first, so the xyzw fields are reordered. The
        // quaternion is not normalised here; users call normalized() where they need a rotation.
        x.q = Eigen::Quaterniond(qw, qx, qy, qz);
        poses.push_back(x);
    }
    return poses;
}

std::string options_xml(const std::string& alignment) {
    // Input and reference are both read with tum.meta in ENU_ENU_HPR, and the output prefix "out"
    // names the out_SUMMARY.json and the other files the tests read. The argument lands inside
    // tPVA_external-assessment, so it can carry alignment, pairing, systematic-error or
    // relative-error blocks.
    return fmt::format(R"(<?xml version="1.0"?>
<op_file_pathscore>
  <lineage><id>TUM-PAIR</id></lineage>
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
    <reference_solution><device type="general_text_file" CS="ENU_ENU_HPR">groundtruth.tum</device></reference_solution>
    <reference_solution_metadata><device>tum.meta</device></reference_solution_metadata>
    <position><stat_ON>YES</stat_ON></position>
    <attitude><stat_ON>YES</stat_ON></attitude>
    {}
  </tPVA_external-assessment></tPVA_quality_assessment_control></pathscore_control>
</op_file_pathscore>
)",
                       alignment);
}

// The ground truth at 50 Hz over 60 s; the estimate at 20 Hz from 0.507 s to 59.507 s (7 ms after the
// truth's stamps), in a frame of its own: p_estimate = Rᵀ·(p_truth − t)/s with 3 cm of noise on each axis.
void write_pair(const temp_dir& dir, const Eigen::Matrix3d& R, const Eigen::Vector3d& t, double s) {
    std::string reference = "# timestamp tx ty tz qx qy qz qw\n";
    // 3001 reference epochs, from 0 s to 60 s in steps of 0.02 s.
    for (int k = 0; k <= 3000; ++k) reference += tum_line(truth(0.02 * k));
    // A fixed seed gives every run the same estimate file.
    std::mt19937 random(33);
    std::normal_distribution<double> noise(0.0, 0.03);
    std::string estimate = "# timestamp tx ty tz qx qy qz qw\n";
    // 1181 estimate epochs: the last is at 0.507 + 0.05 · 1180 = 59.507 s, still before the
    // truth's last stamp at 60 s.
    for (int k = 0; k <= 1180; ++k) {
        pose x = truth(0.507 + 0.05 * k);
        // The noise is added after the scaling, so it is 3 cm in the estimate's own units, and 3
        // cm · s once the estimate is mapped back onto the truth.
        x.p = R.transpose() * (x.p - t) / s + Eigen::Vector3d(noise(random), noise(random), noise(random));
        // The attitude is turned by the same Rᵀ as the positions, so the transform that aligns the
        // positions also brings the attitude back.
        x.q = Eigen::Quaterniond(R.transpose()) * x.q;
        estimate += tum_line(x);
    }
    write_text(dir.file("groundtruth.tum"), reference);
    write_text(dir.file("estimate.tum"), estimate);
    write_text(dir.file("tum.meta"), tum_meta);
}

// North, East, Down from East, North, Up.
Eigen::Vector3d ned(const Eigen::Vector3d& enu) { return Eigen::Vector3d(enu(1), enu(0), -enu(2)); }

// The pairs the run compares, formed here from the files' own numbers: every estimate epoch (all inside the
// truth's span), with the truth interpolated linearly at its time; on North, East, Down axes.
void pairs_of(const std::vector<pose>& estimate, const std::vector<pose>& reference, Eigen::Matrix3Xd& x,
              Eigen::Matrix3Xd& y) {
    // Needs the estimate sorted by time, with every stamp above the truth's first stamp and at
    // most its last.
    x.resize(3, static_cast<Eigen::Index>(estimate.size()));
    y.resize(3, x.cols());
    std::size_t r = 0;
    for (Eigen::Index i = 0; i < x.cols(); ++i) {
        const pose& e = estimate[static_cast<std::size_t>(i)];
        while (reference[r + 1].t < e.t) ++r;
        const double w = (e.t - reference[r].t) / (reference[r + 1].t - reference[r].t);
        x.col(i) = ned(e.p);
        // Only the position is interpolated; the attitude takes no part in these pairs.
        y.col(i) = ned(reference[r].p + w * (reference[r + 1].p - reference[r].p));
    }
}

}  // namespace

TEST(alignment_end_to_end, sim3_on_a_tum_pair_equals_umeyama_over_the_same_pairs) {
    temp_dir dir;
    const Eigen::Matrix3d R_true =
        Eigen::AngleAxisd(1.1, Eigen::Vector3d(0.2, -0.4, 1.0).normalized()).toRotationMatrix();
    write_pair(dir, R_true, Eigen::Vector3d(40.0, -25.0, 3.0), 0.37);
    std::string options = options_xml("<alignment><method>sim3</method></alignment>");
    // Replacing the 8 characters of "<output>" inserts the switch for the HTML report that is
    // checked at the end.
    options.replace(options.find("<output>"), 8, "<output><html_report_ON>YES</html_report_ON>");
    write_text(dir.file("options.xml"), options);
    const auto run = run_command(std::string(PATHSCORE_EXE) + " options.xml", dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err << read_text(dir.file("Pathscore.err"));

    // Umeyama's least squares by Eigen's own implementation, over all the pairs in memory.
    Eigen::Matrix3Xd x, y;
    pairs_of(parse_tum(read_text(dir.file("estimate.tum"))), parse_tum(read_text(dir.file("groundtruth.tum"))), x, y);
    // With scaling on, the top-left block is s·R, so its first column has length s, because R's
    // columns are unit vectors.
    const Eigen::Matrix4d T = Eigen::umeyama(x, y, true);
    const double s = T.block<3, 1>(0, 0).norm();
    const Eigen::Matrix3d sR = T.block<3, 3>(0, 0);
    const Eigen::Vector3d t = T.block<3, 1>(0, 3);
    // The residual of the fit, and 389 the distance between the pairs before any transform.
    const double rms_after = std::sqrt(((sR * x).colwise() + t - y).colwise().squaredNorm().mean());
    const double rms_before = std::sqrt((x - y).colwise().squaredNorm().mean());

    const nlohmann::json summary = nlohmann::json::parse(read_text(dir.file("out_SUMMARY.json")));
    const nlohmann::json& a = summary["alignment"];
    EXPECT_EQ(a["method"], "sim3");
    EXPECT_EQ(a["axes"], "NED");
    EXPECT_EQ(a["epochs"].get<Eigen::Index>(), x.cols());
    EXPECT_EQ(summary["epochs"]["compared"].get<Eigen::Index>(), x.cols());
    EXPECT_NEAR(a["scale"].get<double>(), s, 1e-6 * s);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(a["translation_m"][i].get<double>(), t(i), 1e-6 * t.norm());
        // The reported rotation is compared with sR / s, that is, without the scale.
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a["rotation"][i][j].get<double>(), sR(i, j) / s, 1e-6);
    }
    EXPECT_NEAR(a["rms_before_m"].get<double>(), rms_before, 1e-6 * rms_before);
    EXPECT_NEAR(a["rms_after_m"].get<double>(), rms_after, 1e-6 * rms_after);
    // The assessment itself is of the aligned estimate: its 3D error RMS is the residual of the fit.
    EXPECT_NEAR(summary["position_error_m"]["3d"]["rms"].get<double>(), rms_after, 1e-6 * rms_after);
    // The fit finds the frame the estimate was made in (the noise aside) ...
    EXPECT_NEAR(s, 0.37, 1e-3);
    // ... and the attitude, turned with it, agrees with the truth's.
    EXPECT_LT(summary["attitude_error_deg"]["total"]["max"].get<double>(), 0.1);
    EXPECT_NE(read_text(dir.file("out_SUMMARY.txt")).find("Alignment  : sim3 from"), std::string::npos);
    // The page states the alignment, and every figure that was drawn says that it shows the aligned input.
    const std::string page = read_text(dir.file("out_REPORT.html"));
    EXPECT_NE(page.find("<th>Alignment</th><td class=\"value\">sim3 from"), std::string::npos);
    std::size_t captions = 0, aligned = 0;
    // Each search starts one past the last match, and each caption runs up to its own closing tag.
    for (std::size_t at = page.find("<figcaption>"); at != std::string::npos; at = page.find("<figcaption>", at + 1)) {
        ++captions;
        const std::string caption = page.substr(at, page.find("</figcaption>", at) - at);
        if (caption.find("after alignment (sim3)") != std::string::npos) ++aligned;
    }
    EXPECT_EQ(aligned, captions);
}

TEST(alignment_end_to_end, se3_from_the_first_epochs_only_on_an_output_turned_to_north_east_down) {
    temp_dir dir;
    const Eigen::Matrix3d R_true = Eigen::AngleAxisd(-0.6, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    write_pair(dir, R_true, Eigen::Vector3d(-8.0, 15.0, 0.4), 1.0);
    std::string options = options_xml("<alignment><method>se3</method><epochs>200</epochs></alignment>");
    // Replaces the 16 characters of the NED attribute with a frame the alignment can't work in;
    // the run falls back to NED and warns, as the next line checks.
    options.replace(options.find("CS=\"NED_NED_HPR\""), 16, "CS=\"LPH_ENU_HPR\"");
    write_text(dir.file("options.xml"), options);
    const auto run = run_command(std::string(PATHSCORE_EXE) + " options.xml", dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err << read_text(dir.file("Pathscore.err"));
    EXPECT_NE(read_text(dir.file("Pathscore.err")).find("Changing the output CS to NED_NED_HPR"), std::string::npos);

    Eigen::Matrix3Xd x, y;
    pairs_of(parse_tum(read_text(dir.file("estimate.tum"))), parse_tum(read_text(dir.file("groundtruth.tum"))), x, y);
    const Eigen::Matrix3Xd x200 = x.leftCols(200), y200 = y.leftCols(200);
    // Fitted on the first 200 pairs only, without scale, as the se3 method with 200 epochs does.
    const Eigen::Matrix4d T = Eigen::umeyama(x200, y200, false);
    const nlohmann::json summary = nlohmann::json::parse(read_text(dir.file("out_SUMMARY.json")));
    const nlohmann::json& a = summary["alignment"];
    EXPECT_EQ(a["epochs"], 200);
    EXPECT_EQ(a["scale"], 1.0);
    EXPECT_EQ(summary["output_frame"], "NED_NED_HPR");
    const double offset = T.col(3).head<3>().norm();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(a["translation_m"][i].get<double>(), T(i, 3), 1e-6 * offset);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a["rotation"][i][j].get<double>(), T(i, j), 1e-6);
    }
    // Every compared epoch is assessed with that transform, the 200 and the rest alike.
    const Eigen::Matrix3Xd aligned = (T.block<3, 3>(0, 0) * x).colwise() + T.block<3, 1>(0, 3);
    const double rms = std::sqrt((aligned - y).colwise().squaredNorm().mean());
    EXPECT_NEAR(summary["position_error_m"]["3d"]["rms"].get<double>(), rms, 1e-6 * rms);
}

TEST(alignment_end_to_end, faulty_alignments_stop_the_run_at_set_up_with_their_reason) {
    struct refusal {
        const char* what;
        std::string alignment;
        std::string message;
    };
    // The alignment field carries any block for options_xml, pairing and systematic errors
    // included. Each case is one faulty option and the start of the message it should produce.
    const refusal cases[] = {
        {"an unknown method", "<alignment><method>affine</method></alignment>",
         "Incorrect alignment method \"affine\" at line"},
        {"no epoch to align on", "<alignment><method>se3</method><epochs>0</epochs></alignment>",
         "Incorrect alignment epochs \"0\" at line"},
        {"a count that is no whole number", "<alignment><method>se3</method><epochs>2.5</epochs></alignment>",
         "Incorrect alignment epochs \"2.5\""},
        {"a first pose without its attitude", "<alignment><method>origin</method></alignment>",
         "The alignment \"origin\" puts the input's first compared pose on the reference's and needs their attitudes"},
        {"an estimate that cannot be read twice", "<alignment><method>se3</method></alignment>",
         "\"estimate.tum\" is not a regular file"},
        {"an unknown pairing", "<pairing><method>closest</method></pairing>", "Incorrect pairing method \"closest\" at line"},
        {"an unknown systematic-error method", "<systematic_errors><method>median</method></systematic_errors>",
         "Incorrect systematic-error method \"median\" at line"},
        {"no time to pair within", "<pairing><method>nearest</method><max_time_difference>0</max_time_difference></pairing>",
         "max_time_difference is in seconds and must be above 0"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        write_pair(dir, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 1.0);
        std::string options = options_xml(c.alignment);
        // The extra changes are chosen by the expected message: the attitude case turns off the
        // attitude statistics, so that "origin" lacks the attitudes it needs.
        if (c.message.find("attitude") != std::string::npos)
            options.replace(options.find("<attitude><stat_ON>YES"), 22, "<attitude><stat_ON>NO");
        if (c.message.find("regular file") != std::string::npos) {
            std::filesystem::remove(dir.file("estimate.tum"));
            // A FIFO under the estimate's name exists but is not a regular file, so the run has to
            // refuse it before reading.
            ASSERT_EQ(::mkfifo(dir.file("estimate.tum").c_str(), 0600), 0);
        }
        write_text(dir.file("options.xml"), options);
        const auto run = run_command(std::string(PATHSCORE_EXE) + " options.xml", dir.path());
        // Exit code 2, with no summary written: each refusal stops the run before any output.
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_NE(read_text(dir.file("Pathscore.err")).find(c.message), std::string::npos)
            << read_text(dir.file("Pathscore.err"));
        EXPECT_FALSE(std::filesystem::exists(dir.file("out_SUMMARY.json")));
    }
}

TEST(alignment_end_to_end, the_robotics_formats_read_as_they_are_give_the_run_of_their_general_text_equivalent) {
    // The same pair as TUM files read by the general reader, as tum_file, and with the estimate as KITTI
    // poses timed by a times file: the same alignment and the same errors.
    temp_dir dir;
    const Eigen::Matrix3d R_true = Eigen::AngleAxisd(0.7, Eigen::Vector3d(0.1, 0.3, 1.0).normalized()).toRotationMatrix();
    write_pair(dir, R_true, Eigen::Vector3d(3.0, -4.0, 1.0), 1.0);
    const auto run = [&](const std::string& options) {
        write_text(dir.file("options.xml"), options);
        const auto result = run_command(std::string(PATHSCORE_EXE) + " options.xml", dir.path());
        EXPECT_EQ(result.exit_code, 0) << result.out << result.err << read_text(dir.file("Pathscore.err"));
        return nlohmann::json::parse(read_text(dir.file("out_SUMMARY.json")));
    };
    const std::string general = options_xml("<alignment><method>se3</method></alignment>");
    const nlohmann::json expected = run(general);

    std::string tum = general;
    // The 24 characters are type="general_text_file" alone; the CS attribute stays. Searching with
    // the file name picks out each of the two devices.
    for (const char* file : {"estimate.tum", "groundtruth.tum"})
        tum.replace(tum.find(std::string("type=\"general_text_file\" CS=\"ENU_ENU_HPR\">") + file), 24,
                    "type=\"tum_file\"");
    const nlohmann::json as_tum = run(tum);
    // Reading the same file as tum_file must give exactly the same JSON, not just close numbers.
    EXPECT_EQ(as_tum["alignment"], expected["alignment"]);
    EXPECT_EQ(as_tum["position_error_m"], expected["position_error_m"]);

    std::string kitti_poses, times;
    for (const pose& x : parse_tum(read_text(dir.file("estimate.tum")))) {
        const Eigen::Matrix3d R = x.q.normalized().toRotationMatrix();
        // KITTI poses are the rows of [R | p], twelve numbers per line, with the times in a
        // separate file in the same order.
        kitti_poses += fmt::format("{} {} {} {} {} {} {} {} {} {} {} {}\n", R(0, 0), R(0, 1), R(0, 2), x.p(0), R(1, 0),
                                   R(1, 1), R(1, 2), x.p(1), R(2, 0), R(2, 1), R(2, 2), x.p(2));
        times += fmt::format("{}\n", x.t);
    }
    write_text(dir.file("00.txt"), kitti_poses);
    write_text(dir.file("times.txt"), times);
    std::string kitti = tum;
    // 62 is the length of the whole tum_file device element for the estimate, which is swapped for
    // a kitti_poses device followed by a times_file.
    kitti.replace(kitti.find("<device type=\"tum_file\" CS=\"ENU_ENU_HPR\">estimate.tum</device>"), 62,
                  "<device type=\"kitti_poses\" CS=\"ENU_ENU_HPR\" axes=\"enu\">00.txt</device><times_file>times.txt</times_file>");
    const nlohmann::json as_kitti = run(kitti);
    EXPECT_EQ(as_kitti["alignment"]["epochs"], expected["alignment"]["epochs"]);
    // The estimate is now read as a rotation matrix instead of a quaternion, so only closeness is
    // required, not equality.
    EXPECT_NEAR(as_kitti["alignment"]["rms_after_m"].get<double>(), expected["alignment"]["rms_after_m"].get<double>(),
                1e-9);
    EXPECT_NEAR(as_kitti["attitude_error_deg"]["total"]["rms"].get<double>(),
                expected["attitude_error_deg"]["total"]["rms"].get<double>(), 1e-6);
}

namespace {

// The pair of the relative-error runs: truth and estimate at the same 20 Hz stamps over 60 s (no interpolation
// between them), the estimate in a frame of its own, p = Rᵀ·(p_truth − t)/s with 3 cm of noise, its attitude
// turned with it and off by up to 0.5° about a random axis at each epoch.
void write_same_stamp_pair(const temp_dir& dir, const Eigen::Matrix3d& R, const Eigen::Vector3d& t, double s) {
    // Truth and estimate share the stamps 0.05·k, which lets an epoch's index be recovered from
    // its time.
    std::mt19937 random(91);
    std::normal_distribution<double> noise(0.0, 0.03);
    std::uniform_real_distribution<double> axis(-1.0, 1.0), angle(-0.5, 0.5);
    std::string reference = "# timestamp tx ty tz qx qy qz qw\n", estimate = reference;
    // 1201 epochs from 0 s to 60 s.
    for (int k = 0; k <= 1200; ++k) {
        const pose x_truth = truth(0.05 * k);
        reference += tum_line(x_truth);
        pose x = x_truth;
        x.p = R.transpose() * (x.p - t) / s + Eigen::Vector3d(noise(random), noise(random), noise(random));
        const Eigen::Vector3d a(axis(random), axis(random), axis(random));
        // The error of up to 0.5° is applied on the right, in the body frame, after the frame
        // change; the axis is drawn in a cube and then normalised.
        x.q = Eigen::Quaterniond(R.transpose()) * x.q * Eigen::Quaterniond(Eigen::AngleAxisd(angle(random) * M_PI / 180.0, a.normalized()));
        estimate += tum_line(x);
    }
    write_text(dir.file("groundtruth.tum"), reference);
    write_text(dir.file("estimate.tum"), estimate);
    write_text(dir.file("tum.meta"), tum_meta);
}

// The numbers of the record file of the relative errors' pairs: start, end, kind (1 path, 0 time), length,
// pose translation, pose rotation, r North, East, Down.
std::vector<std::vector<double>> relative_records(const std::string& text) {
    std::vector<std::vector<double>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::vector<double> row(9);
        std::string kind;
        // The third field is read as text into kind and stored in row[2] as 1 for "path" and 0 for
        // "time".
        fields >> row[0] >> row[1] >> kind >> row[3] >> row[4] >> row[5] >> row[6] >> row[7] >> row[8];
        row[2] = kind == "path" ? 1.0 : 0.0;
        EXPECT_TRUE(kind == "path" || kind == "time") << line;
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST(alignment_end_to_end, the_relative_pose_error_is_the_same_whatever_the_rigid_alignment_and_scales_with_sim3) {
    const char* relative = "<relative_error><distances>5 20</distances><durations>3</durations></relative_error>";
    const Eigen::Matrix3d R = Eigen::AngleAxisd(0.8, Eigen::Vector3d(0.3, 0.5, 1.0).normalized()).toRotationMatrix();
    const Eigen::Vector3d t(30.0, -12.0, 2.0);
    struct run_result {
        nlohmann::json summary;
        std::vector<std::vector<double>> records;
        std::vector<pose> estimate, reference;
    };
    // Each run gets a fresh directory and the same seed, so the runs differ only in s and in the
    // method.
    const auto run_with = [&](const std::string& method, double s) {
        temp_dir dir;
        write_same_stamp_pair(dir, R, t, s);
        write_text(dir.file("options.xml"),
                   options_xml(fmt::format("<alignment><method>{}</method></alignment>{}", method, relative)));
        const auto run = run_command(std::string(PATHSCORE_EXE) + " options.xml", dir.path());
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err << read_text(dir.file("Pathscore.err"));
        return run_result{nlohmann::json::parse(read_text(dir.file("out_SUMMARY.json"))),
                          relative_records(read_text(dir.file("out_RELATIVE.txt"))),
                          parse_tum(read_text(dir.file("estimate.tum"))), parse_tum(read_text(dir.file("groundtruth.tum")))};
    };
    // The relative pose error of each record's pair from the files' own poses (body → East, North, Up), with
    // the estimate's positions scaled by s: E = (Q_i⁻¹Q_j)⁻¹(P_i⁻¹P_j).
    const auto expect_independent = [](const run_result& r, double s) {
        // Enough records for the check to mean something: with 5 and 20 m and 3 s, most start
        // epochs produce a pair.
        ASSERT_GT(r.records.size(), 1000u);
        for (const std::vector<double>& row : r.records) {
            // Rounding time / 0.05 gives back the row in both files, since both start at 0 with
            // the same step.
            const auto i = static_cast<std::size_t>(std::lround(row[0] / 0.05));
            const auto j = static_cast<std::size_t>(std::lround(row[1] / 0.05));
            const auto rotation_of = [](const pose& x) { return x.q.normalized().toRotationMatrix(); };
            const Eigen::Matrix3d Q_i = rotation_of(r.reference[i]), P_i = rotation_of(r.estimate[i]);
            const Eigen::Matrix3d R_a = Q_i.transpose() * rotation_of(r.reference[j]);
            const Eigen::Vector3d t_a = Q_i.transpose() * (r.reference[j].p - r.reference[i].p);
            const Eigen::Matrix3d R_b = P_i.transpose() * rotation_of(r.estimate[j]);
            // The estimate's step, turned into its own body frame at i and multiplied by s, so
            // that a sim3 run is compared in the reference's units.
            const Eigen::Vector3d t_b = s * (P_i.transpose() * (r.estimate[j].p - r.estimate[i].p));
            // The translation error t_b − t_a is expressed in the reference's own frame at j.
            const double translation = (R_a.transpose() * (t_b - t_a)).norm();
            const double rotation = Eigen::AngleAxisd(R_a.transpose() * R_b).angle() * 180.0 / M_PI;
            // The positions come back from latitude, longitude and height to within nanometres.
            EXPECT_NEAR(row[4], translation, 1e-6 * translation + 1e-8) << row[0] << " " << row[1];
            EXPECT_NEAR(row[5], rotation, 1e-6 * rotation + 1e-9) << row[0] << " " << row[1];
        }
    };

    const run_result none = run_with("none", 1.0);
    expect_independent(none, 1.0);
    const char* quantities[] = {"pose_translation_m", "pose_rotation_deg"};
    for (const char* method : {"origin", "position_yaw", "se3"}) {
        SCOPED_TRACE(method);
        const run_result aligned = run_with(method, 1.0);
        ASSERT_EQ(aligned.records.size(), none.records.size());
        // A rigid transform cancels out of P_i⁻¹P_j, so every record must equal the unaligned one,
        // down to rounding.
        for (std::size_t k = 0; k < none.records.size(); ++k)
            for (const int c : {4, 5})
                ASSERT_NEAR(aligned.records[k][c], none.records[k][c], 1e-9 * none.records[k][c] + 1e-12) << k;
        for (const char* group : {"by_distance", "by_time"})
            for (const auto& [key, entry] : none.summary["relative_error"][group].items())
                for (const char* q : quantities)
                    for (const char* figure : {"mean", "rms", "max", "p50"}) {
                        const double expected = entry[q][figure].get<double>();
                        EXPECT_NEAR(aligned.summary["relative_error"][group][key][q][figure].get<double>(), expected,
                                    1e-9 * expected)
                            << group << " " << key << " " << q << " " << figure;
                    }
        for (const char* average : {"pose_translation_percent", "pose_rotation_deg_per_m"}) {
            const double expected = none.summary["relative_error"]["averages"][average].get<double>();
            EXPECT_NEAR(aligned.summary["relative_error"]["averages"][average].get<double>(), expected, 1e-9 * expected);
        }
    }
    // sim3 on an estimate made at scale 0.37: the rotation as without alignment, the translation that of the
    // estimate scaled by the scale the fit found.
    const run_result sim3 = run_with("sim3", 0.37);
    ASSERT_EQ(sim3.records.size(), none.records.size());
    for (std::size_t k = 0; k < none.records.size(); ++k)
        ASSERT_NEAR(sim3.records[k][5], none.records[k][5], 1e-9 * none.records[k][5] + 1e-12) << k;
    expect_independent(sim3, sim3.summary["alignment"]["scale"].get<double>());
}

// Nearest-stamp pairing: a truth at 50 Hz whose stamps jitter by up to ±4 ms, with two dropouts, and an
// estimate at 20 Hz 7 ms after the nominal stamps; pairs within 8 ms. The pairs, the alignment fitted on
// them and the 3D error RMS are those of a brute-force search for each estimate epoch's nearest truth epoch.
TEST(alignment_end_to_end, nearest_pairing_takes_the_pairs_of_a_brute_force_nearest_search) {
    temp_dir dir;
    const Eigen::Matrix3d R_true = Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    write_pair(dir, R_true, Eigen::Vector3d(3.0, -2.0, 0.5), 1.0);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-0.004, 0.004);
    std::string reference = "# timestamp tx ty tz qx qy qz qw\n";
    for (int k = 0; k <= 3000; ++k) {
        // Jitter of up to ±4 ms on each stamp. Truth epochs falling in 10–10.5 s or 30–32 s, and a
        // first stamp that jitters below 0, are dropped.
        const double t = 0.02 * k + jitter(random);
        if ((t > 10.0 && t < 10.5) || (t > 30.0 && t < 32.0) || t < 0.0) continue;
        reference += tum_line(truth(t));
    }
    // Overwrites the reference that write_pair wrote; its estimate and tum.meta are kept.
    write_text(dir.file("groundtruth.tum"), reference);
    write_text(dir.file("options.xml"),
               options_xml("<alignment><method>se3</method></alignment>"
                           "<pairing><method>nearest</method><max_time_difference>0.008</max_time_difference></pairing>"));
    const auto run = run_command(std::string(PATHSCORE_EXE) + " options.xml", dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err << read_text(dir.file("Pathscore.err"));

    const std::vector<pose> estimate = parse_tum(read_text(dir.file("estimate.tum")));
    const std::vector<pose> truths = parse_tum(read_text(dir.file("groundtruth.tum")));
    std::vector<double> paired_times;
    std::vector<Eigen::Vector3d> xs, ys;
    for (const pose& e : estimate) {
        const pose* nearest = &truths.front();
        for (const pose& r : truths)
            if (std::fabs(r.t - e.t) < std::fabs(nearest->t - e.t)) nearest = &r;
        // The estimate's stamps sit 7 ms or 3 ms from the nearest nominal truth stamp (0.507 after
        // 0.50, 0.557 before 0.56), so the jitter pushes many of the 7 ms ones past 8 ms.
        if (std::fabs(nearest->t - e.t) > 0.008) continue;
        paired_times.push_back(e.t);
        xs.push_back(ned(e.p));
        ys.push_back(ned(nearest->p));
    }
    ASSERT_GT(paired_times.size(), 500u);
    // Fewer pairs than estimate epochs minus 100, so the pairing's rejection is actually
    // exercised.
    ASSERT_LT(paired_times.size(), estimate.size() - 100);  // the jitter and the dropouts leave many out
    Eigen::Matrix3Xd x(3, static_cast<Eigen::Index>(xs.size())), y(3, x.cols());
    for (Eigen::Index i = 0; i < x.cols(); ++i) {
        x.col(i) = xs[static_cast<std::size_t>(i)];
        y.col(i) = ys[static_cast<std::size_t>(i)];
    }
    const Eigen::Matrix4d T = Eigen::umeyama(x, y, false);
    const Eigen::Matrix3Xd aligned = (T.block<3, 3>(0, 0) * x).colwise() + T.block<3, 1>(0, 3);
    const double rms = std::sqrt((aligned - y).colwise().squaredNorm().mean());

    const nlohmann::json summary = nlohmann::json::parse(read_text(dir.file("out_SUMMARY.json")));
    EXPECT_EQ(summary["alignment"]["epochs"].get<std::size_t>(), paired_times.size());
    EXPECT_EQ(summary["epochs"]["compared"].get<std::size_t>(), paired_times.size());
    EXPECT_NEAR(summary["alignment"]["rms_after_m"].get<double>(), rms, 1e-6 * rms);
    EXPECT_NEAR(summary["position_error_m"]["3d"]["rms"].get<double>(), rms, 1e-6 * rms);
    const auto rows = test_support::number_rows(read_text(dir.file("out_DIFF.txt")));
    ASSERT_EQ(rows.size(), paired_times.size());
    // out_DIFF.txt has one row per pair, in the estimate's order, with the estimate's time first.
    for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_NEAR(rows[i][0], paired_times[i], 1e-6) << i;
}
