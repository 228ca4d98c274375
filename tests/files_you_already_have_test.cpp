// The files GNSS and INS work produces every day, read as they are: week/second and date-time stamps,
// metre standard deviations, North-East-Down velocities and RTKLIB solution files. One drive written in
// five ways must give one result.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <GeographicLib/Constants.hpp>
#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>
#include <algorithm>
#include <cmath>
#include <map>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::run_command;
using test_support::temp_dir;
using test_support::write_text;

namespace {

const std::string exe = PATHSCORE_EXE;
constexpr double origin_lat = 48.1, origin_lon = 11.5, origin_h = 520.0;
constexpr double pi = 3.14159265358979323846;
// The drive starts 20 s before the end of GPS week 2295 (Saturday 2024-01-06 23:59:40 GPS time) and runs
// 40 s into week 2296.
constexpr int week = 2295;
constexpr double first_second = 604780.0;
constexpr int epochs = 41;

// One input epoch: position on the NED axes of the origin, NED velocity, their standard deviations (m, m/s)
// and correlations (N,E), (N,D), (E,D).
struct epoch {
    double sow;  // seconds of week 2295, past 604800 after its end
    double ned[3], vel_ned[3];
    double sd_ned[3], cor_ned[3];
    double sd_vel_ned[3], cor_vel_ned[3];
};

// The truth, and the input: the truth with a fixed error of (0.4, −0.3, 0.2) m and (0.05, −0.02, 0.03) m/s.
epoch drive(int k, bool input) {
    epoch e{};
    e.sow = first_second + k;
    const double s = k;
    const double pos[3] = {5.0 * s + 0.02 * s * s, 3.0 * s, -0.01 * s};
    const double vel[3] = {5.0 + 0.04 * s, 3.0, -0.01};
    const double pos_error[3] = {0.4, -0.3, 0.2};
    const double vel_error[3] = {0.05, -0.02, 0.03};
    for (int i = 0; i < 3; ++i) {
        e.ned[i] = pos[i] + (input ? pos_error[i] : 0.0);
        e.vel_ned[i] = vel[i] + (input ? vel_error[i] : 0.0);
    }
    // Standard deviations that grow, and shrink below the error now and then, so that every availability
    // category is met.
    const double grow = 0.02 + 0.6 * std::fabs(std::sin(0.37 * s));
    const double sd[3] = {grow, 0.8 * grow, 1.5 * grow};
    const double cor[3] = {0.2, -0.1, 0.05};
    const double sd_vel[3] = {0.05, 0.04, 0.08};
    const double cor_vel[3] = {0.1, 0.2, -0.3};
    for (int i = 0; i < 3; ++i) {
        e.sd_ned[i] = sd[i];
        e.cor_ned[i] = cor[i];
        e.sd_vel_ned[i] = sd_vel[i];
        e.cor_vel_ned[i] = cor_vel[i];
    }
    return e;
}

// Latitude, longitude, height of an NED offset (GeographicLib, independent of the program).
void llh_of(const double ned[3], double& lat, double& lon, double& h) {
    const GeographicLib::LocalCartesian local(origin_lat, origin_lon, origin_h);
    local.Reverse(ned[1], ned[0], -ned[2], lat, lon, h);
}

// Metres per degree of latitude and of longitude at height h on WGS84: (M + h)·π/180 and (N + h)·cosφ·π/180,
// M and N the radii of curvature of the meridian and of the prime vertical.
double metres_per_degree_latitude(double lat, double h) {
    const double a = GeographicLib::Constants::WGS84_a(), f = GeographicLib::Constants::WGS84_f();
    const double e2 = f * (2 - f), s = std::sin(lat * pi / 180);
    return (a * (1 - e2) / std::pow(1 - e2 * s * s, 1.5) + h) * pi / 180;
}
double metres_per_degree_longitude(double lat, double h) {
    const double a = GeographicLib::Constants::WGS84_a(), f = GeographicLib::Constants::WGS84_f();
    const double e2 = f * (2 - f), s = std::sin(lat * pi / 180);
    return (a / std::sqrt(1 - e2 * s * s) + h) * std::cos(lat * pi / 180) * pi / 180;
}

// Date and time of day of a second of week 2295 (it began on Sunday 2023-12-31), on GPS time or UTC
// (18 s behind), as "YYYY{sep}MM{sep}DD" and "hh:mm:ss.sss".
std::pair<std::string, std::string> calendar(double sow, bool utc, char sep) {
    const double t = sow - (utc ? 18.0 : 0.0);
    const int day = static_cast<int>(std::floor(t / 86400.0));
    const double in_day = t - day * 86400.0;
    const std::string date = day == 0 ? fmt::format("2023{0}12{0}31", sep) : fmt::format("2024{0}01{0}{1:02d}", sep, day);
    const int hour = static_cast<int>(in_day / 3600), minute = static_cast<int>((in_day - hour * 3600) / 60);
    return {date, fmt::format("{:02d}:{:02d}:{:06.3f}", hour, minute, in_day - hour * 3600 - minute * 60)};
}

std::string week_and_second(double sow) {
    return sow >= 604800.0 ? fmt::format("{} {:.3f}", week + 1, sow - 604800.0) : fmt::format("{} {:.3f}", week, sow);
}

// The fields of one general record: position and its σ in the form asked for, velocity on ENU or NED axes.
std::string general_fields(const epoch& e, bool sd_in_metres, bool vel_ned) {
    double lat, lon, h;
    llh_of(e.ned, lat, lon, h);
    const double* sd = e.sd_ned;
    const double sd_lat = sd_in_metres ? sd[0] : sd[0] / metres_per_degree_latitude(lat, h);
    const double sd_lon = sd_in_metres ? sd[1] : sd[1] / metres_per_degree_longitude(lat, h);
    // Position pairs (lat,lon), (lat,h), (lon,h) are (N,E), −(N,D), −(E,D).
    const double cor_pos[3] = {e.cor_ned[0], -e.cor_ned[1], -e.cor_ned[2]};
    const double* v = e.vel_ned;
    const double* sv = e.sd_vel_ned;
    const double* cv = e.cor_vel_ned;
    const std::string velocity =
        vel_ned ? fmt::format("{:.6f} {:.6f} {:.6f} {:.12g} {:.12g} {:.12g} {:.12g} {:.12g} {:.12g}", v[0], v[1],
                              v[2], sv[0], sv[1], sv[2], cv[0], cv[1], cv[2])
                : fmt::format("{:.6f} {:.6f} {:.6f} {:.12g} {:.12g} {:.12g} {:.12g} {:.12g} {:.12g}", v[1], v[0],
                              -v[2], sv[1], sv[0], sv[2], cv[0], -cv[2], -cv[1]);
    return fmt::format("{:.11f} {:.11f} {:.5f} {:.12g} {:.12g} {:.12g} {:.12g} {:.12g} {:.12g} {}", lat, lon, h,
                       sd_lat, sd_lon, sd[2], cor_pos[0], cor_pos[1], cor_pos[2], velocity);
}

// Columns after the stamp: lat lon h, σ, correlations, velocity, its σ and correlations.
std::string general_metadata(int stamp_columns, const std::string& extra) {
    const int first = stamp_columns + 1;
    return fmt::format(
        "NO_HEADER_ROWS 0\nNO_TOTAL_COLS {}\nCOL_TIME 1\nCOLS_POS {} {} {}\nCOLS_STD_POS {} {} {}\n"
        "COLS_COR_POS {} {} {}\nCOLS_VEL {} {} {}\nCOLS_STD_VEL {} {} {}\nCOLS_COR_VEL {} {} {}\n"
        "UNITS_TIME s\nUNITS_POS deg deg m\n{}",
        stamp_columns + 18, first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6, first + 7,
        first + 8, first + 9, first + 10, first + 11, first + 12, first + 13, first + 14, first + 15, first + 16,
        first + 17, extra);
}

// An RTKLIB solution record: sdn, sde, sdu and the signed square roots of the covariances sdne, sdeu, sdun.
std::string pos_fields(const epoch& e) {
    double lat, lon, h;
    llh_of(e.ned, lat, lon, h);
    const double* sd = e.sd_ned;
    const auto signed_root = [](double c) { return std::copysign(std::sqrt(std::fabs(c)), c); };
    const double ne = e.cor_ned[0] * sd[0] * sd[1];
    const double eu = -e.cor_ned[2] * sd[1] * sd[2];
    const double un = -e.cor_ned[1] * sd[0] * sd[2];
    return fmt::format("{:14.9f} {:14.9f} {:10.4f} {:3d} {:3d} {:.12g} {:.12g} {:.12g} {:.12g} {:.12g} {:.12g} {:6.2f} {:6.1f}",
                       lat, lon, h, 1, 9, sd[0], sd[1], sd[2], signed_root(ne), signed_root(eu), signed_root(un),
                       0.0, 3.5);
}

const char* pos_header =
    "% program   : written by the test\n"
    "% (lat/lon/height=WGS84/ellipsoidal,Q=1:fix,2:float,3:sbas,4:dgps,5:single,6:ppp,ns=# of satellites)\n"
    "%  GPST                  latitude(deg) longitude(deg)  height(m)   Q  ns   sdn(m)   sde(m)   sdu(m)  sdne(m)  "
    "sdeu(m)  sdun(m) age(s)  ratio\n";

struct form {
    const char* name;
    std::function<std::string(const epoch&)> record;  // one line of the input
    std::string head;                                 // lines before the records
    std::string metadata;                             // empty for a .pos file
    bool has_velocity;
};

std::string options_xml(bool pos_file, const std::string& trajectory_extra = "") {
    double X = 0, Y = 0, Z = 0;
    GeographicLib::Geocentric::WGS84().Forward(origin_lat, origin_lon, origin_h, X, Y, Z);
    return fmt::format(R"(<?xml version="1.0"?>
<op_file_pathscore>
  <lineage><id>KNOWN-FILES</id></lineage>
  <pathscore_monitor>
    <log><set_log_level>DEBUG</set_log_level><device type="text_file">log.xml</device></log>
    <err><set_err_level>WARN</set_err_level><device type="text_file">Pathscore.err</device></err>
  </pathscore_monitor>
  <PS_general_repository_folders><item>.</item></PS_general_repository_folders>
  <pathscore_IO>
    <input>
      <trajectory><device type="{}" CS="LPH_ENU_HPR">input.txt</device>{}</trajectory>
      {}
    </input>
    <output>
      <device type="PS_binary_file" CS="NED_NED_HPR">out</device>
      <local_xyz_origin><X>{:.4f}</X><Y>{:.4f}</Y><Z>{:.4f}</Z></local_xyz_origin>
    </output>
  </pathscore_IO>
  <pathscore_control>
    <time_interval><epoch_first s="r">-</epoch_first><epoch_last s="r">-</epoch_last></time_interval>
    <integrity_risk>1e-7</integrity_risk>
    <Alarm_Limit_Matrix>2 2 2 2 3 3</Alarm_Limit_Matrix>
    <tPVA_analysis_control>
      <time><stat_ON>NO</stat_ON></time>
      <position><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON><length_ON>NO</length_ON></position>
      <velocity><stat_ON>{}</stat_ON><plotting_ON>NO</plotting_ON><speed_ON>NO</speed_ON></velocity>
      <attitude><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></attitude>
    </tPVA_analysis_control>
    <tPVAX-fbs_extended_analysis_control><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></tPVAX-fbs_extended_analysis_control>
    <tPVA_quality_assessment_control>
      <tPVA_self-assessment><Cxx_analysis_ON>YES</Cxx_analysis_ON><availability_test_ON>YES</availability_test_ON></tPVA_self-assessment>
      <tPVA_external-assessment>
        <reference_solution><device type="general_text_file" CS="LPH_ENU_HPR">reference.txt</device></reference_solution>
        <reference_solution_metadata><device>reference.meta</device></reference_solution_metadata>
        <position><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON></position>
        <velocity><stat_ON>{}</stat_ON><plotting_ON>NO</plotting_ON></velocity>
        <attitude><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></attitude>
      </tPVA_external-assessment>
    </tPVA_quality_assessment_control>
    <residuals_analysis_control><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></residuals_analysis_control>
  </pathscore_control>
</op_file_pathscore>
)",
                       pos_file ? "rtklib_pos_file" : "general_text_file", trajectory_extra,
                       pos_file ? "" : "<trajectory_metadata><device>input.meta</device></trajectory_metadata>", X, Y,
                       Z, pos_file ? "NO" : "YES", pos_file ? "NO" : "YES");
}

