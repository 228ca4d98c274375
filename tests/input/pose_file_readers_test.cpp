/*
 * Checks that the TUM, EuRoC and KITTI pose readers give the same epochs as the general reader fed
 * an equivalent text of time, position and x y z w quaternion with its metadata file, in both ENU
 * and NED frames. It also checks that a malformed line stops reading with an e_any whose
 * description names the fault and the line. read_all drives any reader in the order open,
 * check_metadata, read_epoch until false, close. read_general writes the text and general_meta
 * into the temporary folder, sets the quaternion axes for the frame and reads through read_all.
 * expect_same_epochs compares two epoch lists field by field.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "e_any.h"
#include "input/pathscore_euroc_reader.h"
#include "input/pathscore_general_reader.h"
#include "input/pathscore_kitti_reader.h"
#include "input/pathscore_tum_reader.h"
#include "temp_dir.h"

using test_support::temp_dir;
using test_support::write_text;

namespace {

// Five poses of a rig turning and climbing, as the robotics tools write them: (time s, position m,
// body-to-frame rotation).
struct pose {
    double t;
    Eigen::Vector3d p;
    Eigen::Quaterniond q;
};

// Five poses 0.05 s apart from a fixed stamp, rotated by 0.3k about Z, then 0.05k about Y, then
// -0.02k about X, with a position that drifts linearly; for k = 2 this gives t = stamp + 0.1, yaw
// 0.6 rad and p = (4.888, -1.846, 0.803).
std::vector<pose> poses() {
    std::vector<pose> out;
    for (int k = 0; k < 5; ++k) {
        const double t = 1403636579.758555 + 0.05 * k;
        const Eigen::Quaterniond q(Eigen::AngleAxisd(0.3 * k, Eigen::Vector3d::UnitZ()) *
                                   Eigen::AngleAxisd(0.05 * k, Eigen::Vector3d::UnitY()) *
                                   Eigen::AngleAxisd(-0.02 * k, Eigen::Vector3d::UnitX()));
        out.push_back({t, Eigen::Vector3d(4.688 + 0.1 * k, -1.786 - 0.03 * k, 0.783 + 0.01 * k), q});
    }
    return out;
}

// The general reader's equivalent: time x y z qx qy qz qw with its metadata file.
const char* general_meta = "NO_HEADER_ROWS 0  NO_TOTAL_COLS 8  COMMENT #\nCOL_TIME 1\nCOLS_POS 2 3 4\n"
                           "COLS_QUAT 5 6 7 8  QUAT_ORDER xyzw\nUNITS_TIME s  UNITS_POS m m m\n";

// Time and position are written with 9 decimals and the quaternion with 12, in the x y z w order
// that general_meta's QUAT_ORDER declares, so the general text adds no rounding of its own beyond
// that of the values it is given.
std::string general_line(double t, const Eigen::Vector3d& p, const Eigen::Quaterniond& q) {
    return fmt::format("{:.9f} {:.9f} {:.9f} {:.9f} {:.12f} {:.12f} {:.12f} {:.12f}\n", t, p(0), p(1), p(2), q.x(),
                       q.y(), q.z(), q.w());
}

// The epoch is reset to a value-initialised one before each read, so a field the reader does not
// write is zero rather than a leftover of the previous epoch.
std::vector<tPVA_epoch> read_all(pathscore_epoch_reader& reader, frame_code frame) {
    reader.open();
    reader.check_metadata(frame);
    std::vector<tPVA_epoch> epochs;
    tPVA_epoch epoch{};
    while (reader.read_epoch(&epoch)) {
        epochs.push_back(epoch);
        epoch = tPVA_epoch{};
    }
    reader.close();
    return epochs;
}

std::vector<tPVA_epoch> read_general(const temp_dir& dir, const std::string& text, frame_code frame) {
    write_text(dir.file("general.txt"), text);
    write_text(dir.file("general.meta"), general_meta);
    pathscore_general_reader reader(dir.file("general.txt"), "text", dir.file("general.meta"));
    // The quaternion axes follow the frame under test: enu for ENU_ENU_HPR and ned for the other
    // frame, so both readers convert the same rotation into the same attitude.
    reader.set_quaternion_axes(frame == frame_code::ENU_ENU_HPR ? local_axes::enu : local_axes::ned);
    return read_all(reader, frame);
}

// ASSERT_EQ on the sizes stops the comparison before any indexing past the shorter list. Position
// must agree to 1e-9 and attitude to 1e-6, with the time tolerance chosen by the caller;
// SCOPED_TRACE(i) names the failing epoch.
void expect_same_epochs(const std::vector<tPVA_epoch>& a, const std::vector<tPVA_epoch>& b, double time_tolerance) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(a[i].time, b[i].time, time_tolerance);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(a[i].pos[k], b[i].pos[k], 1e-9);
            EXPECT_NEAR(a[i].att[k], b[i].att[k], 1e-6);
        }
    }
}

}  // namespace

TEST(pose_file_readers, each_format_reads_the_epochs_of_its_general_text_equivalent) {
    // The whole comparison runs once per frame, so each reader's check_metadata and attitude
    // conversion are exercised in both ENU and NED.
    for (frame_code frame : {frame_code::ENU_ENU_HPR, frame_code::NED_NED_HPR}) {
        SCOPED_TRACE(code_of(frame));
        temp_dir dir;
        // The TUM text, '#' lines included, is also the general reader's input unchanged, since
        // general_meta declares '#' as the comment and the same eight columns in the same order.
        std::string tum = "# ground truth trajectory\n# timestamp tx ty tz qx qy qz qw\n";
        std::string euroc = "#timestamp [ns],p_RS_R_x [m],p_RS_R_y [m],p_RS_R_z [m],q_RS_w [],q_RS_x [],q_RS_y [],"
                            "q_RS_z [],v_RS_R_x [m s^-1],v_RS_R_y [m s^-1],v_RS_R_z [m s^-1],b_w_RS_S_x [rad s^-1],"
                            "b_w_RS_S_y [rad s^-1],b_w_RS_S_z [rad s^-1],b_a_RS_S_x [m s^-2],b_a_RS_S_y [m s^-2],"
                            "b_a_RS_S_z [m s^-2]\n";
        std::string kitti, times, general_euroc, general_kitti;
        for (const pose& x : poses()) {
            tum += fmt::format("{:.6f} {:.6f} {:.6f} {:.6f} {:.9f} {:.9f} {:.9f} {:.9f}\n", x.t, x.p(0), x.p(1), x.p(2),
                               x.q.x(), x.q.y(), x.q.z(), x.q.w());
            // The stamp is rounded to whole microseconds and then scaled to nanoseconds, so the
            // last three digits are zero: for k = 0, 1403636579.758555 s gives 1403636579758555 µs
            // and 1403636579758555000 ns.
            const long long ns = std::llround(x.t * 1e6) * 1000;
            euroc += fmt::format("{},{:.6f},{:.6f},{:.6f},{:.9f},{:.9f},{:.9f},{:.9f},0.1,0.2,0.3,-0.002,0.02,0.07,-0.01,0.1,0.09\n",
                                 ns, x.p(0), x.p(1), x.p(2), x.q.w(), x.q.x(), x.q.y(), x.q.z());
            // The general time is rebuilt from the nanosecond stamp as whole seconds plus the
            // remainder. Position and quaternion are passed through the same 6- and 9-decimal text
            // that the EuRoC line holds, so both readers parse identical values. Eigen's
            // Quaterniond constructor takes w first, as the EuRoC columns do.
            general_euroc += general_line(static_cast<double>(ns / 1000000000) + 1e-9 * static_cast<double>(ns % 1000000000),
                                          Eigen::Vector3d(std::stod(fmt::format("{:.6f}", x.p(0))),
                                                          std::stod(fmt::format("{:.6f}", x.p(1))),
                                                          std::stod(fmt::format("{:.6f}", x.p(2)))),
                                          Eigen::Quaterniond(std::stod(fmt::format("{:.9f}", x.q.w())),
                                                             std::stod(fmt::format("{:.9f}", x.q.x())),
                                                             std::stod(fmt::format("{:.9f}", x.q.y())),
                                                             std::stod(fmt::format("{:.9f}", x.q.z()))));
            // Each KITTI line is the row-major 3×4 matrix [R | p]: a row of the rotation followed
            // by that row's position component.
            const Eigen::Matrix3d R = x.q.toRotationMatrix();
            kitti += fmt::format("{:e} {:e} {:e} {:e} {:e} {:e} {:e} {:e} {:e} {:e} {:e} {:e}\n", R(0, 0), R(0, 1),
                                 R(0, 2), x.p(0), R(1, 0), R(1, 1), R(1, 2), x.p(1), R(2, 0), R(2, 1), R(2, 2), x.p(2));
            // Times are given relative to the whole second of the first stamp, which keeps them
            // small enough for {:e}'s 7 significant digits; for k = 0 this writes 7.585550e-01.
            times += fmt::format("{:e}\n", x.t - 1403636579.0);
            general_kitti += general_line(x.t - 1403636579.0, x.p, x.q);
        }
        write_text(dir.file("groundtruth.txt"), tum);
        pathscore_tum_reader tum_reader(dir.file("groundtruth.txt"));
        // A zero time tolerance holds because both readers parse the very same text.
        expect_same_epochs(read_all(tum_reader, frame), read_general(dir, tum, frame), 0.0);

        write_text(dir.file("data.csv"), euroc);
        pathscore_euroc_reader euroc_reader(dir.file("data.csv"));
        // The general time is a sum of whole seconds and 1e-9 × the remainder, so it can differ
        // from the EuRoC reader's time in the last bits; 1e-9 s allows for that.
        expect_same_epochs(read_all(euroc_reader, frame), read_general(dir, general_euroc, frame), 1e-9);

        // KITTI's numbers have 7 significant digits: the general file is written from the same rounded text.
        write_text(dir.file("00.txt"), kitti);
        write_text(dir.file("times.txt"), times);
        pathscore_kitti_reader kitti_reader(dir.file("00.txt"), dir.file("times.txt"), 0.0);
        const std::vector<tPVA_epoch> from_kitti = read_all(kitti_reader, frame);
        // ASSERT so that the loop below, which indexes five epochs, never runs past the end.
        ASSERT_EQ(from_kitti.size(), 5u);
        const std::vector<tPVA_epoch> from_general = read_general(dir, general_kitti, frame);
        for (std::size_t i = 0; i < 5; ++i) {
            // The time tolerance is relative: for the first epoch at 0.758555 s it is about 7.6e-7
            // s. Position and attitude allow for the 7-digit matrix entries.
            EXPECT_NEAR(from_kitti[i].time, from_general[i].time, 1e-6 * from_general[i].time);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(from_kitti[i].pos[k], from_general[i].pos[k], 1e-5);
                EXPECT_NEAR(from_kitti[i].att[k], from_general[i].att[k], 1e-3);
            }
        }
        // Without a times file: the line index, over nominal_freq when it is given.
        pathscore_kitti_reader indexed(dir.file("00.txt"), "", 10.0);
        const std::vector<tPVA_epoch> from_index = read_all(indexed, frame);
        // The fourth line has index 3, and at a nominal 10 Hz its time is 3 / 10.0 = 0.3 s.
        EXPECT_DOUBLE_EQ(from_index[3].time, 0.3);
    }
}

// Each case writes its text as "poses" next to a two-line times.txt and reads it with the reader
// for its format. The case passes only if an e_any is thrown whose description contains the
// expected fragment.
TEST(pose_file_readers, faulty_lines_stop_the_reading_with_their_line) {
    struct faulty {
        const char* what;
        int format;  // 0 TUM, 1 EuRoC, 2 KITTI
        std::string text;
        std::string message;
    };
    const std::string good_tum = "# comment\n1.0 0 0 0 0 0 0 1\n";
    // Identity rotation and zero position: the smallest valid KITTI line.
    const std::string good_kitti = "1 0 0 0 0 1 0 0 0 0 1 0\n";
    const faulty cases[] = {
        {"a TUM line cut short", 0, good_tum + "1.1 0 0 0 0 0 1\n", "the line has 7 fields; the format has 8 at line 3 of"},
        {"a TUM line too long", 0, good_tum + "\n1.1 0 0 0 0 0 0 1 5\n", "more than the 8 fields of the format at line 4"},
        {"a TUM value that is no number", 0, good_tum + "1.1 0 0 x 0 0 0 1\n", "line 3"},
        {"a TUM quaternion far from unit", 0, good_tum + "1.1 0 0 0 0 0 0 2\n", "quaternion norm far from 1 (norm 2"},
        {"a EuRoC stamp that is no whole number", 1, "#timestamp [ns],x\n1.5e9,0,0,0,1,0,0,0\n",
         "the time stamp \"1.5e9\" is not a whole number of nanoseconds at line 2"},
        {"an empty EuRoC field", 1, "#h\n1000,0,,0,1,0,0,0\n", "field 3 is empty at line 2"},
        {"a KITTI matrix that is no rotation", 2, good_kitti + "2 0 0 0 0 1 0 0 0 0 1 0\n", "is not a rotation"},
        {"a KITTI line cut short", 2, good_kitti + good_kitti + "1 0 0 0 0 1 0 0 0 0 1\n", "11 fields; the format has 12 at line 3"},
        {"a KITTI pose without a time", 2, good_kitti + good_kitti + good_kitti, "pose 3 has no time"},
    };
    for (const faulty& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        write_text(dir.file("poses"), c.text);
        // Every case gets two stamps. Three valid KITTI poses therefore fail on the third for lack
        // of a time; the other readers are not given this file.
        write_text(dir.file("times.txt"), "0.0\n0.1\n");
        std::unique_ptr<pathscore_epoch_reader> reader;
        if (c.format == 0) reader = std::make_unique<pathscore_tum_reader>(dir.file("poses"));
        if (c.format == 1) reader = std::make_unique<pathscore_euroc_reader>(dir.file("poses"));
        if (c.format == 2) reader = std::make_unique<pathscore_kitti_reader>(dir.file("poses"), dir.file("times.txt"), 0.0);
        try {
            read_all(*reader, frame_code::ENU_ENU_HPR);
            // Reached only when read_all returns without throwing.
            ADD_FAILURE() << "no failure";
        } catch (const e_any& e) {
            EXPECT_NE(e._description().find(c.message), std::string::npos) << e._description();
        }
    }
    // A file with a datum's frame is refused before it is read.
    temp_dir dir;
    write_text(dir.file("poses"), good_tum);
    pathscore_tum_reader reader(dir.file("poses"));
    // open comes before check_metadata, as in read_all; the throw comes from check_metadata
    // itself, before any read_epoch call.
    reader.open();
    EXPECT_THROW(reader.check_metadata(frame_code::LPH_ENU_HPR), e_any);
}
