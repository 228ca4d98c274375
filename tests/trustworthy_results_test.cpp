// Runs the real pathscore program on small drives that used to end in SUCCESS over a wrong or hollow
// answer: each case must now end with its exit code and an error-report (or log) item that says what
// happened, or with figures that are right.
//
// Every case starts from the same drive: 60 s at 1 Hz on a circle of 200 m radius at 12 m/s, near
// latitude 41°, longitude 2°. The reference is the circle itself, half a second after each input epoch;
// the input is the circle moved 0.3 m North. Each case changes one thing.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::run_command;
using test_support::temp_dir;
using test_support::write_text;

namespace {

constexpr double lat0 = 41.0, lon0 = 2.0, h0 = 100.0;
constexpr double radius = 200.0, speed = 12.0;
constexpr double offset_north = 0.3;  // the input's error, metres
// The reference is interpolated along chords of 12 m on the circle: up to 0.09 m off the arc.
constexpr double chord_error = 0.1;
constexpr double pi = 3.14159265358979323846;

// What one case sets in the options and the data.
struct scenario {
    std::string output_CS = "LPH_ENU_HPR";
    bool origin = false;       // give a local_xyz_origin
    bool alarm_limit = false;  // give an Alarm_Limit_Matrix
    bool availability = false;
    bool normalized_G = false;
    bool external_velocity = true;
    bool html_report = false;
    std::string nominal_freq = "1";          // "": the element is left out
    std::string data_gap_threshold = "0.5";  // "": the element is left out
    std::string external_extra;  // elements added under tPVA_external-assessment

    // Input: time span, rate, and the columns it carries.
    double input_first = 100.0;
    double input_last = 159.0;
    double input_step = 1.0;
    std::vector<double> input_times;  // when given, the input's times instead of first, last and step
    int input_time_decimals = 3;
    double north_shift = offset_north;  // the input's error, metres North
    double speed_m_s = speed;  // along the circle
    bool input_velocity = true;
    bool input_std = true;
    double sigma_m = 0.0;         // when positive: σ of North, East and Up in metres (UNITS_STD_POS m m m)
    double correlation_ne = 0.0;  // when not zero: the North-East correlation, with a COLS_COR_POS
    bool input_radians = false;  // latitude and longitude written in radians
    std::string input_units_pos = "deg deg m";
    std::string input_units_extra;
    // Reference: time span and an optional hole (no epoch strictly inside it).
    double reference_first = 99.5;
    double reference_last = 160.5;
    double reference_step = 1.0;
    int reference_time_decimals = 3;
    double reference_time_offset = 0.0;  // added to the reference's times as written
    double hole_first = 0.0;
    double hole_last = 0.0;
    std::vector<std::pair<double, double>> holes;  // more holes, each without an epoch strictly inside

