// A drive whose errors are known epoch by epoch: the reference is the truth, the input is the truth moved by
// drawn North, East, Down offsets, velocity and heading errors, with stated standard deviations. The test
// works out every figure of the summary itself, by sorting the errors it applied, and compares the
// JSON that the real pathscore writes; then checks the requirements gate and its exit code.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>
#include <fmt/format.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "analysis/quantile_sketch.h"
#include "output/accuracy_summary.h"
#include "temp_dir.h"

using test_support::read_text;
using test_support::run_command;
using test_support::temp_dir;
using test_support::write_text;
using nlohmann::json;

namespace {

constexpr double origin_lat = 45.0, origin_lon = 7.0, origin_h = 300.0;
constexpr double sigma_N = 0.5, sigma_E = 0.4, sigma_D = 0.8;  // stated position σ (m)
constexpr int reference_epochs = 2001;                         // 200 s at 10 Hz from t = 1000 s
constexpr int input_before_reference = 3;                      // input epochs before the reference starts

// One 19-column record: time, lat, lon, h, vE, vN, vU, heading, pitch, roll, σ of each.
std::string lumoto_record(double t, double lat, double lon, double h, double vE, double vN, double vU,
                          double heading, double sd_lat_deg, double sd_lon_deg, double sd_h) {
    return fmt::format("{:.3f} {:.12f} {:.12f} {:.6f} {:.6f} {:.6f} {:.6f} {:.9f} 0.0 0.0 "
                       "{:.12e} {:.12e} {:.6f} 0.05 0.05 0.08 0.1 0.1 0.2\n",
                       t, lat, lon, h, vE, vN, vU, heading, sd_lat_deg, sd_lon_deg, sd_h);
}

struct epoch_errors {
    double dN, dE, dD;     // position (m)
    double dvN, dvE, dvD;  // velocity (m/s)
    double dh;             // heading (deg)
};

// Whether x lies within a thousandth of a bound: such an epoch could fall on either side of it after the
// rounding of the files, so the drawing steers clear of it.
bool near(double x, double bound) { return std::fabs(x - bound) <= 1e-3 * bound; }

constexpr double chi2_3_95 = 7.814727903251178, chi2_2_95 = 5.991464547107979;

double nees(const epoch_errors& e) {
    return e.dN * e.dN / (sigma_N * sigma_N) + e.dE * e.dE / (sigma_E * sigma_E) + e.dD * e.dD / (sigma_D * sigma_D);
}
double horizontal_nees(const epoch_errors& e) {
    return e.dN * e.dN / (sigma_N * sigma_N) + e.dE * e.dE / (sigma_E * sigma_E);
}

bool clear_of_bounds(const epoch_errors& e) {
    const double ratios[] = {std::fabs(e.dN) / sigma_N, std::fabs(e.dE) / sigma_E, std::fabs(e.dD) / sigma_D};
    for (double r : ratios)
        for (double k : {1.0, 2.0, 3.0})
            if (near(r, k)) return false;
    return !near(nees(e), chi2_3_95) && !near(horizontal_nees(e), chi2_2_95);
}

// Errors of a filter whose stated σ are too small by a factor of 1.5, with an outlier every 37th epoch.
std::vector<epoch_errors> draw_errors(int n) {
    std::mt19937_64 random(2024);
    std::normal_distribution<double> unit(0.0, 1.0);
    std::vector<epoch_errors> errors;
    while (static_cast<int>(errors.size()) < n) {
        const double scale = errors.size() % 37 == 5 ? 8.0 : 1.5;
        epoch_errors e{scale * sigma_N * unit(random), scale * sigma_E * unit(random), scale * sigma_D * unit(random),
                       0.05 * unit(random),            0.05 * unit(random),            0.02 * unit(random),
                       0.3 * unit(random)};
        if (clear_of_bounds(e)) errors.push_back(e);
    }
    return errors;
}

// The exact p-th percentile (p in thousandths of a percent): the k-th smallest, k = ⌈p·n/100⌉ ≥ 1.
double exact_percentile(std::vector<double> values, std::int64_t p_milli) {
    std::sort(values.begin(), values.end());
    const std::int64_t n = static_cast<std::int64_t>(values.size());
    const std::int64_t k = std::max<std::int64_t>(1, (p_milli * n + 99999) / 100000);
    return values[static_cast<std::size_t>(k - 1)];
}

struct drive {
    std::vector<epoch_errors> errors;  // of the compared epochs, in time order
    double X = 0, Y = 0, Z = 0;        // local origin (ECEF, m)
};

// Writes reference.txt and input.txt into dir and gives the errors of the epochs that get compared; the
// input is moved besides by a constant North, East, Down offset (m) when one is given.
drive write_drive(const temp_dir& dir, const double (&offset)[3] = {0.0, 0.0, 0.0}) {
    drive d;
    GeographicLib::Geocentric::WGS84().Forward(origin_lat, origin_lon, origin_h, d.X, d.Y, d.Z);
    const GeographicLib::LocalCartesian local(origin_lat, origin_lon, origin_h);

    // Input epochs: 3 before the reference, then one at each reference time, all compared (the last with
    // the reference's last).
    const int compared = reference_epochs;
    std::vector<epoch_errors> drawn = draw_errors(compared + input_before_reference);
    for (epoch_errors& e : drawn) {
        e.dN += offset[0];
        e.dE += offset[1];
        e.dD += offset[2];
    }
    std::string reference, input;
    for (int k = -input_before_reference; k < reference_epochs; ++k) {
        const double t = 1000.0 + 0.1 * k;
        // A slow circle of 40 m radius about a point north of the origin.
        const double w = 2.0 * M_PI / 200.0;
        const double east = 40.0 * std::sin(w * (t - 1000.0)), north = 40.0 * (1.0 - std::cos(w * (t - 1000.0)));
        const double up = 0.01 * (t - 1000.0);
        const double vE = 40.0 * w * std::cos(w * (t - 1000.0)), vN = 40.0 * w * std::sin(w * (t - 1000.0)), vU = 0.01;
        const double heading = 37.0;

        double lat = 0, lon = 0, h = 0;
        local.Reverse(east, north, up, lat, lon, h);
        // The stated σ as latitude and longitude steps at this epoch, by the same library.
        const GeographicLib::LocalCartesian here(lat, lon, h);
        double lat_n = 0, lon_e = 0, unused = 0;
        here.Reverse(0.0, sigma_N, 0.0, lat_n, unused, unused);
        here.Reverse(sigma_E, 0.0, 0.0, unused, lon_e, unused);
        const double sd_lat = lat_n - lat, sd_lon = lon_e - lon;

        if (k >= 0) reference += lumoto_record(t, lat, lon, h, vE, vN, vU, heading, sd_lat, sd_lon, sigma_D);

        const epoch_errors& e = drawn[static_cast<std::size_t>(k + input_before_reference)];
        double lat_in = 0, lon_in = 0, h_in = 0;
        local.Reverse(east + e.dE, north + e.dN, up - e.dD, lat_in, lon_in, h_in);
        input += lumoto_record(t, lat_in, lon_in, h_in, vE + e.dvE, vN + e.dvN, vU - e.dvD, heading + e.dh, sd_lat,
                               sd_lon, sigma_D);
        if (k >= 0 && k < compared) d.errors.push_back(e);
    }
    write_text(dir.file("reference.txt"), reference);
    write_text(dir.file("input.txt"), input);
    return d;
}

std::string options_xml(const drive& d, const std::string& requirements) {
    return fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>
<op_file_pathscore>
  <lineage><id>accuracy-summary</id></lineage>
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
    {}
    <tPVA_analysis_control>
      <time><stat_ON>NO</stat_ON></time>
      <position><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON><length_ON>NO</length_ON></position>
      <velocity><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON><speed_ON>NO</speed_ON></velocity>
      <attitude><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></attitude>
    </tPVA_analysis_control>
    <tPVAX-fbs_extended_analysis_control><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></tPVAX-fbs_extended_analysis_control>
    <tPVA_quality_assessment_control>
      <tPVA_self-assessment><Cxx_analysis_ON>YES</Cxx_analysis_ON><availability_test_ON>NO</availability_test_ON></tPVA_self-assessment>
      <tPVA_external-assessment>
        <reference_solution><device type="LUMOto_text_file" CS="LPH_ENU_HPR">reference.txt</device></reference_solution>
        <position><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON></position>
        <velocity><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON></velocity>
        <attitude><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON></attitude>
      </tPVA_external-assessment>
    </tPVA_quality_assessment_control>
    <residuals_analysis_control><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></residuals_analysis_control>
  </pathscore_control>
</op_file_pathscore>
)",
                       d.X, d.Y, d.Z, requirements);
}