// The reference: the truth in week and seconds, half an epoch off the input, from before it to after it.
void write_reference(const temp_dir& dir) {
    std::string text;
    for (int k = -2; k <= 2 * epochs + 2; ++k) {
        const double s = 0.5 * k - 0.5;
        const double pos[3] = {5.0 * s + 0.02 * s * s, 3.0 * s, -0.01 * s};
        const double vel[3] = {5.0 + 0.04 * s, 3.0, -0.01};
        double lat, lon, h;
        llh_of(pos, lat, lon, h);
        text += fmt::format("{} {:.11f} {:.11f} {:.5f} {:.6f} {:.6f} {:.6f}\n", week_and_second(first_second + s), lat,
                            lon, h, vel[1], vel[0], -vel[2]);
    }
    write_text(dir.file("reference.txt"), text);
    write_text(dir.file("reference.meta"),
               "NO_HEADER_ROWS 0\nNO_TOTAL_COLS 8\nTIME_FORMAT week_seconds\nCOL_TIME 1\nCOLS_POS 3 4 5\n"
               "COLS_VEL 6 7 8\nUNITS_TIME s\nUNITS_POS deg deg m\n");
}

std::vector<std::vector<double>> binary_rows(const std::string& path, std::size_t width) {
    const std::string bytes = read_text(path);
    std::vector<std::vector<double>> rows(bytes.size() / (8 * width), std::vector<double>(width));
    for (std::size_t r = 0; r < rows.size(); ++r) std::memcpy(rows[r].data(), bytes.data() + r * 8 * width, 8 * width);
    return rows;
}