    // Applied to the finished input text (one record a line after a header line).
    std::function<void(std::string&)> edit_input;
    std::function<void(std::string&)> edit_reference;
    // Epoch times whose position standard deviations are written as zero.
    std::vector<double> zero_std_times;
};

// A point of the circle at time t: geodetic position and East, North, Up velocity.
struct point {
    double lat, lon, h, vE, vN, vU, heading;
};

point on_circle(double t, double north_shift = 0.0, double speed_m_s = speed) {
    static const GeographicLib::LocalCartesian local(lat0, lon0, h0);
    const double a = speed_m_s * t / radius;
    const double east = radius * std::sin(a), north = radius * (1.0 - std::cos(a)) + north_shift;
    point p{};
    local.Reverse(east, north, 0.0, p.lat, p.lon, p.h);
    p.vE = speed_m_s * std::cos(a);
    p.vN = speed_m_s * std::sin(a);
    p.vU = 0.0;
    p.heading = std::fmod(90.0 - a * 180.0 / pi + 720.0, 360.0);
    return p;
}

std::vector<double> input_times(const scenario& s) {
    if (!s.input_times.empty()) return s.input_times;
    std::vector<double> times;
    for (double t = s.input_first; t <= s.input_last + 1e-9; t += s.input_step) times.push_back(t);
    return times;
}

std::string input_text(const scenario& s) {
    std::string text = "t lat lon h vE vN vU sN sE sU\n";
    for (const double t : input_times(s)) {
        const point p = on_circle(t, s.north_shift, s.speed_m_s);
        const double k = s.input_radians ? pi / 180.0 : 1.0;
        bool zero = false;
        for (const double z : s.zero_std_times) zero = zero || std::fabs(z - t) < 1e-9;
        const double sigma_deg = zero ? 0.0 : 0.2 / 111000.0;  // 0.2 m of latitude and longitude
        text += fmt::format("{:.{}f} {:.12f} {:.12f} {:.4f}", t, s.input_time_decimals, p.lat * k, p.lon * k, p.h);
        if (s.input_velocity) text += fmt::format(" {:.6f} {:.6f} {:.6f}", p.vE, p.vN, p.vU);
        if (s.input_std && s.sigma_m > 0.0)
            text += fmt::format(" {:.9f} {:.9f} {:.9f}", s.sigma_m, s.sigma_m, s.sigma_m);
        else if (s.input_std)
            text += fmt::format(" {:.12f} {:.12f} {:.4f}", sigma_deg * k, sigma_deg * k, zero ? 0.0 : 0.3);
        if (s.input_std && s.correlation_ne != 0.0) text += fmt::format(" {:.12f} 0 0", s.correlation_ne);
        text += "\n";
    }
    if (s.edit_input) s.edit_input(text);
    return text;
}

std::string input_metadata(const scenario& s) {
    int columns = 4;
    std::string text = "NO_HEADER_ROWS 1\nCOL_TIME 1\nCOLS_POS 2 3 4\n";
    if (s.input_velocity) {
        text += "COLS_VEL 5 6 7\n";
        columns = 7;
    }
    if (s.input_std) {
        text += fmt::format("COLS_STD_POS {} {} {}\n", columns + 1, columns + 2, columns + 3);
        columns += 3;
        if (s.sigma_m > 0.0) text += "UNITS_STD_POS m m m\n";
        if (s.correlation_ne != 0.0) {
            text += fmt::format("COLS_COR_POS {} {} {}\n", columns + 1, columns + 2, columns + 3);
            columns += 3;
        }
    }
    return text + fmt::format("NO_TOTAL_COLS {}\nUNITS_TIME s\nUNITS_POS {}\n{}", columns, s.input_units_pos,
                              s.input_units_extra);
}

std::string reference_text(const scenario& s) {
    std::string text = "t lat lon h vE vN vU\n";
    const auto in_a_hole = [&s](double t) {
        if (t > s.hole_first && t < s.hole_last) return true;
        for (const auto& [first, last] : s.holes)
            if (t > first + 1e-9 && t < last - 1e-9) return true;
        return false;
    };
    for (long j = 0;; ++j) {
        const double t = s.reference_first + static_cast<double>(j) * s.reference_step;
        if (t > s.reference_last + 1e-9) break;
        if (in_a_hole(t)) continue;
        const double written = t + s.reference_time_offset;
        const point p = on_circle(written, 0.0, s.speed_m_s);
        text += fmt::format("{:.{}f} {:.12f} {:.12f} {:.4f} {:.6f} {:.6f} {:.6f}\n", written,
                            s.reference_time_decimals, p.lat, p.lon, p.h, p.vE, p.vN, p.vU);
    }
    if (s.edit_reference) s.edit_reference(text);
    return text;
}

const char* const reference_metadata =
    "NO_HEADER_ROWS 1\nNO_TOTAL_COLS 7\nCOL_TIME 1\nCOLS_POS 2 3 4\nCOLS_VEL 5 6 7\n"
    "UNITS_TIME s\nUNITS_POS deg deg m\nUNITS_VEL m/s m/s m/s\n";

std::string options_xml(const scenario& s) {
    std::string origin;
    if (s.origin) {
        double X = 0, Y = 0, Z = 0;
        GeographicLib::Geocentric::WGS84().Forward(lat0, lon0, h0, X, Y, Z);
        origin =
            fmt::format("<local_xyz_origin><X>{:.3f}</X><Y>{:.3f}</Y><Z>{:.3f}</Z></local_xyz_origin>", X, Y, Z);
    }
    const auto yes_no = [](bool on) { return on ? "YES" : "NO"; };
    std::string time_options;
    if (!s.nominal_freq.empty()) time_options += "<nominal_freq>" + s.nominal_freq + "</nominal_freq>";
    if (!s.data_gap_threshold.empty())
        time_options += "<data_gap_threshold>" + s.data_gap_threshold + "</data_gap_threshold>";
    return fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>
<op_file_pathscore>
  <lineage><id>TRUST</id></lineage>
  <pathscore_monitor>
    <log><set_log_level>INFO</set_log_level><device type="text_file">out/log.xml</device></log>
    <err><set_err_level>WARN</set_err_level><device type="text_file">out/Pathscore.err</device></err>
  </pathscore_monitor>
  <PS_general_repository_folders><item>.</item></PS_general_repository_folders>
  <pathscore_IO>
    <input>
      <trajectory><device type="general_text_file" CS="LPH_ENU_HPR">input.txt</device></trajectory>
      <trajectory_metadata><device>input.meta</device></trajectory_metadata>
    </input>
    <output><device type="PS_text_file" CS="{}">out/run</device>{}{}</output>
  </pathscore_IO>
  <pathscore_control>
    <time_interval><epoch_first s="r">-</epoch_first><epoch_last s="r">-</epoch_last></time_interval>
    <integrity_risk>1e-7</integrity_risk>
    {}
    <tPVA_analysis_control>
      <time><stat_ON>YES</stat_ON>{}</time>
      <position><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON><length_ON>YES</length_ON></position>
      <velocity><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON><speed_ON>NO</speed_ON></velocity>
      <attitude><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></attitude>
    </tPVA_analysis_control>
    <tPVAX-fbs_extended_analysis_control><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></tPVAX-fbs_extended_analysis_control>
    <tPVA_quality_assessment_control>
      <tPVA_self-assessment><Cxx_analysis_ON>YES</Cxx_analysis_ON><availability_test_ON>{}</availability_test_ON></tPVA_self-assessment>
      <tPVA_external-assessment>
        <reference_solution><device type="general_text_file" CS="LPH_ENU_HPR">reference.txt</device></reference_solution>
        <reference_solution_metadata><device>reference.meta</device></reference_solution_metadata>
        {}
        <position>
          <stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON>
          <normalized_differences_H_ON>NO</normalized_differences_H_ON>
          <normalized_differences_G_ON>{}</normalized_differences_G_ON>
        </position>
        <velocity><stat_ON>{}</stat_ON><plotting_ON>NO</plotting_ON></velocity>
        <attitude><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></attitude>
      </tPVA_external-assessment>
    </tPVA_quality_assessment_control>
    <residuals_analysis_control><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></residuals_analysis_control>
  </pathscore_control>
</op_file_pathscore>
)",
                       s.output_CS, origin, s.html_report ? "<html_report_ON>YES</html_report_ON>" : "",
                       s.alarm_limit ? "<Alarm_Limit_Matrix>2 2 2 2 3 3</Alarm_Limit_Matrix>" : "", time_options,
                       yes_no(s.availability), s.external_extra, yes_no(s.normalized_G),
                       yes_no(s.external_velocity));
}