const std::int64_t percentile_milli[] = {50000, 68000, 95000, 99000, 99900};
const char* const percentile_keys[] = {"p50", "p68", "p95", "p99", "p99_9"};

// Compares one distribution of the JSON with the values it must summarise. Positions are written with 12
// decimals of a degree (below 1e-6 m), so each figure is within that of its exact value, and the
// percentiles within the sketch's 0.1 % besides.
void expect_distribution(const json& figures, const std::vector<double>& values, double absolute,
                         const std::string& name) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(figures.is_object()) << figures.dump();
    double sum = 0.0, sum_of_squares = 0.0;
    for (double v : values) sum += v, sum_of_squares += v * v;
    const double n = static_cast<double>(values.size());
    EXPECT_EQ(figures["count"].get<std::size_t>(), values.size());
    EXPECT_NEAR(figures["mean"].get<double>(), sum / n, absolute);
    EXPECT_NEAR(figures["rms"].get<double>(), std::sqrt(sum_of_squares / n), absolute);
    EXPECT_NEAR(figures["max"].get<double>(), *std::max_element(values.begin(), values.end()), absolute);
    for (int i = 0; i < 5; ++i) {
        const double exact = exact_percentile(values, percentile_milli[i]);
        EXPECT_NEAR(figures[percentile_keys[i]].get<double>(), exact, 1e-3 * exact + absolute) << percentile_keys[i];
    }
}