struct outcome {
    test_support::command_result command;
    std::string err_report;
    std::vector<std::vector<double>> differences;  // _DIFF.bin: 13 doubles a record
    std::vector<std::vector<double>> trajectory;   // _TRAJ_DATA.bin: 19 doubles a record
    nlohmann::json summary;
};

outcome run(const form& f, const std::string& trajectory_extra = "") {
    temp_dir dir;
    write_reference(dir);
    std::string input = f.head;
    for (int k = 0; k < epochs; ++k) input += f.record(drive(k, true)) + "\n";
    write_text(dir.file("input.txt"), input);
    if (!f.metadata.empty()) write_text(dir.file("input.meta"), f.metadata);
    write_text(dir.file("options.xml"), options_xml(f.metadata.empty(), trajectory_extra));
    outcome o;
    o.command = run_command(exe + " options.xml", dir.path());
    o.err_report = read_text(dir.file("Pathscore.err"));
    if (fs::exists(dir.path() / "out_DIFF.bin")) o.differences = binary_rows(dir.file("out_DIFF.bin"), 13);
    if (fs::exists(dir.path() / "out_TRAJ_DATA.bin"))
        o.trajectory = binary_rows(dir.file("out_TRAJ_DATA.bin"), 19);
    if (fs::exists(dir.path() / "out_SUMMARY.json")) o.summary = nlohmann::json::parse(read_text(dir.file("out_SUMMARY.json")));
    return o;
}

}  // namespace