// The text between "<tag> " and " </tag>" from `from` on.
std::string element(const std::string& text, const std::string& tag, std::size_t from = 0) {
    const std::string open = "<" + tag + "> ";
    const std::size_t start = text.find(open, from);
    if (start == std::string::npos) return "";
    const std::size_t end = text.find(" </" + tag + ">", start);
    return text.substr(start + open.size(), end - start - open.size());
}

// Whether one item of the report has the status and carries every text.
bool has_item(const std::string& report, const std::string& status, const std::vector<std::string>& texts) {
    for (std::size_t at = report.find("<err_item>"); at != std::string::npos;
         at = report.find("<err_item>", at + 1)) {
        if (element(report, "status", at) != status) continue;
        const std::string description = element(report, "description", at);
        bool all = true;
        for (const std::string& t : texts) all = all && description.find(t) != std::string::npos;
        if (all) return true;
    }
    return false;
}

struct run_result {
    int exit_code;
    std::string report;  // the error report
    std::string log;     // the XML log file
    fs::path dir;
    std::string console;

    nlohmann::json summary() const {
        return nlohmann::json::parse(read_text((dir / "out/run_SUMMARY.json").string()));
    }
};

// Writes the scenario's files into dir and runs pathscore there.
run_result run_scenario(const scenario& s, const temp_dir& dir) {
    write_text(dir.file("input.txt"), input_text(s));
    write_text(dir.file("input.meta"), input_metadata(s));
    write_text(dir.file("reference.txt"), reference_text(s));
    write_text(dir.file("reference.meta"), reference_metadata);
    write_text(dir.file("options.xml"), options_xml(s));
    fs::create_directory(dir.path() / "out");
    const auto result = run_command(std::string(PATHSCORE_EXE) + " options.xml", dir.path());
    return {result.exit_code, read_text(dir.file("out/Pathscore.err")), read_text(dir.file("out/log.xml")),
            dir.path(), result.out + result.err};
}

struct trust_case {
    const char* name;
    std::function<void(scenario&)> change;
    int exit_code;
    const char* status;              // of the report, and of the item looked for
    std::vector<std::string> texts;  // that one item of that status carries; checked in the log when the
                                     // status is SUCCESS (the report does not write such items)
    std::function<void(const run_result&)> check;  // further checks on the outputs
};

void PrintTo(const trust_case& c, std::ostream* os) { *os << c.name; }

const std::string fatal = "Caught exception while running the driver:\t";

// Position differences of the _DIFF records: the largest 3D distance (m).
double largest_distance(const run_result& r) {
    double largest = 0.0;
    for (const auto& row : test_support::number_rows(read_text((r.dir / "out/run_DIFF.txt").string())))
        if (row.size() > 10) largest = std::max(largest, row[10]);
    return largest;
}