struct run_result {
    int exit_code;
    std::string out;
    json summary;
    std::string error_report;
};

run_result run_pathscore(const temp_dir& dir, const drive& d, const std::string& requirements) {
    write_text(dir.file("options.xml"), options_xml(d, requirements));
    const auto result = run_command(std::string(PATHSCORE_EXE) + " options.xml", dir.path());
    run_result r{result.exit_code, result.out, json(), read_text(dir.file("Pathscore.err"))};
    const std::string text = read_text(dir.file("out_SUMMARY.json"));
    if (!text.empty()) r.summary = json::parse(text);
    return r;
}

std::vector<double> column(const std::vector<epoch_errors>& errors, double (*f)(const epoch_errors&)) {
    std::vector<double> values;
    for (const epoch_errors& e : errors) values.push_back(f(e));
    return values;
}

}  // namespace

TEST(accuracy_summary, figures_of_a_drive_with_known_errors) {
    temp_dir dir;
    const drive d = write_drive(dir);
    const run_result r = run_pathscore(dir, d, "");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.error_report;
    const json& s = r.summary;
    const std::size_t n = d.errors.size();

    EXPECT_EQ(s["format"], 1);
    EXPECT_EQ(s["input"]["file"], "input.txt");
    EXPECT_EQ(s["reference"]["frame"], "LPH_ENU_HPR");
    const json& epochs = s["epochs"];
    EXPECT_EQ(epochs["analysed"].get<std::size_t>(), n + input_before_reference);
    EXPECT_EQ(epochs["compared"].get<std::size_t>(), n);
    EXPECT_EQ(epochs["not_compared"]["before_reference"].get<int>(), input_before_reference);
    EXPECT_NEAR(s["compared_span"]["first"].get<double>(), 1000.0, 1e-9);
    EXPECT_NEAR(s["compared_span"]["seconds"].get<double>(), 0.1 * (n - 1), 1e-6);

    const auto& e = d.errors;
    const json& position = s["position_error_m"];
    expect_distribution(position["horizontal"], column(e, [](const epoch_errors& x) { return std::hypot(x.dN, x.dE); }),
                        2e-6, "horizontal");
    expect_distribution(position["vertical"], column(e, [](const epoch_errors& x) { return std::fabs(x.dD); }), 2e-6,
                        "vertical");
    expect_distribution(position["3d"], column(e, [](const epoch_errors& x) { return std::hypot(x.dN, x.dE, x.dD); }),
                        2e-6, "3d");
    expect_distribution(position["north"], column(e, [](const epoch_errors& x) { return std::fabs(x.dN); }), 2e-6,
                        "north");
    expect_distribution(position["east"], column(e, [](const epoch_errors& x) { return std::fabs(x.dE); }), 2e-6,
                        "east");
    const json& horizontal = position["horizontal"];
    EXPECT_EQ(horizontal["cep"], horizontal["p50"]);
    EXPECT_EQ(horizontal["r95"], horizontal["p95"]);
    EXPECT_DOUBLE_EQ(horizontal["2drms"].get<double>(), 2.0 * horizontal["rms"].get<double>());

    const json& velocity = s["velocity_error_mps"];
    expect_distribution(velocity["horizontal"],
                        column(e, [](const epoch_errors& x) { return std::hypot(x.dvN, x.dvE); }), 2e-6, "velocity");
    expect_distribution(velocity["vertical"], column(e, [](const epoch_errors& x) { return std::fabs(x.dvD); }), 2e-6,
                        "vertical velocity");
    const json& attitude = s["attitude_error_deg"];
    expect_distribution(attitude["heading"], column(e, [](const epoch_errors& x) { return std::fabs(x.dh); }), 1e-6,
                        "heading");
    expect_distribution(attitude["total"], column(e, [](const epoch_errors& x) { return std::fabs(x.dh); }), 1e-6,
                        "total");

    // Consistency: NEES with the stated diagonal covariance, and the shares within the bounds, by counting.
    double nees_sum = 0.0;
    std::size_t within_95 = 0, horizontal_within_95 = 0;
    std::size_t within[3][3] = {};
    for (const epoch_errors& x : e) {
        nees_sum += nees(x);
        within_95 += nees(x) <= chi2_3_95;
        horizontal_within_95 += horizontal_nees(x) <= chi2_2_95;
        const double ratios[3] = {std::fabs(x.dN) / sigma_N, std::fabs(x.dE) / sigma_E, std::fabs(x.dD) / sigma_D};
        for (int axis = 0; axis < 3; ++axis)
            for (int k = 1; k <= 3; ++k) within[axis][k - 1] += ratios[axis] <= k;
    }
    const json& c = s["consistency"];
    EXPECT_EQ(c["epochs"].get<std::size_t>(), n);
    EXPECT_EQ(c["not_positive_definite"].get<int>(), 0);
    EXPECT_NEAR(c["nees_mean"].get<double>(), nees_sum / n, 1e-4 * nees_sum / n);
    EXPECT_DOUBLE_EQ(c["nees_within_95"].get<double>(), double(within_95) / n);
    EXPECT_DOUBLE_EQ(c["horizontal_nees_within_95"].get<double>(), double(horizontal_within_95) / n);
    const char* const axes[] = {"north", "east", "vertical"};
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 1; k <= 3; ++k)
            EXPECT_DOUBLE_EQ(c["within_sigma"][axes[axis]][std::to_string(k)].get<double>(), double(within[axis][k - 1]) / n)
                << axes[axis] << " " << k;
    // σ too small by about 1.5 (more with the outliers): the verdict says so.
    const double factor = std::sqrt(nees_sum / n / 3.0);
    EXPECT_GT(factor, 1.4);
    EXPECT_EQ(c["verdict"], fmt::format("stated σ too optimistic by a factor of about {:.1f}", factor));

    // Absent quantities are absent keys: no availability test, no requirements.
    EXPECT_FALSE(s.contains("integrity"));
    EXPECT_TRUE(s["requirements"].empty());
    EXPECT_EQ(s["requirements_met"], true);

    // The serialised sketches give back the same percentiles.
    const quantile_sketch sketch = quantile_sketch::from_json(s["sketches"]["position_error_m"]["horizontal"]);
    EXPECT_EQ(sketch.count(), n);
    EXPECT_EQ(sketch.percentile(95.0), horizontal["p95"].get<double>());

    // Four console lines, and the page for people.
    EXPECT_NE(r.out.find(fmt::format("Compared {} of {} analysed epochs", n, n + input_before_reference)),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(fmt::format("CEP {:.3f} m, R95 {:.3f} m, vertical 95 % {:.3f} m", horizontal["cep"].get<double>(),
                                     horizontal["r95"].get<double>(), position["vertical"]["p95"].get<double>())),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("No requirements set; summary: out_SUMMARY.txt and out_SUMMARY.json"), std::string::npos) << r.out;
    const std::string page = read_text(dir.file("out_SUMMARY.txt"));
    EXPECT_NE(page.find(fmt::format("CEP {} m, R95 {} m",
                                    accuracy_summary::figure_text(horizontal["cep"].get<double>(), 3),
                                    accuracy_summary::figure_text(horizontal["r95"].get<double>(), 3))),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("Verdict: stated σ too optimistic"), std::string::npos) << page;
}

