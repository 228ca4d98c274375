// A synthetic pair whose truth is known: the reference is the truth, the input is the truth moved by fixed
// offsets along North, East and Down of the local origin. The records must give back exactly those offsets.
#include <cmath>
#include <sstream>
#include <vector>

#include <GeographicLib/LocalCartesian.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "temp_dir.h"

using test_support::read_text;
using test_support::run_command;
using test_support::temp_dir;
using test_support::write_text;

namespace {

// Builds a synthetic reference and input trajectory of 41 LUMOto records, where the input is the
// reference shifted by fixed North, East and Down offsets. It writes both files and an options
// file into a temporary folder, runs the Pathscore executable there, and reads back the difference
// and H-normalized difference tables. The local origin is built twice: once as GeographicLib local
// axes to produce the records, and once as geocentric X, Y, Z in the options. The output NED axes
// therefore share the origin the records were built on. The record files and options must be
// written before the run, since the executable reads them from its working folder.
constexpr double origin_lat = 45.0, origin_lon = 7.0, origin_h = 300.0;
// A positive Down offset lowers the input: the input's height is up - dD. The 3D length is
// sqrt(1.5625 + 0.5625 + 6.25) = sqrt(8.375), about 2.894 m.
constexpr double dN = 1.25, dE = -0.75, dD = 2.5;
// Alarm_Limit_Matrix "2 1 4 1 5 1": H = diag(2, 4, 5).
constexpr double H1 = 2.0, H2 = 4.0, H3 = 5.0;

// One 19-column record at local East, North, Up offsets from the origin.
std::string lumoto_record(const GeographicLib::LocalCartesian& local, double t, double east, double north, double up) {
    double lat = 0, lon = 0, h = 0;
    // Converts the local East, North, Up offsets into latitude, longitude and height about the
    // origin of `local`.
    local.Reverse(east, north, up, lat, lon, h);
    // Only time and position change between records, and the columns after the height are
    // identical in every record. Any difference between the two files therefore comes from the
    // position alone.
    return fmt::format("{:.3f} {:.12f} {:.12f} {:.6f} 3.0 4.0 0.0 37.0 0.0 0.0 "
                       "0.5 0.5 0.8 0.05 0.05 0.08 0.1 0.1 0.2\n",
                       t, lat, lon, h);
}

// X, Y, Z are the origin's geocentric coordinates and fill local_xyz_origin for the NED_NED_HPR
// output.
std::string options_xml(double X, double Y, double Z) {
    return fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>
<op_file_pathscore>
  <lineage><id>known-offsets</id></lineage>
  <pathscore_monitor>
    <log><set_log_level>NONE</set_log_level><device type="console">-</device></log>
    <err><set_err_level>WARN</set_err_level><device type="text_file">Pathscore.err</device></err>
  </pathscore_monitor>
  <PS_general_repository_folders><item>.</item></PS_general_repository_folders>
  <pathscore_IO>
    <input>
      <trajectory><device type="LUMOto_text_file" CS="LPH_ENU_HPR">input.txt</device></trajectory>
    </input>
    <output>
      <device type="PS_text_file" CS="NED_NED_HPR">out</device>
      <local_xyz_origin><X>{:.6f}</X><Y>{:.6f}</Y><Z>{:.6f}</Z></local_xyz_origin>
    </output>
  </pathscore_IO>
  <pathscore_control>
    <time_interval><epoch_first s="r">-</epoch_first><epoch_last s="r">-</epoch_last></time_interval>
    <type_I_error_probability>0.001</type_I_error_probability>
    <type_II_error_probability>0.1</type_II_error_probability>
    <integrity_risk>1e-7</integrity_risk>
    <Alarm_Limit_Matrix>2 1 4 1 5 1</Alarm_Limit_Matrix>
    <tPVA_analysis_control>
      <time><stat_ON>NO</stat_ON><nominal_freq>1</nominal_freq><data_gap_threshold>2</data_gap_threshold></time>
      <position><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON><length_ON>NO</length_ON></position>
      <velocity><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON><speed_ON>NO</speed_ON></velocity>
      <attitude><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></attitude>
    </tPVA_analysis_control>
    <tPVAX-fbs_extended_analysis_control><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></tPVAX-fbs_extended_analysis_control>
    <tPVA_quality_assessment_control>
      <tPVA_self-assessment><Cxx_analysis_ON>NO</Cxx_analysis_ON><availability_test_ON>NO</availability_test_ON></tPVA_self-assessment>
      <tPVA_external-assessment>
        <reference_solution><device type="LUMOto_text_file" CS="LPH_ENU_HPR">reference.txt</device></reference_solution>
        <position>
          <stat_ON>YES</stat_ON>
          <plotting_ON>NO</plotting_ON>
          <normalized_differences_H_ON>YES</normalized_differences_H_ON>
          <normalized_differences_G_ON>NO</normalized_differences_G_ON>
          <stanford_plotting_ON>NO</stanford_plotting_ON>
        </position>
        <velocity><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></velocity>
        <attitude><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></attitude>
      </tPVA_external-assessment>
    </tPVA_quality_assessment_control>
    <residuals_analysis_control><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></residuals_analysis_control>
    <redundancies_analysis_control><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></redundancies_analysis_control>
  </pathscore_control>
</op_file_pathscore>
)",
                       X, Y, Z);
}

}  // namespace