TEST(files_you_already_have, one_drive_written_five_ways_gives_one_result_across_a_week_boundary) {
    const form forms[] = {
        {"seconds continuing past the week's end, σ in degrees, ENU velocity",
         [](const epoch& e) { return fmt::format("{:.3f} {}", e.sow, general_fields(e, false, false)); }, "",
         general_metadata(1, ""), true},
        {"GPS week and seconds, metre σ, NED velocity",
         [](const epoch& e) { return week_and_second(e.sow) + " " + general_fields(e, true, true); }, "",
         general_metadata(2, "TIME_FORMAT week_seconds\nUNITS_STD_POS m m m\nVEL_AXES NED\n"), true},
        {"date and time of day in UTC",
         [](const epoch& e) {
             const auto [date, time] = calendar(e.sow, true, '/');
             return date + " " + time + " " + general_fields(e, false, false);
         },
         "", general_metadata(2, "TIME_FORMAT datetime\nTIME_SCALE UTC\n"), true},
        {"ISO 8601 in UTC, metre σ",
         [](const epoch& e) {
             const auto [date, time] = calendar(e.sow, true, '-');
             return date + "T" + time + " " + general_fields(e, true, false);
         },
         "", general_metadata(1, "TIME_FORMAT datetime\nTIME_SCALE UTC\nUNITS_STD_POS m m m\n"), true},
        {"RTKLIB .pos with dates",
         [](const epoch& e) {
             const auto [date, time] = calendar(e.sow, false, '/');
             return date + " " + time + " " + pos_fields(e);
         },
         pos_header, "", false},
        {"RTKLIB .pos with weeks",
         [](const epoch& e) { return week_and_second(e.sow) + " " + pos_fields(e); }, pos_header, "", false},
    };

    const outcome baseline = run(forms[0]);
    ASSERT_EQ(baseline.command.exit_code, 0) << baseline.command.out << baseline.command.err << baseline.err_report;
    ASSERT_EQ(baseline.differences.size(), static_cast<std::size_t>(epochs));  // every input epoch, the last too
    // The fixed error comes back, on both sides of the week's end.
    for (const std::size_t i : {std::size_t(0), std::size_t(25)}) {
        EXPECT_NEAR(baseline.differences[i][1], 0.4, 1e-3);
        EXPECT_NEAR(baseline.differences[i][2], -0.3, 1e-3);
        EXPECT_NEAR(baseline.differences[i][3], 0.2, 1e-3);
    }
    EXPECT_EQ(baseline.differences.back()[0], first_second + epochs - 1);
    EXPECT_EQ(baseline.summary["gps_week"], week);
    const nlohmann::json& rates = baseline.summary["integrity"];
    ASSERT_TRUE(rates.is_object()) << baseline.summary.dump();
    // σ that shrink below the error now and then: more than one category is met.
    EXPECT_GT(rates["normal_operation"].get<double>(), 0.0);
    EXPECT_GT(rates["loss_of_integrity"].get<double>(), 0.0);
    // The σ reach the records in metres: North σ of the first epoch.
    EXPECT_NEAR(baseline.trajectory[0][10], drive(0, true).sd_ned[0], 1e-6);  // axes turned by 1e-7 rad

    for (const form& f : forms) {
        const outcome r = run(f);
        ASSERT_EQ(r.command.exit_code, 0) << f.name << r.command.out << r.command.err << r.err_report;
        ASSERT_EQ(r.differences.size(), baseline.differences.size()) << f.name;
        ASSERT_EQ(r.trajectory.size(), baseline.trajectory.size()) << f.name;
        EXPECT_EQ(r.summary["gps_week"], week) << f.name;
        for (std::size_t i = 0; i < r.differences.size(); ++i) {
            const auto& got = r.differences[i];
            const auto& want = baseline.differences[i];
            EXPECT_NEAR(got[0], want[0], 1e-6) << f.name;
            for (int c = 1; c <= 3; ++c) EXPECT_NEAR(got[c], want[c], 1e-3) << f.name << " epoch " << i << " column " << c;
            for (int c = 4; c <= 6 && f.has_velocity; ++c)
                EXPECT_NEAR(got[c], want[c], 1e-3) << f.name << " epoch " << i << " column " << c;
        }
        for (std::size_t i = 0; i < r.trajectory.size(); ++i) {
            for (int c = 10; c < (f.has_velocity ? 16 : 13); ++c) {
                const double want = baseline.trajectory[i][c];
                EXPECT_NEAR(r.trajectory[i][c], want, 1e-9 * std::fabs(want)) << f.name << " epoch " << i << " σ " << c;
            }
        }
        for (const char* rate : {"normal_operation", "false_alarm", "fault_detection", "loss_of_integrity",
                                 "missed_detection"})
            EXPECT_EQ(r.summary["integrity"][rate], rates[rate]) << f.name << " " << rate;
    }
}