TEST(accuracy_summary, figure_text_keeps_four_significant_digits) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.007, 3, "0.007000"},  // a SLAM result's millimetres
        {3.054, 3, "3.054"},          {24.45972, 3, "24.460"},  {0.187, 3, "0.1870"}, {1234.5678, 3, "1234.568"},
        {0.00012346, 3, "0.0001235"}, {-0.0305, 3, "-0.03050"}, {0.0, 3, "0.000"},    {87.5, 1, "87.50"},
        {100.0, 1, "100.0"},          {0.01, 4, "0.01000"},
    };
    for (const auto& c : cases) EXPECT_EQ(accuracy_summary::figure_text(c.value, c.decimals), c.text) << c.value;
}

// Regression: metres with three decimals gave a millimetre-level result one significant digit.
TEST(accuracy_summary, every_figure_of_the_page_has_four_significant_digits) {
    temp_dir dir;
    const drive d = write_drive(dir);
    const run_result r = run_pathscore(dir, d, "");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.error_report;
    // Every number with a decimal point but the labels (the percentiles' titles, the χ² probabilities, the
    // sketch's accuracy) and the verdict's rounded "about k", whose factor has a line of its own.
    std::string page;
    std::istringstream lines(read_text(dir.file("out_SUMMARY.txt")));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Errors", 0) != 0 && line.find("Percentiles within") == std::string::npos &&
            line.find("Verdict:") == std::string::npos)
            page += line + "\n";
    const std::regex decimal(R"((^|[^\w.(])(-?\d+\.\d+)(?![\w.]))");
    int figures = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), decimal); it != std::sregex_iterator(); ++it) {
        const std::string number = (*it)[2];
        if (std::stod(number) == 0.0) continue;
        std::string digits;
        for (const char c : number)
            if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
        digits.erase(0, digits.find_first_not_of('0'));
        EXPECT_GE(digits.size(), 4u) << number;
        ++figures;
    }
    EXPECT_GT(figures, 50) << page;
}