TEST(known_offsets, differences_and_H_normalized_values_give_back_the_offsets) {
    temp_dir dir;
    const GeographicLib::LocalCartesian local(origin_lat, origin_lon, origin_h);
    double X = 0, Y = 0, Z = 0;
    // Uses the same origin values as `local`, so both descriptions of the origin agree.
    GeographicLib::Geocentric::WGS84().Forward(origin_lat, origin_lon, origin_h, X, Y, Z);

    std::string reference;
    std::string input;
    // k from 0 to 40 gives 41 epochs, the count the tables must have.
    for (int k = 0; k <= 40; ++k) {
        // A drive at about 5 m/s heading north-east, within 150 m of the origin.
        const double t = 1000.0 + k, east = -80.0 + 3.0 * k, north = -60.0 + 4.0 * k, up = 0.1 * k;
        reference += lumoto_record(local, t, east, north, up);
        // Adds the offsets in ENU order. Down is subtracted from Up, so a down-positive difference
        // comes back as +dD.
        input += lumoto_record(local, t, east + dE, north + dN, up - dD);
    }
    write_text(dir.file("reference.txt"), reference);
    write_text(dir.file("input.txt"), input);
    write_text(dir.file("options.xml"), options_xml(X, Y, Z));

    // Runs in `dir` so the relative file names in the options resolve there. On failure, the
    // console output and Pathscore.err are printed.
    const auto result = run_command(std::string(PATHSCORE_EXE) + " options.xml", dir.path());
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err << read_text(dir.file("Pathscore.err"));

    // Columns 1 to 3 are expected to hold input minus reference on North, East and Down, and
    // column 10 their 3D length.
    const auto differences = test_support::number_rows(read_text(dir.file("out_DIFF.txt")));
    ASSERT_EQ(differences.size(), 41u);  // every input epoch, the last at the reference's last
    for (const auto& row : differences) {
        ASSERT_GE(row.size(), 4u);
        // Coordinates are written with 12 decimals of a degree (~0.1 µm): the offsets come back to 1e-6 m.
        EXPECT_NEAR(row[1], dN, 1e-6) << row[0];
        EXPECT_NEAR(row[2], dE, 1e-6) << row[0];
        EXPECT_NEAR(row[3], dD, 1e-6) << row[0];
        EXPECT_NEAR(row[10], std::sqrt(dN * dN + dE * dE + dD * dD), 1e-6) << row[0];
    }

    const auto normalized = test_support::number_rows(read_text(dir.file("out_DIFF_NORM_H.txt")));
    ASSERT_EQ(normalized.size(), 41u);
    // Each offset is divided by its H diagonal entry: 1.25/2 = 0.625, -0.75/4 = -0.1875 and 2.5/5
    // = 0.5. Their length is sqrt(0.67578125), about 0.822.
    const double n1 = dN / H1, n2 = dE / H2, n3 = dD / H3;
    for (const auto& row : normalized) {
        // Each row has exactly 5 columns: the time, three normalized components and their length.
        ASSERT_EQ(row.size(), 5u);
        EXPECT_NEAR(row[1], n1, 1e-6);
        EXPECT_NEAR(row[2], n2, 1e-6);
        EXPECT_NEAR(row[3], n3, 1e-6);
        EXPECT_NEAR(row[4], std::sqrt(n1 * n1 + n2 * n2 + n3 * n3), 1e-6);
    }
}