TEST(files_you_already_have, rtklib_accept_quality_leaves_other_epochs_out_and_counts_them) {
    // Every fifth epoch is a single-point solution (Q = 5); fix and float are accepted.
    const form pos = {"RTKLIB .pos with single-point epochs",
                      [](const epoch& e) {
                          std::string record = week_and_second(e.sow) + " " + pos_fields(e);
                          if (static_cast<int>(e.sow) % 5 == 0) record.replace(record.find("   1   9 "), 9, "   5   9 ");
                          return record;
                      },
                      pos_header, "", false};
    const outcome all = run(pos);
    ASSERT_EQ(all.command.exit_code, 0) << all.command.err << all.err_report;
    EXPECT_EQ(all.differences.size(), static_cast<std::size_t>(epochs));
    EXPECT_FALSE(all.summary["epochs"].contains("quality_left_out"));

    const outcome accepted = run(pos, "<rtklib_accept_quality>1 2</rtklib_accept_quality>");
    ASSERT_EQ(accepted.command.exit_code, 0) << accepted.command.err << accepted.err_report;
    // Seconds 604780, 604785, ... 604820 of the 41: nine left out, and no difference at those times.
    EXPECT_EQ(accepted.summary["epochs"]["quality_left_out"], 9);
    EXPECT_EQ(accepted.summary["epochs"]["read"], epochs - 9);
    for (const auto& row : accepted.differences) EXPECT_NE(static_cast<long>(row[0]) % 5, 0) << row[0];
    // Regression: a fifth of the drive left out ended in SUCCESS without a word. The epochs left out count
    // with those not compared for the "fewer than 90 % compared" warning; their counts stay apart.
    const double compared = accepted.summary["epochs"]["compared"].get<double>();
    const double considered = accepted.summary["epochs"]["analysed"].get<double>() + 9.0;
    ASSERT_LT(compared / considered, 0.9);
    EXPECT_NE(
        accepted.err_report.find(fmt::format("Only {:.1f} % of the analysed input epochs and of those left out "
                                             "for their quality flag were compared with the reference (fewer "
                                             "than 90 %)",
                                             100.0 * compared / considered)),
        std::string::npos)
        << accepted.err_report;
    EXPECT_EQ(accepted.summary["epochs"]["not_compared"]["total"], 0);

    const outcome wrong = run(pos, "<rtklib_accept_quality>1 fix</rtklib_accept_quality>");
    EXPECT_EQ(wrong.command.exit_code, 2);
    EXPECT_NE(wrong.err_report.find("Incorrect rtklib_accept_quality"), std::string::npos) << wrong.err_report;
}