TEST(accuracy_summary, requirements_gate_the_exit_code) {
    temp_dir dir;
    const drive d = write_drive(dir);
    std::vector<double> horizontal;
    for (const epoch_errors& x : d.errors) horizontal.push_back(std::hypot(x.dN, x.dE));
    const double p95 = exact_percentile(horizontal, 95000);

    {
        SCOPED_TRACE("met: exit 0, status SUCCESS");
        const run_result r = run_pathscore(
            dir, d,
            fmt::format("<requirements><horizontal_95>{:.6f}</horizontal_95>"
                        "<min_compared_fraction>0.95</min_compared_fraction></requirements>",
                        p95 * 1.01));
        EXPECT_EQ(r.exit_code, 0) << r.out << r.error_report;
        EXPECT_NE(r.error_report.find("<status> SUCCESS </status>"), std::string::npos) << r.error_report;
        ASSERT_EQ(r.summary["requirements"].size(), 2u);
        EXPECT_EQ(r.summary["requirements"][0]["name"], "horizontal_95");
        EXPECT_EQ(r.summary["requirements"][0]["met"], true);
        EXPECT_EQ(r.summary["requirements"][1]["name"], "min_compared_fraction");
        EXPECT_DOUBLE_EQ(r.summary["requirements"][1]["value"].get<double>(),
                         double(d.errors.size()) / double(d.errors.size() + input_before_reference));
        EXPECT_NE(r.out.find("Requirements met (2 of 2)"), std::string::npos) << r.out;
    }
    {
        SCOPED_TRACE("not met: exit 3, status WARN, one item per requirement missed");
        const std::string limit = fmt::format("{:.6f}", p95 * 0.99);
        const run_result r = run_pathscore(
            dir, d,
            fmt::format("<requirements><horizontal_95>{}</horizontal_95><vertical_max>1000</vertical_max>"
                        "<nees_within_95_min>0.95</nees_within_95_min></requirements>",
                        limit));
        EXPECT_EQ(r.exit_code, 3) << r.out << r.error_report;
        EXPECT_NE(r.error_report.find("<status> WARN </status>"), std::string::npos) << r.error_report;
        // Rounded as the page's summary table: metres to the millimetre, shares as percentages.
        EXPECT_TRUE(std::regex_search(
            r.error_report, std::regex(fmt::format("Requirement not met: horizontal_95 limit {:.3f} m, value [0-9]+\\.[0-9]{{3,}} m\\b",
                                                   std::stod(limit)))))
            << r.error_report;
        EXPECT_NE(r.error_report.find("Requirement not met: nees_within_95_min limit 95.00 %, value"), std::string::npos)
            << r.error_report;
        EXPECT_EQ(r.error_report.find("vertical_max"), std::string::npos) << "a requirement met is no warning";
        const json& list = r.summary["requirements"];
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[0]["met"], false);
        EXPECT_EQ(list[1]["met"], true);
        EXPECT_EQ(list[2]["met"], false);
        EXPECT_EQ(r.summary["requirements_met"], false);
        EXPECT_NE(r.out.find("Requirements NOT met (2 of 3 missed)"), std::string::npos) << r.out;
    }
}