const trust_case cases[] = {
    // 1. Coverage of the comparison.
    {"reference_after_the_input_fails_with_both_spans",
     [](scenario& s) {
         s.reference_first = 199.5;
         s.reference_last = 260.5;
     },
     2,
     "FATAL",
     {fatal + "No input epoch was compared with the reference (input from 100 s to 159 s, reference from 199.5 s "
              "to 260.5 s)",
      "60 before the reference starts"},
     nullptr},
    {"reference_before_the_input_fails_with_both_spans",
     [](scenario& s) {
         s.reference_first = 9.5;
         s.reference_last = 50.5;
     },
     2,
     "FATAL",
     {"No input epoch was compared with the reference (input from 100 s to 159 s, reference from 9.5 s to 50.5 s)",
      "60 after it ends"},
     nullptr},
    // Reference epochs at 99.5, ..., 119.5 and 150.5, ...: input epochs 120 to 150 lie in a 31 s hole.
    {"reference_hole_is_not_interpolated_and_is_counted",
     [](scenario& s) {
         s.hole_first = 120.0;
         s.hole_last = 150.0;
     },
     0,
     "WARN",
     {"Only 48.3 % of the analysed input epochs were compared with the reference (fewer than 90 %): 60 input "
      "epochs read, 60 inside the time window, 60 analysed, 29 compared with the reference from 100 s to 159 s; "
      "not compared: 0 before the reference starts, 0 after it ends, 31 inside reference holes longer than 2 s "
      "(max_reference_gap not given: 4 × the reference's median interval of 1 s, at most 2 s); 0 compared by "
      "interpolating over reference intervals longer than 2 × its median interval (2 s)"},
     [](const run_result& r) {
         // The chord across the hole would be tens of metres from the circle.
         EXPECT_LT(largest_distance(r), offset_north + chord_error);
         EXPECT_EQ(test_support::number_rows(read_text((r.dir / "out/run_DIFF.txt").string())).size(), 29u);
     }},
    {"reference_hole_within_max_reference_gap_is_compared",
     [](scenario& s) {
         s.hole_first = 120.0;
         s.hole_last = 150.0;
         s.external_extra = "<max_reference_gap>0</max_reference_gap>";
     },
     0,
     "SUCCESS",
     {"60 compared with the reference", "0 inside reference holes longer than max_reference_gap (0 s: no limit)"},
     [](const run_result& r) { EXPECT_GT(largest_distance(r), 20.0); }},
    {"full_coverage_is_logged_with_the_counts",
     [](scenario&) {},
     0,
     "SUCCESS",
     {"Comparison coverage, 100.0 % of the analysed input epochs: 60 input epochs read, 60 inside the time "
      "window, 60 analysed, 60 compared with the reference from 100 s to 159 s"},
     nullptr},

    // 2. Repeated time stamps: the first record stands, the later one is dropped, one warning per file.
    {"repeated_times_keep_the_first_record",
     [](scenario& s) {
         s.edit_input = [](std::string& text) {
             // A second record at 103 s, 4 m further North: were it taken, the largest distance would show it.
             const std::size_t at = text.find("\n103.000 ") + 1;
             const std::size_t end = text.find('\n', at);
             std::istringstream fields(text.substr(at, end - at));
             std::string time, rest;
             double lat = 0.0;
             fields >> time >> lat;
             std::getline(fields, rest);
             text.insert(end + 1, fmt::format("{} {:.12f}{}\n", time, lat + 0.00004, rest));
         };
         s.edit_reference = [](std::string& text) {
             const std::size_t at = text.find("\n110.500 ");
             const std::size_t end = text.find('\n', at + 1);
             text.insert(end, text.substr(at, end - at));
         };
     },
     0,
     "WARN",
     {"Repeated time stamps in input.txt: 1 record with the same time as the record before it was dropped",
      "(first dropped: line 6 of input.txt, time 103 s)"},
     [](const run_result& r) {
         EXPECT_TRUE(has_item(r.report, "WARN",
                              {"Repeated time stamps in reference.txt: 1 record", "line 14 of reference.txt"}))
             << r.report;
         EXPECT_LT(largest_distance(r), offset_north + chord_error);
     }},
    {"time_going_back_is_still_an_error",
     [](scenario& s) {
         s.edit_input = [](std::string& text) { text.replace(text.find("\n104.000 "), 9, "\n102.500 "); };
     },
     2,
     "FATAL",
     {"Trajectory times must increase: time 102.5 s at line 6 of input.txt follows time 103 s"},
     nullptr},

    // 3. Units.
    {"latitude_and_longitude_in_radians_are_converted",
     [](scenario& s) {
         s.input_radians = true;
         s.input_units_pos = "rad rad m";
     },
     0,
     "SUCCESS",
     {"60 compared with the reference"},
     [](const run_result& r) {
         const double largest = largest_distance(r);
         EXPECT_GT(largest, offset_north - chord_error);
         EXPECT_LT(largest, offset_north + chord_error);
     }},
    {"degrees_labelled_as_radians_are_caught",
     [](scenario& s) { s.input_units_pos = "rad rad m"; },
     2,
     "FATAL",
     {"Error while reading data file. Value impossible in its declared unit",
      "column 2 of line 2 of input.txt; UNITS_POS rad allows at most 1.5708"},
     nullptr},
    {"unknown_unit_word_fails_the_metadata_check",
     [](scenario& s) { s.input_units_extra = "UNITS_VEL m/s m/s km/h\n"; },
     2,
     "FATAL",
     {"Unit not accepted in the trajectory metadata file: UNITS_VEL \"km/h\" for the LPH_ENU_HPR frame; "
      "accepted: m/s, m*s-1 (input.meta)"},
     nullptr},

    // 4. An alarm limit switches the output to NED, which measures from the local origin: without one, from
    // the first reference epoch.
    {"alarm_limit_without_origin_takes_the_first_reference_epoch",
     [](scenario& s) { s.alarm_limit = true; },
     0,
     "WARN",
     {"No local origin given for the NED_NED_HPR output: the origin is the first reference epoch"},
     nullptr},
    {"alarm_limit_with_origin_measures_from_the_origin",
     [](scenario& s) {
         s.alarm_limit = true;
         s.origin = true;
     },
     0,
     "WARN",
     {"Changing the output CS to NED_NED_HPR"},
     [](const run_result& r) {
         const auto rows = test_support::number_rows(read_text((r.dir / "out/run_DIFF.txt").string()));
         ASSERT_EQ(rows.size(), 60u);
         for (const auto& row : rows) EXPECT_NEAR(row[1], offset_north, chord_error) << row[0];  // North, m
         // The origin is used: no warning may say otherwise.
         EXPECT_FALSE(has_item(r.report, "WARN", {"Local xyz origin given when it is not used"})) << r.report;
     }},

    // 5. Protection levels.
    {"availability_test_without_position_deviations_fails",
     [](scenario& s) {
         s.input_std = false;
         s.alarm_limit = true;
         s.origin = true;
         s.output_CS = "NED_NED_HPR";
         s.availability = true;
     },
     2,
     "FATAL",
     {"No protection level can be formed: the availability test is requested, but the metadata file input.meta "
      "gives no complete position standard-deviation columns (COLS_STD_POS, missing column 1 (given as -1), 2 "
      "(given as -1), 3 (given as -1))"},
     nullptr},
    {"epoch_with_zero_deviation_has_no_protection_level",
     [](scenario& s) {
         s.alarm_limit = true;
         s.origin = true;
         s.output_CS = "NED_NED_HPR";
         s.availability = true;
         s.normalized_G = true;
         s.zero_std_times = {110.0, 111.0};
     },
     0,
     "WARN",
     {"2 of 60 compared epochs have no protection level"},
     [](const run_result& r) {
         // The G-normalized records leave both epochs out; no value is astronomical.
         const auto rows = test_support::number_rows(read_text((r.dir / "out/run_DIFF_NORM_G.txt").string()));
         ASSERT_EQ(rows.size(), 58u);
         for (const auto& row : rows) {
             EXPECT_NE(row[0], 110.0);
             EXPECT_LT(row.back(), 10.0) << row[0];
         }
         // 0.3 m North inside protection levels of ~2 m and alarm limits of 2 m: normal operation except
         // for the two epochs without a protection level, which are loss of integrity.
         const std::string comparison = read_text((r.dir / "out/run_COMPARER_REPORT.txt").string());
         const std::string label = "Rate of Normal Operation  (Dx < G < H): ";
         const std::size_t at = comparison.find(label);
         ASSERT_NE(at, std::string::npos) << comparison;
         EXPECT_NEAR(std::stod(comparison.substr(at + label.size(), 9)), 58.0 / 60.0, 1e-4);
     }},

    // Regression: a receiver's σ of 0.1 mm with a North-East correlation of 1 − 1e-9 and a 1 m error counted as
    // normal operation at every epoch (the containment test refused the tiny protection level's factor that the
    // protection-level decision accepted). One decision now: the epoch has its tiny protection level, and the
    // error lies far outside it.
    {"near_singular_covariance_with_a_metre_error_is_loss_of_integrity",
     [](scenario& s) {
         s.alarm_limit = true;
         s.origin = true;
         s.output_CS = "NED_NED_HPR";
         s.availability = true;
         s.north_shift = 1.0;
         s.sigma_m = 1e-4;
         s.correlation_ne = 1.0 - 1e-9;
     },
     0,
     "SUCCESS",
     {"60 compared with the reference"},
     [](const run_result& r) {
         const nlohmann::json summary = r.summary();
         const nlohmann::json& integrity = summary["integrity"];
         EXPECT_EQ(integrity["epochs"], 60);
         EXPECT_EQ(integrity["loss_of_integrity"], 1.0) << integrity;
         EXPECT_EQ(integrity["normal_operation"], 0.0) << integrity;
         EXPECT_EQ(integrity["false_alarm"], 0.0) << integrity;
         // 1 m inside the alarm limits of 2 m: neither missed nor detected.
         EXPECT_EQ(integrity["missed_detection"], 0.0) << integrity;
         EXPECT_EQ(integrity["fault_detection"], 0.0) << integrity;
         EXPECT_EQ(summary["epochs"]["no_protection_level"], 0);
         // NEES of each epoch's differences by hand: C = σ²·[1 ρ 0; ρ 1 0; 0 0 1] on the North, East, Down axes
         // gives (dN² − 2ρ·dN·dE + dE²) / (σ²(1 − ρ²)) + dD²/σ². The positions' axes are the origin's, turned
         // from each epoch's by up to 6e-5 rad, which moves the NEES by a relative 2e-4 at most.
         const double sigma2 = 1e-8, rho = 1.0 - 1e-9;
         double sum = 0.0;
         const auto rows = test_support::number_rows(read_text((r.dir / "out/run_DIFF.txt").string()));
         for (const auto& row : rows)
             sum +=
                 (row[1] * row[1] - 2.0 * rho * row[1] * row[2] + row[2] * row[2]) / (sigma2 * (1.0 - rho * rho)) +
                 row[3] * row[3] / sigma2;
         ASSERT_EQ(rows.size(), 60u);
         const nlohmann::json& consistency = summary["consistency"];
         EXPECT_EQ(consistency["epochs"], 60);
         EXPECT_EQ(consistency["not_positive_definite"], 0);
         EXPECT_NEAR(consistency["nees_mean"].get<double>(), sum / 60.0, 1e-3 * sum / 60.0);
         EXPECT_GT(consistency["nees_mean"].get<double>(), 1e15);
         EXPECT_EQ(consistency["nees_within_95"], 0.0);
     }},

    // Regression: an input identical to the reference gave "stated σ too pessimistic by a factor of about inf"
    // and no word that nothing was assessed.
    {"input_equal_to_the_reference_is_told_and_gets_no_covariance_verdict",
     [](scenario& s) {
         s.north_shift = 0.0;
         s.reference_first = 100.0;
         s.reference_last = 159.0;
     },
     0,
     "WARN",
     {"The input equals the reference at every compared epoch (60 epochs)"},
     [](const run_result& r) {
         const nlohmann::json consistency = r.summary()["consistency"];
         EXPECT_EQ(consistency["verdict"], "no error to judge the stated σ by (NEES mean 0)") << consistency;
         EXPECT_FALSE(consistency.contains("sigma_factor")) << consistency;
         EXPECT_NE(read_text((r.dir / "out/run_SUMMARY.txt").string()).find("Verdict: no error to judge"),
                   std::string::npos);
     }},

    // 6. Quantities the input does not carry are not compared.
    {"input_without_velocity_is_not_compared_in_velocity",
     [](scenario& s) { s.input_velocity = false; },
     0,
     "WARN",
     {"Comparison with the reference velocity set ON, but the input trajectory has no velocity columns in its "
      "metadata file (input.meta): the velocity is not compared."},
     [](const run_result& r) {
         const std::string comparison = read_text((r.dir / "out/run_COMPARER_REPORT.txt").string());
         EXPECT_EQ(comparison.find("DIST_VEL"), std::string::npos) << comparison;
     }},

    // 7. Malformed records, with the physical line of the file.
    {"short_line_names_its_line_and_width",
     [](scenario& s) {
         s.edit_input = [](std::string& text) {
             text.insert(text.find("\n103.000 ") + 1, "\n");  // a blank line: counted, skipped
             const std::size_t end = text.find('\n', text.find("\n104.000 ") + 1);
             const std::size_t last_field = text.rfind(' ', end);
             text.erase(last_field, end - last_field);  // 104 s loses its last field
         };
     },
     2,
     "FATAL",
     {"line 7 has 9 fields; the metadata declares 10 (NO_TOTAL_COLS) in input.txt"},
     nullptr},

    // 8. A nominal rate far from the data's.
    {"nominal_rate_far_from_the_data_rate_is_told",
     [](scenario& s) { s.nominal_freq = "10"; },
     0,
     "WARN",
     {"The median interval between input epochs, 1 s, differs from 1/nominal_freq = 0.1 s (nominal_freq 10 Hz) "
      "by more than a factor of 2"},
     nullptr},
};