namespace {

// The Q of the drive's epoch at second s of the week: single every fifth second, float every third, else fix.
int quality_at(double s) {
    const long second = static_cast<long>(std::lround(s));
    return second % 5 == 0 ? 5 : second % 3 == 0 ? 2 : 1;
}

// The k-th smallest with k = ⌈p·n/100⌉ ≥ 1, p in percent.
double sorted_percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t k = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(p * values.size() / 100.0 - 1e-9)));
    return values[k - 1];
}

}  // namespace

TEST(files_you_already_have, by_quality_splits_an_rtklib_drive_into_fix_float_and_single) {
    const form pos = {"RTKLIB .pos with Q 1, 2 and 5",
                      [](const epoch& e) {
                          std::string record = week_and_second(e.sow) + " " + pos_fields(e);
                          record.replace(record.find("   1   9 "), 9, fmt::format("   {}   9 ", quality_at(e.sow)));
                          return record;
                      },
                      pos_header, "", false};
    const outcome o = run(pos);
    ASSERT_EQ(o.command.exit_code, 0) << o.command.err << o.err_report;
    ASSERT_TRUE(o.summary.contains("by_quality")) << o.summary.dump(1);
    const nlohmann::json& flags = o.summary["by_quality"]["flags"];
    EXPECT_EQ(flags.size(), 3u) << flags.dump(1);
    EXPECT_FALSE(o.summary["by_quality"].contains("left_out"));

    // The errors of each quality from the difference records, sorted here.
    std::map<int, std::vector<double>> horizontal, vertical;
    for (const auto& row : o.differences) {
        horizontal[quality_at(row[0])].push_back(std::hypot(row[1], row[2]));
        vertical[quality_at(row[0])].push_back(std::fabs(row[3]));
    }
    const double analysed = o.summary["epochs"]["analysed"].get<double>();
    const std::map<int, const char*> names = {{1, "fix"}, {2, "float"}, {5, "single"}};
    std::size_t total = 0;
    for (const auto& [q, name] : names) {
        SCOPED_TRACE(name);
        const nlohmann::json& item = flags[std::to_string(q)];
        const std::vector<double>& h = horizontal[q];
        ASSERT_FALSE(h.empty());
        EXPECT_EQ(item["name"], name);
        EXPECT_EQ(item["epochs"].get<std::size_t>(), h.size());
        EXPECT_NEAR(item["share"].get<double>(), static_cast<double>(h.size()) / analysed, 1e-12);
        total += h.size();
        const nlohmann::json& p = item["position_error_m"];
        EXPECT_EQ(p["horizontal"]["count"].get<std::size_t>(), h.size());
        for (const auto& [key, percent] : {std::pair<const char*, double>{"p50", 50.0}, {"p95", 95.0}}) {
            const double hx = sorted_percentile(h, percent), vx = sorted_percentile(vertical[q], percent);
            EXPECT_NEAR(p["horizontal"][key].get<double>(), hx, 1e-3 * hx + 1e-9) << key;
            EXPECT_NEAR(p["vertical"][key].get<double>(), vx, 1e-3 * vx + 1e-9) << key;
        }
        EXPECT_NEAR(p["horizontal"]["max"].get<double>(), *std::max_element(h.begin(), h.end()), 1e-9);
    }
    EXPECT_EQ(total, static_cast<std::size_t>(analysed));

    // rtklib_accept_quality filters first: by_quality holds the kept flags and counts the others.
    const outcome kept = run(pos, "<rtklib_accept_quality>1 2</rtklib_accept_quality>");
    ASSERT_EQ(kept.command.exit_code, 0) << kept.command.err << kept.err_report;
    const nlohmann::json& by_quality = kept.summary["by_quality"];
    EXPECT_FALSE(by_quality["flags"].contains("5")) << by_quality.dump(1);
    EXPECT_EQ(by_quality["left_out"]["epochs"], 9);
    EXPECT_EQ(by_quality["left_out"]["accepted"], "1 2");
}