namespace {

// The signed figures of one component, worked out here: population mean and std, RMS, extremes, and the
// lag-1 autocorrelation of consecutive epochs, from which the effective sample count is taken.
struct signed_truth {
    double mean = 0, std = 0, rms = 0, min = 0, max = 0, r1 = 0, effective = 0;
};

signed_truth truth_of(const std::vector<double>& x) {
    signed_truth t;
    const double n = static_cast<double>(x.size());
    for (double v : x) t.mean += v / n;
    double ss = 0, lag = 0, squares = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        ss += (x[i] - t.mean) * (x[i] - t.mean);
        squares += x[i] * x[i];
        if (i + 1 < x.size()) lag += (x[i] - t.mean) * (x[i + 1] - t.mean);
    }
    t.std = std::sqrt(ss / n);
    t.rms = std::sqrt(squares / n);
    t.min = *std::min_element(x.begin(), x.end());
    t.max = *std::max_element(x.begin(), x.end());
    t.r1 = lag / ss;
    t.effective = n * (1.0 - std::max(0.0, t.r1)) / (1.0 + std::max(0.0, t.r1));
    return t;
}

void expect_signed(const json& figures, const std::vector<double>& values, double absolute, const std::string& name) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(figures.is_object()) << figures.dump();
    const signed_truth t = truth_of(values);
    EXPECT_EQ(figures["count"].get<std::size_t>(), values.size());
    EXPECT_NEAR(figures["mean"].get<double>(), t.mean, absolute);
    EXPECT_NEAR(figures["std"].get<double>(), t.std, absolute);
    EXPECT_NEAR(figures["rms"].get<double>(), t.rms, absolute);
    EXPECT_NEAR(figures["min"].get<double>(), t.min, absolute);
    EXPECT_NEAR(figures["max"].get<double>(), t.max, absolute);
    EXPECT_NEAR(figures["lag1_autocorrelation"].get<double>(), t.r1, 1e-4);
    EXPECT_NEAR(figures["effective_count"].get<double>(), t.effective, 1e-3 * t.effective);
}

}  // namespace