class trustworthy_results : public testing::TestWithParam<trust_case> {};

TEST_P(trustworthy_results, ends_with_its_exit_code_and_item) {
    const trust_case& c = GetParam();
    temp_dir dir;
    scenario s;
    c.change(s);
    const run_result r = run_scenario(s, dir);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.console << r.report;
    const std::string report_status = c.exit_code == 2 ? "FATAL" : c.status;
    EXPECT_EQ(element(r.report, "status"), report_status) << r.report;

    if (std::string(c.status) == "SUCCESS") {
        for (const std::string& t : c.texts) EXPECT_NE(r.log.find(t), std::string::npos) << t << "\n" << r.log;
    } else {
        EXPECT_TRUE(has_item(r.report, c.status, c.texts)) << "no " << c.status << " item with every text:\n"
                                                           << r.report;
    }
    if (c.check && r.exit_code == 0) c.check(r);
}

INSTANTIATE_TEST_SUITE_P(table, trustworthy_results, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<trust_case>& info) { return info.param.name; });

}  // namespace

// A motion-capture reference at 300 Hz with dropouts of 0.1 to 1.9 s, and a camera at 30 Hz 1 cm North of the
// circle. Regression: the fixed 2 s limit interpolated the circle's chords across every dropout, inventing
// errors of up to 0.3 m. Now an interval longer than 4 × the reference's median interval is a hole when the
// circle's acceleration v²/r = 0.72 m/s² could make the chord across it wrong by more than the default
// interpolation_tolerance (1 mm): a·h²/8 is 0.9 mm over the 0.1 s dropout, which is interpolated, and 8 mm
// and more over the others, which are holes. The epochs inside a hole are not compared, those at a dropout's
// edge (4e-7 s from a reference epoch) are compared with that epoch, and those inside the 0.1 s dropout and
// the 0.01 s interval (three reference intervals) are counted as interpolated over a long interval.
TEST(trustworthy_results, high_rate_reference_with_dropouts_invents_no_error) {
    temp_dir dir;
    scenario s;
    s.reference_step = 1.0 / 300.0;
    s.reference_first = 99.9;
    s.reference_last = 159.5;
    s.reference_time_decimals = 7;
    s.reference_time_offset = 4e-7;
    s.holes = {{110.0, 110.1}, {115.0, 115.5}, {120.0, 121.9}, {130.0, 131.0}, {140.0, 140.3}, {124.995, 125.001}};
    for (int k = 3000; k <= 4770; ++k) s.input_times.push_back(k / 30.0);
    s.input_time_decimals = 6;
    s.north_shift = 0.01;
    s.nominal_freq = "30";
    const run_result r = run_scenario(s, dir);
    ASSERT_EQ(r.exit_code, 0) << r.console << r.report;

    // Independent counts: an input epoch strictly inside a dropout longer than 4/300 s (more than 1e-6 s from
    // its edges) is not compared when the chord across the dropout strays more than 1 mm from the circle
    // (v²/r·h²/8); those in the other dropouts are compared over a long interval.
    const double tolerance = 0.001, acceleration = speed * speed / radius;
    std::uint64_t in_holes = 0, long_interval = 0;
    for (const double t : s.input_times) {
        for (const auto& [first, last] : s.holes) {
            const double h = last - first;
            const bool hole = h > 4.0 / 300.0 && acceleration * h * h / 8.0 > tolerance;
            // An epoch at the dropout's end (4e-7 s before its reference epoch) is still inside its interval.
            if (hole ? t > first + 1e-6 && t < last - 1e-6 : t > first + 1e-6 && t < last + 1e-6)
                ++(hole ? in_holes : long_interval);
        }
    }
    ASSERT_EQ(long_interval, 4u);
    const nlohmann::json epochs = r.summary()["epochs"];
    EXPECT_EQ(epochs["not_compared"]["in_reference_gap"], in_holes) << epochs;
    EXPECT_EQ(epochs["interpolated_over_long_interval"], long_interval) << epochs;
    EXPECT_EQ(epochs["compared"], s.input_times.size() - in_holes) << epochs;
    // The median of the times as written (7 decimals): 0.0033333 s.
    EXPECT_NE(r.log.find(fmt::format("{} inside reference holes longer than 0.0133332 s (max_reference_gap not "
                                     "given: 4 × the reference's median interval of 0.0033333 s, at most 2 s; up "
                                     "to 2 s only where the reference's motion could make the interpolation wrong "
                                     "by more than interpolation_tolerance (0.001 m)); {} compared by interpolating "
                                     "over reference intervals longer than 2 × its median interval (0.0066666 s)",
                                     in_holes, long_interval)),
              std::string::npos)
        << r.log;

    // No invented error beyond the tolerance: every compared epoch is 1 cm off, give or take the chord's
    // 0.9 mm inside the 0.1 s dropout (the 300 Hz chords elsewhere are micrometres from the arc), and the
    // epochs at the dropouts' edges are among them.
    const auto rows = test_support::number_rows(read_text((r.dir / "out/run_DIFF.txt").string()));
    EXPECT_EQ(rows.size(), s.input_times.size() - in_holes);
    double largest = 0.0;
    for (const auto& row : rows) largest = std::max(largest, row[10]);
    EXPECT_LT(largest, 0.0101 + tolerance);
    for (const double edge : {110.0, 115.0, 115.5, 120.0, 121.9, 130.0, 131.0, 140.0, 140.3})
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [edge](const auto& row) {
            return std::fabs(row[0] - edge) < 1e-5;
        })) << edge;
}

// Short dropouts of a 300 Hz capture (15 to 50 ms, as a motion-capture system's) while the body moves slowly
// (3 m/s on the circle, 0.045 m/s²): the motion cannot make the chords across them wrong by a millimetre
// (a·h²/8 ≤ 0.02 mm), so every camera epoch is compared, with the errors a reference without dropouts gives.
TEST(trustworthy_results, short_dropouts_of_a_smooth_motion_are_interpolated_across) {
    const auto run_with = [](std::vector<std::pair<double, double>> holes, temp_dir& dir) {
        scenario s;
        s.reference_step = 1.0 / 300.0;
        s.reference_first = 99.9;
        s.reference_last = 159.5;
        s.reference_time_decimals = 7;
        s.holes = std::move(holes);
        for (int k = 3000; k <= 4770; ++k) s.input_times.push_back(k / 30.0 + 0.0123);
        s.input_time_decimals = 6;
        s.north_shift = 0.01;
        s.speed_m_s = 3.0;
        s.nominal_freq = "30";
        return std::make_pair(run_scenario(s, dir), s.input_times.size());
    };
    std::vector<std::pair<double, double>> holes;
    for (int i = 0; i < 40; ++i) {
        const double first = 101.0 + 1.3 * i, length = 0.015 + 0.035 * (i % 8) / 7.0;
        holes.emplace_back(first, first + length);
    }
    temp_dir with_dropouts, dense;
    const auto [r, inputs] = run_with(holes, with_dropouts);
    const auto [d, inputs_dense] = run_with({}, dense);
    ASSERT_EQ(r.exit_code, 0) << r.console << r.report;
    ASSERT_EQ(d.exit_code, 0) << d.console << d.report;
    const nlohmann::json epochs = r.summary()["epochs"];
    EXPECT_EQ(epochs["compared"], inputs) << epochs;
    EXPECT_EQ(epochs["not_compared"]["in_reference_gap"], 0) << epochs;
    EXPECT_GT(epochs["interpolated_over_long_interval"].get<int>(), 10) << epochs;

    const auto rows = test_support::number_rows(read_text((r.dir / "out/run_DIFF.txt").string()));
    const auto dense_rows = test_support::number_rows(read_text((d.dir / "out/run_DIFF.txt").string()));
    ASSERT_EQ(rows.size(), inputs);
    ASSERT_EQ(dense_rows.size(), inputs_dense);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i][0], dense_rows[i][0]) << i;
        for (std::size_t c = 1; c < rows[i].size(); ++c)
            ASSERT_NEAR(rows[i][c], dense_rows[i][c], 1e-4) << "epoch " << rows[i][0] << " column " << c;
    }
}