// A constant 1.4 m North, −0.9 m East, 4.6 m Down between two solutions looked like noise in the absolute
// errors: the signed table must give it back and flag it, and flag nothing on the same drive without it.
TEST(accuracy_summary, a_constant_offset_is_given_back_signed_and_flagged_as_bias_and_none_without_it) {
    for (const bool offset : {true, false}) {
        SCOPED_TRACE(offset ? "with the offset" : "without it");
        temp_dir dir;
        const drive d = offset ? write_drive(dir, {1.4, -0.9, 4.6}) : write_drive(dir);
        const run_result r = run_pathscore(dir, d, "");
        ASSERT_EQ(r.exit_code, 0) << r.out << r.error_report;
        const json& signed_error = r.summary["signed_error"];
        const auto& e = d.errors;
        const std::pair<const char*, double (*)(const epoch_errors&)> position[] = {
            {"north", [](const epoch_errors& x) { return x.dN; }},
            {"east", [](const epoch_errors& x) { return x.dE; }},
            {"down", [](const epoch_errors& x) { return x.dD; }}};
        for (const auto& [axis, f] : position) {
            expect_signed(signed_error["position_m"][axis], column(e, f), 2e-6, axis);
            EXPECT_EQ(signed_error["position_m"][axis]["bias"].get<bool>(), offset) << axis;
        }
        const std::pair<const char*, double (*)(const epoch_errors&)> velocity[] = {
            {"north", [](const epoch_errors& x) { return x.dvN; }},
            {"east", [](const epoch_errors& x) { return x.dvE; }},
            {"down", [](const epoch_errors& x) { return x.dvD; }}};
        for (const auto& [axis, f] : velocity) {
            expect_signed(signed_error["velocity_mps"][axis], column(e, f), 2e-6, std::string("velocity ") + axis);
            EXPECT_FALSE(signed_error["velocity_mps"][axis]["bias"].get<bool>()) << axis;
        }
        expect_signed(signed_error["attitude_deg"]["heading"], column(e, [](const epoch_errors& x) { return x.dh; }),
                      2e-6, "heading");
        for (const char* axis : {"heading", "pitch", "roll"})
            EXPECT_FALSE(signed_error["attitude_deg"][axis]["bias"].get<bool>()) << axis;

        // The text prints the table after the error table, each flagged component with its mean.
        const std::string text = read_text(dir.file("out_SUMMARY.txt"));
        const std::size_t table = text.find("Signed errors");
        ASSERT_NE(table, std::string::npos) << text;
        EXPECT_GT(table, text.find("Errors "));
        const std::string north_mean = accuracy_summary::figure_text(signed_error["position_m"]["north"]["mean"].get<double>(), 3);
        EXPECT_EQ(text.find("bias " + north_mean) != std::string::npos, offset) << text;
    }
}