// One data-gap rule for the report's NUMBER OF GAPS, the summary and the page's broken lines, in its three
// cases: the nominal interval from nominal_freq or, without it, from the median interval; the threshold from
// data_gap_threshold or, without it, 0 with nominal_freq and half the median interval without. Regression:
// without nominal_freq nothing was a gap, and the page broke its lines by a rule of its own.
TEST(trustworthy_results, data_gaps_follow_one_rule_in_the_report_the_summary_and_the_page) {
    // 1 Hz with twelve holes of 2 to 6 s, and 29 Hz without a hole but with ±10 % jitter.
    std::vector<double> holes_1_hz;
    const double hole_lengths[12] = {2, 3, 4, 5, 6, 2, 3, 4, 5, 6, 2, 3};
    double t = 100.0;
    for (int i = 0; i < 12; ++i) {
        for (int k = 0; k < 3; ++k, t += 1.0) holes_1_hz.push_back(t);
        holes_1_hz.push_back(t);
        t += hole_lengths[i];
    }
    holes_1_hz.push_back(t);
    holes_1_hz.push_back(t + 1.0);
    std::vector<double> jitter_29_hz;
    std::uint64_t above_nominal = 0;
    for (int k = 0; k < 29 * 55; ++k) {
        const double jitter = 0.1 * std::sin(12.9898 * k);  // deterministic, within ±10 %
        // As written in the file, so that the count below sees the intervals pathscore sees.
        jitter_29_hz.push_back(std::stod(fmt::format("{:.6f}", 100.0 + (k + jitter) / 29.0)));
        if (k > 0 && jitter_29_hz[k] - jitter_29_hz[k - 1] > 1.0 / 29.0) ++above_nominal;
    }
    const struct gap_case {
        const char* name;
        const std::vector<double>* times;
        const char* nominal_freq;
        const char* threshold;
        std::uint64_t gaps;
        double nominal_s;
        double threshold_s;
    } cases[] = {
        {"both given", &holes_1_hz, "1", "0.5", 12, 1.0, 0.5},
        {"nominal_freq alone: threshold 0", &holes_1_hz, "1", "", 12, 1.0, 0.0},
        {"neither: the median and half of it", &holes_1_hz, "", "", 12, 1.0, 0.5},
        {"threshold alone, over the median", &holes_1_hz, "", "2.5", 6, 1.0, 2.5},
        {"neither, jitter is no gap", &jitter_29_hz, "", "", 0, -1.0, -1.0},
        {"nominal_freq alone counts the jitter above it", &jitter_29_hz, "29", "", above_nominal, 1.0 / 29.0, 0.0},
    };
    for (const gap_case& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        scenario s;
        s.input_times = *c.times;
        s.input_time_decimals = 6;
        s.nominal_freq = c.nominal_freq;
        s.data_gap_threshold = c.threshold;
        s.html_report = true;
        s.reference_last = 190.5;
        const run_result r = run_scenario(s, dir);
        ASSERT_EQ(r.exit_code, 0) << r.console << r.report;

        const std::string report = read_text((r.dir / "out/run_REPORT.txt").string());
        EXPECT_NE(report.find(fmt::format("NUMBER OF GAPS:              {}\n", c.gaps)), std::string::npos)
            << report;
        const nlohmann::json gaps = r.summary()["data_gaps"];
        EXPECT_EQ(gaps["count"], c.gaps) << gaps;
        if (c.nominal_s > 0.0) {
            EXPECT_NEAR(gaps["nominal_interval_s"].get<double>(), c.nominal_s, 1e-9) << gaps;
            EXPECT_NEAR(gaps["threshold_s"].get<double>(), c.threshold_s, 1e-9) << gaps;
        }
        // The page's lines break at each gap (every epoch is compared).
        const std::string errors = read_text((r.dir / "out/run_REPORT_errors.dat").string());
        EXPECT_EQ(static_cast<std::uint64_t>(std::count(errors.begin(), errors.end(), '\n') -
                                             static_cast<long>(test_support::number_rows(errors).size()) - 1),
                  c.gaps);
        EXPECT_NE(read_text((r.dir / "out/run_REPORT.html").string())
                      .find(fmt::format("<th>Data gaps</th><td class=\"value\">{}: ", c.gaps)),
                  std::string::npos);
    }
}
