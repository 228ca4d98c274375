#include "batch/fleet_summary.h"
#include "batch/fleet_report_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e_any.h"
#include "analysis/quantile_sketch.h"
#include "temp_dir.h"

using nlohmann::json;

namespace {

// The p-th percentile by sorting: the smallest sample with at least p % of the samples at or below it.
double exact_percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(samples.size()) - 1e-9));
    return samples[std::max<std::size_t>(rank, 1) - 1];
}

// A run's summary holding the sketches of its horizontal and vertical errors, its epoch counts and its
// requirements.
json summary_of(const std::vector<double>& horizontal, const std::vector<double>& vertical, const json& requirements) {
    quantile_sketch h, v;
    for (const double x : horizontal) h.add(x);
    for (const double x : vertical) v.add(x);
    json summary;
    summary["epochs"] = {{"read", horizontal.size() + 2}, {"analysed", horizontal.size() + 1},
                         {"compared", horizontal.size()}, {"not_compared", {{"outside_reference", 1}}}};
    summary["position_error_m"]["horizontal"] = {{"count", h.count()}, {"p95", h.percentile(95.0)}};
    summary["sketches"]["position_error_m"]["horizontal"] = h.to_json();
    summary["sketches"]["position_error_m"]["vertical"] = v.to_json();
    summary["requirements"] = requirements;
    return summary;
}

fleet_run finished_run(const std::string& name, json summary, int exit_code = 0) {
    fleet_run run;
    run.name = name;
    run.exit_code = exit_code;
    run.summary = std::move(summary);
    return run;
}

}  // namespace

TEST(fleet_summary, merged_percentiles_match_all_epochs_sorted_together_and_counts_add) {
    // Runs of very different sizes and scales, so that no single run's percentiles could pass for the fleet's.
    std::mt19937_64 rng(17);
    std::vector<double> all_h, all_v;
    std::vector<fleet_run> runs;
    const struct {
        std::size_t size;
        double scale;
    } shapes[] = {{5000, 0.1}, {200, 3.0}, {12000, 0.5}, {1, 40.0}, {3000, 1.5}};
    for (std::size_t r = 0; r < std::size(shapes); ++r) {
        std::lognormal_distribution<double> error(std::log(shapes[r].scale), 0.8);
        std::vector<double> h(shapes[r].size), v(shapes[r].size);
        for (double& x : h) x = error(rng);
        for (double& x : v) x = 0.5 * error(rng);
        all_h.insert(all_h.end(), h.begin(), h.end());
        all_v.insert(all_v.end(), v.begin(), v.end());
        runs.push_back(finished_run("r" + std::to_string(r), summary_of(h, v, json::array())));
    }
    const fleet_summary fleet(std::move(runs));
    const json& j = fleet.to_json();

    const json& horizontal = j["position_error_m"]["horizontal"];
    for (const auto& [key, p] : {std::pair<const char*, double>{"p50", 50.0}, {"p68", 68.0}, {"p95", 95.0},
                                 {"p99", 99.0}, {"p99_9", 99.9}}) {
        const double exact = exact_percentile(all_h, p);
        EXPECT_NEAR(horizontal[key].get<double>(), exact, 1e-3 * exact) << key;
        const double exact_v = exact_percentile(all_v, p);
        EXPECT_NEAR(j["position_error_m"]["vertical"][key].get<double>(), exact_v, 1e-3 * exact_v) << key;
    }
    EXPECT_EQ(horizontal["cep"], horizontal["p50"]);
    EXPECT_EQ(horizontal["r95"], horizontal["p95"]);
    EXPECT_EQ(horizontal["count"].get<std::size_t>(), all_h.size());
    EXPECT_EQ(horizontal["max"].get<double>(), *std::max_element(all_h.begin(), all_h.end()));
    double sum = 0.0, squares = 0.0;
    for (const double x : all_h) sum += x, squares += x * x;
    const double n = static_cast<double>(all_h.size());
    EXPECT_NEAR(horizontal["mean"].get<double>(), sum / n, 1e-12 * sum / n);
    EXPECT_NEAR(horizontal["rms"].get<double>(), std::sqrt(squares / n), 1e-12 * std::sqrt(squares / n));
    EXPECT_NEAR(horizontal["2drms"].get<double>(), 2.0 * std::sqrt(squares / n), 1e-12 * std::sqrt(squares / n));

    // Counts added, reasons within reasons too.
    EXPECT_EQ(j["epochs"]["compared"].get<std::size_t>(), all_h.size());
    EXPECT_EQ(j["epochs"]["read"].get<std::size_t>(), all_h.size() + 2 * std::size(shapes));
    EXPECT_EQ(j["epochs"]["not_compared"]["outside_reference"].get<std::size_t>(), std::size(shapes));
    EXPECT_EQ(j["runs"]["finished"], 5);
    EXPECT_EQ(fleet.exit_code(), 0);

    // The merged sketch is the sketch of all the samples.
    quantile_sketch direct;
    for (const double x : all_h) direct.add(x);
    EXPECT_EQ(quantile_sketch::from_json(j["sketches"]["position_error_m"]["horizontal"]).count(), direct.count());
    EXPECT_NEAR(quantile_sketch::from_json(j["sketches"]["position_error_m"]["horizontal"]).percentile(95.0),
                direct.percentile(95.0), 1e-12);
}

TEST(fleet_summary, failed_runs_are_listed_and_requirements_are_checked_again_on_the_fleet) {
    // Each run meets its own horizontal_95 of 2 m, but the fleet's 95 % lies above it.
    const std::vector<double> small(96, 1.0), large(4, 10.0);
    std::vector<double> first = small, second = small;
    first.insert(first.end(), large.begin(), large.end());  // its own p95 is 1 m: 95 of 100 samples are 1 m
    second.resize(90, 1.9);
    second.insert(second.end(), 10, 3.0);  // its own p95 is 3 m, within its limit of 5 m
    const json limit_2 = json::array({{{"name", "horizontal_95"}, {"limit", 2.0}, {"value", 1.0}, {"met", true}}});
    const json limit_5 = json::array({{{"name", "horizontal_95"}, {"limit", 5.0}, {"value", 3.0}, {"met", true}}});

    std::vector<fleet_run> runs;
    runs.push_back(finished_run("a", summary_of(first, first, limit_2)));
    runs.push_back(finished_run("b", summary_of(second, second, limit_5)));
    fleet_run broken;
    broken.name = "broken";
    broken.exit_code = 2;
    broken.first_error = "FATAL: Incorrect trajectory input file";
    runs.push_back(broken);
    fleet_run killed;
    killed.name = "killed";
    runs.push_back(killed);
    const fleet_summary fleet(std::move(runs));
    const json& j = fleet.to_json();

    // The fleet takes the strictest limit, 2 m, and its 95 % (3 m: the 10 samples of 3 m and 4 of 10 m
    // are the top 14 of 200) misses it.
    ASSERT_EQ(j["requirements"].size(), 1u);
    EXPECT_EQ(j["requirements"][0]["limit"], 2.0);
    EXPECT_NEAR(j["requirements"][0]["value"].get<double>(), 3.0, 3e-3);
    EXPECT_EQ(j["requirements"][0]["met"], false);

    ASSERT_EQ(j["failed_runs"].size(), 2u);
    EXPECT_EQ(j["failed_runs"][0]["name"], "broken");
    EXPECT_EQ(j["failed_runs"][0]["exit_code"], 2);
    EXPECT_EQ(j["failed_runs"][0]["first_error"], "FATAL: Incorrect trajectory input file");
    EXPECT_TRUE(j["failed_runs"][1]["exit_code"].is_null());
    EXPECT_EQ(fleet.exit_code(), 2);  // a failed run outweighs the missed requirement
    EXPECT_NE(fleet.console_text().find("Failed: killed (did not finish)\n"), std::string::npos) << fleet.console_text();
    EXPECT_NE(fleet.console_text().find("Fleet requirements not met: horizontal_95 (limit 2, value "),
              std::string::npos)
        << fleet.console_text();

    const std::string csv = fleet.runs_csv();
    EXPECT_NE(csv.find("\n\"broken\",2,,,,,,,\"FATAL: Incorrect trajectory input file\",,,\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\n\"a\",0,100,"), std::string::npos) << csv;

    // Without the failed runs, only the fleet's requirement is missed: exit 3.
    std::vector<fleet_run> finished;
    finished.push_back(finished_run("a", summary_of(first, first, limit_2)));
    finished.push_back(finished_run("b", summary_of(second, second, limit_5)));
    EXPECT_EQ(fleet_summary(std::move(finished)).exit_code(), 3);
}

TEST(fleet_summary, a_sketch_it_cannot_merge_fails_its_run_with_the_reason) {
    json summary = summary_of({1.0, 2.0}, {1.0}, json::array());
    summary["sketches"]["position_error_m"]["horizontal"]["relative_accuracy"] = 0.01;
    std::vector<fleet_run> runs;
    runs.push_back(finished_run("odd", summary));
    runs.push_back(finished_run("good", summary_of({1.0, 2.0}, {1.0}, json::array())));
    const fleet_summary fleet(std::move(runs));
    const json& failed = fleet.to_json()["failed_runs"];
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]["name"], "odd");
    EXPECT_NE(failed[0]["first_error"].get<std::string>().find("sketches.position_error_m.horizontal cannot be merged"),
              std::string::npos)
        << failed[0];
    EXPECT_EQ(fleet.to_json()["position_error_m"]["horizontal"]["count"], 2);
    EXPECT_EQ(fleet.exit_code(), 2);
}

// A run that compares a trajectory with itself has a verdict and no "sigma_factor": the merge read the
// absent factor of a const object (undefined behaviour) and the batch ended without fleet files.
TEST(fleet_summary, a_run_without_a_sigma_factor_merges) {
    json self = summary_of({0.0, 0.0}, {0.0, 0.0}, json::array());
    self["consistency"] = {{"epochs", 2}, {"not_positive_definite", 0}, {"nees_mean", 0.0},
                           {"counts", {{"nees_sum", 0.0}, {"nees_within_95", 2}, {"horizontal_nees_sum", 0.0},
                                       {"horizontal_nees_within_95", 2}}}};
    std::vector<fleet_run> runs;
    runs.push_back(finished_run("itself", self));
    const fleet_summary fleet(std::move(runs));
    EXPECT_EQ(fleet.exit_code(), 0);
    EXPECT_FALSE(fleet.figures_of_run(0).sigma_factor);
    EXPECT_FALSE(fleet.figures_of_run(0).nees_verdict.empty());
    EXPECT_FALSE(fleet.to_json()["consistency"].contains("sigma_factor"));
}

TEST(fleet_summary, covariance_consistency_is_combined_from_the_runs_counts) {
    json a = summary_of({1.0}, {1.0}, json::array({{{"name", "nees_within_95_min"}, {"limit", 0.9}, {"value", 0.95}, {"met", true}}}));
    a["consistency"] = {{"epochs", 100}, {"not_positive_definite", 2}, {"nees_mean", 3.0}, {"verdict", "stated σ consistent with the errors"},
                        {"counts", {{"nees_sum", 300.0}, {"nees_within_95", 95}, {"horizontal_nees_sum", 200.0},
                                    {"horizontal_nees_within_95", 96},
                                    {"within_sigma", {{"north", {68, 95, 100}}, {"east", {70, 96, 100}}, {"vertical", {60, 90, 99}}}}}}};
    json b = summary_of({1.0}, {1.0}, json::array());
    b["consistency"] = {{"epochs", 300}, {"not_positive_definite", 0}, {"nees_mean", 9.0},
                        {"counts", {{"nees_sum", 2700.0}, {"nees_within_95", 240}, {"horizontal_nees_sum", 1800.0},
                                    {"horizontal_nees_within_95", 250},
                                    {"within_sigma", {{"north", {150, 250, 290}}, {"east", {160, 260, 295}}, {"vertical", {100, 200, 280}}}}}}};
    std::vector<fleet_run> runs;
    runs.push_back(finished_run("a", a));
    runs.push_back(finished_run("b", b));
    const fleet_summary fleet(std::move(runs));
    const json& c = fleet.to_json()["consistency"];
    EXPECT_EQ(c["epochs"], 400);
    EXPECT_EQ(c["not_positive_definite"], 2);
    EXPECT_DOUBLE_EQ(c["nees_mean"].get<double>(), 3000.0 / 400.0);  // not the mean of the runs' means, 6
    EXPECT_DOUBLE_EQ(c["nees_within_95"].get<double>(), 335.0 / 400.0);
    EXPECT_DOUBLE_EQ(c["horizontal_nees_mean"].get<double>(), 2000.0 / 400.0);
    EXPECT_DOUBLE_EQ(c["horizontal_nees_within_95"].get<double>(), 346.0 / 400.0);
    EXPECT_DOUBLE_EQ(c["within_sigma"]["east"]["2"].get<double>(), 356.0 / 400.0);
    EXPECT_DOUBLE_EQ(c["sigma_factor"].get<double>(), std::sqrt(7.5 / 3.0));
    EXPECT_EQ(c["verdict"], "stated σ too optimistic by a factor of about 1.6");
    // Run a's 0.9 on the share within χ² 95 % is missed by the fleet's 0.8375.
    const json& requirement = fleet.to_json()["requirements"][0];
    EXPECT_EQ(requirement["name"], "nees_within_95_min");
    EXPECT_EQ(requirement["met"], false);
    EXPECT_EQ(fleet.exit_code(), 3);
    EXPECT_NE(fleet.runs_csv().find("\"stated σ consistent with the errors\""), std::string::npos) << fleet.runs_csv();
}

TEST(fleet_summary, the_table_of_runs_gives_input_file_span_and_maximum_with_six_significant_digits) {
    // The largest error of the run's sketch, kept exactly: 20.4823456789 m.
    json summary = summary_of({1.0, 2.0, 20.4823456789}, {1.0, 2.0}, json::array());
    summary["input"] = {{"file", "drives/a, \"b\".txt"}, {"frame", "LPH_ENU_HPR"}};
    summary["compared_span"] = {{"first", 345600.0}, {"last", 346799.9}, {"seconds", 1199.8999999999651}};
    summary["epochs"]["compared"] = 1234567;
    std::vector<fleet_run> runs;
    runs.push_back(finished_run("a", summary));
    const std::string csv = fleet_summary(std::move(runs)).runs_csv();
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "name,exit_code,epochs_compared,cep_m,r95_m,vertical_95_m,nees_verdict,requirements_met,first_error,"
              "input_file,span_s,horizontal_max_m");
    // Counts whole; figures with 6 significant digits, never 17; the file name quoted as CSV quotes it.
    const std::string row = csv.substr(csv.find('\n') + 1);
    EXPECT_NE(row.find("\"a\",0,1234567,"), std::string::npos) << row;
    EXPECT_NE(row.find(",\"drives/a, \"\"b\"\".txt\",1199.9,20.4823\n"), std::string::npos) << row;
    EXPECT_EQ(row.find("1199.89999"), std::string::npos) << row;
}

// FLEET_RUNS.csv carried run names (from file names) and texts of the summaries as they were: a spreadsheet
// took "=HYPERLINK(...)" for a formula; its figures were the file's texts, not the run's recomputed ones.
TEST(fleet_summary, the_table_of_runs_holds_recomputed_figures_and_no_formula) {
    std::vector<double> errors;
    for (int k = 1; k <= 100; ++k) errors.push_back(0.01 * k);  // p50 0.5, p95 0.95 to the sketch's 0.1 %
    json summary = summary_of(errors, errors, json::array());
    summary["position_error_m"]["horizontal"]["cep"] = 999.0;          // not the run's figure
    summary["position_error_m"]["horizontal"]["r95"] = "=1+1";         // not a figure at all
    summary["consistency"] = {{"epochs", 100}, {"verdict", "=HYPERLINK(\"http://x\",\"y\")"},
                              {"counts", {{"nees_sum", 300.0}, {"nees_within_95", 95}}}};
    std::vector<fleet_run> runs;
    runs.push_back(finished_run("=HYPERLINK(\"http://x\",\"y\")", summary));
    runs.push_back(finished_run("-1.5", summary_of(errors, errors, json::array())));
    for (const char* name : {"+cmd", "@SUM(A1)", "-x", "\tx", "\rx"}) {
        fleet_run failed;
        failed.name = name;
        failed.exit_code = 2;
        failed.first_error = std::string(name) + " failed";
        runs.push_back(failed);
    }
    const std::string csv = fleet_summary(std::move(runs)).runs_csv();

    EXPECT_NE(csv.find("\n\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",0,100,"), std::string::npos) << csv;
    // CEP, R95 and vertical 95 % from the run's sketches; the verdict from its counts.
    std::istringstream rows(csv);
    std::string header, first;
    std::getline(rows, header);
    std::getline(rows, first);
    const std::size_t figures = first.find(",0,100,") + 7;
    std::istringstream fields(first.substr(figures));
    double cep = 0, r95 = 0, v95 = 0;
    char comma;
    fields >> cep >> comma >> r95 >> comma >> v95;
    EXPECT_NEAR(cep, 0.5, 1e-3);
    EXPECT_NEAR(r95, 0.95, 1e-3);
    EXPECT_NEAR(v95, 0.95, 1e-3);
    EXPECT_NE(first.find(",\"stated σ consistent with the errors\",yes,"), std::string::npos) << first;
    EXPECT_EQ(csv.find("HYPERLINK", csv.find("HYPERLINK") + 1), std::string::npos) << "the file's verdict was kept";
    // A number stays a number; every other text starting with = + - @, a tab or a carriage return is text.
    EXPECT_NE(csv.find("\n\"-1.5\",0,"), std::string::npos) << csv;
    for (const char* name : {"+cmd", "@SUM(A1)", "-x", "\tx", "\rx"})
        EXPECT_NE(csv.find("\"'" + std::string(name) + "\",2,,,,,,,\"'" + name + " failed\",,,\n"), std::string::npos)
            << name << "\n" << csv;
}

// `pathscore merge SUMMARY.json` reported exit code 0 for a run whose exit code it cannot know.
TEST(fleet_summary, a_summary_on_its_own_finishes_its_run_with_an_unknown_exit_code) {
    fleet_run run;
    run.name = "alone";
    run.summary_only = true;
    run.summary = summary_of({1.0, 2.0}, {1.0, 2.0}, json::array());
    fleet_run unreadable;
    unreadable.name = "unreadable";
    unreadable.summary_only = true;
    unreadable.first_error = "summary \"x.json\" unreadable";
    std::vector<fleet_run> runs;
    runs.push_back(run);
    const fleet_summary fleet(std::move(runs));
    EXPECT_EQ(fleet.to_json()["runs"]["finished"], 1);
    EXPECT_EQ(fleet.exit_code(), 0);
    EXPECT_NE(fleet.runs_csv().find("\n\"alone\",,2,"), std::string::npos) << fleet.runs_csv();

    std::vector<fleet_run> with_unreadable{run, unreadable};
    const fleet_summary failed(std::move(with_unreadable));
    EXPECT_EQ(failed.to_json()["runs"]["failed"], 1);
    EXPECT_TRUE(failed.to_json()["failed_runs"][0]["exit_code"].is_null());
    EXPECT_EQ(failed.exit_code(), 2);
}

namespace {

// The relative errors and segments of a run's summary as a run writes them: one length, "100", with its
// 3D error and percentage and its relative pose error (translation 0.8, rotation 0.01 times the 3D error, in
// m and deg); one segment of label "outage" and, for the second run, one of "urban".
json drift_summary_of(const std::vector<double>& errors, const std::string& urban) {
    quantile_sketch spatial, percent, horizontal, translation, rotation;
    for (const double x : errors) {
        translation.add(0.8 * x);
        rotation.add(0.01 * x);
        spatial.add(x);
        percent.add(x);  // of 100 m: the same figure
        horizontal.add(0.5 * x);
    }
    json summary;
    summary["relative_error"]["by_distance"]["100"] = {
        {"pairs", errors.size()}, {"dropped", 3},
        {"sketches",
         {{"3d", spatial.to_json()},
          {"percent", percent.to_json()},
          {"pose_translation", translation.to_json()},
          {"pose_rotation", rotation.to_json()}}}};
    summary["segments"]["by_label"]["outage"] = {{"sketches", {{"horizontal", horizontal.to_json()}}}};
    summary["segments"]["list"] = json::array({{{"label", "outage"}, {"start", 10.0}, {"end", 20.0}, {"compared", 11}}});
    if (!urban.empty()) {
        summary["segments"]["by_label"][urban] = {{"sketches", {{"horizontal", horizontal.to_json()}}}};
        summary["segments"]["list"].push_back({{"label", urban}, {"start", 30.0}, {"end", 40.0}, {"compared", 0}});
    }
    return summary;
}

}  // namespace

TEST(fleet_summary, relative_errors_and_segments_merge_exactly_by_length_and_label) {
    std::mt19937_64 rng(31);
    std::lognormal_distribution<double> error(-1.0, 1.2);
    std::vector<double> a(4000), b(700), all;
    for (double& x : a) x = error(rng);
    for (double& x : b) x = 7.0 * error(rng);
    all = a;
    all.insert(all.end(), b.begin(), b.end());
    std::vector<fleet_run> runs;
    runs.push_back(finished_run("a", drift_summary_of(a, "")));
    runs.push_back(finished_run("b", drift_summary_of(b, "urban")));
    const json fleet = fleet_summary(std::move(runs)).to_json();

    const json& length = fleet["relative_error"]["by_distance"]["100"];
    EXPECT_EQ(length["pairs"], a.size() + b.size());
    EXPECT_EQ(length["dropped"], 6);
    EXPECT_FALSE(fleet["relative_error"].contains("by_time")) << "no run has durations";
    for (const double p : {50.0, 95.0, 99.0}) {
        const double exact = exact_percentile(all, p);
        EXPECT_NEAR(length["position_m"]["3d"][p == 50.0 ? "p50" : p == 95.0 ? "p95" : "p99"].get<double>(), exact,
                    1e-3 * exact);
    }
    double sum = 0.0;
    for (const double x : all) sum += x;
    const json& averages = fleet["relative_error"]["averages"];
    EXPECT_NEAR(averages["position_percent"].get<double>(), sum / all.size(), 1e-9);
    // Over 100 m: 0.8·x m is 0.8·x %, 0.01·x deg is 1e-4·x deg/m.
    EXPECT_NEAR(averages["pose_translation_percent"].get<double>(), 0.8 * sum / all.size(), 1e-9);
    EXPECT_NEAR(averages["pose_rotation_deg_per_m"].get<double>(), 1e-4 * sum / all.size(), 1e-12);

    // By label: the outage of both runs merged, the urban stretch of one; the list holds every segment.
    const json& outage = fleet["segments"]["by_label"]["outage"];
    EXPECT_EQ(outage["horizontal"]["count"], all.size());
    EXPECT_NEAR(outage["horizontal"]["max"].get<double>(), 0.5 * *std::max_element(all.begin(), all.end()), 1e-12);
    EXPECT_EQ(fleet["segments"]["by_label"]["urban"]["horizontal"]["count"], b.size());
    ASSERT_EQ(fleet["segments"]["list"].size(), 3u);
    EXPECT_EQ(fleet["segments"]["list"][2]["run"], "b");
    EXPECT_EQ(fleet["segments"]["list"][2]["label"], "urban");
}

namespace {

const std::string exe = PATHSCORE_EXE;

// A valid summary of a run, with the keys a merge reads.
json valid_summary() {
    json s = summary_of({1.0, 2.0, 3.0}, {0.5, 1.0, 1.5}, json::array({{{"name", "horizontal_95"}, {"limit", 10.0}, {"met", true}}}));
    s["consistency"] = {{"epochs", 3}, {"not_positive_definite", 0},
                        {"counts", {{"nees_sum", 9.0}, {"nees_within_95", 3}, {"horizontal_nees_sum", 6.0},
                                    {"horizontal_nees_within_95", 3}}}};
    return s;
}

}  // namespace

// pathscore merge on hostile summaries: a summary nested 30 000 deep overflowed the stack, a wrong type
// failed the whole merge without fleet files, a huge count overflowed the fleet's sums, and 20 000 labels
// took 2.5 GB. Each now fails its run with the reason; the others merge and the fleet's files are written.
TEST(fleet_summary, merge_counts_each_hostile_summary_as_a_failed_run_and_writes_the_fleet) {
    const auto with = [](const std::function<void(json&)>& change) {
        json s = valid_summary();
        change(s);
        return s.dump();
    };
    std::string deep_epochs = "{\"epochs\":";
    for (int k = 0; k < 30000; ++k) deep_epochs += "{\"a\":";
    deep_epochs += "1" + std::string(30001, '}');
    json many_labels = json::object();
    for (int k = 0; k < 20000; ++k) many_labels["l" + std::to_string(k)] = json::object();
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"deep", deep_epochs, "nested deeper than 64 levels"},
        {"npd_text", with([](json& s) { s["consistency"]["not_positive_definite"] = "many"; }),
         "consistency.not_positive_definite is not a count"},
        {"name_number", with([](json& s) { s["requirements"][0]["name"] = 5; }), "requirements[0].name is not a text"},
        {"met_text", with([](json& s) { s["requirements"][0]["met"] = "yes"; }), "requirements[0].met is not true or false"},
        {"list_number", with([](json& s) { s["segments"]["list"] = json::array({1}); }), "segments.list[0] is not an object"},
        {"huge_count", with([](json& s) { s["epochs"]["compared"] = INT64_MAX; }), "epochs.compared is a count above 2^53"},
        {"negative_count", with([](json& s) { s["epochs"]["analysed"] = -1; }), "epochs.analysed is not a count"},
        {"nested_epochs", with([](json& s) { s["epochs"]["a"] = {{"b", {{"c", 1}}}}; }), "epochs.a.b is not a count"},
        {"labels", with([&](json& s) { s["segments"]["by_label"] = many_labels; }),
         "segments.by_label has 20000 keys, more than 256"},
        {"gps_week", with([](json& s) { s["gps_week"] = std::int64_t(1) << 62; }), "gps_week is not below 1000000"},
        {"null_sum", with([](json& s) { s["sketches"]["position_error_m"]["vertical"]["sum_of_squares"] = nullptr; }),
         "sketches.position_error_m.vertical cannot be merged"},
        {"tiny_length", with([](json& s) { s["relative_error"]["by_distance"]["1e-300"] = json::object(); }),
         "relative_error.by_distance.1e-300 is not a length"},
        {"huge_number", with([](json& s) { s["consistency"]["counts"]["nees_sum"] = 1e300; }),
         "is a number beyond 1e+280"},
        {"not_object", "[1, 2]", "the summary is not an object"},
    };
    test_support::temp_dir dir;
    std::string files = "good_SUMMARY.json";
    test_support::write_text(dir.file("good_SUMMARY.json"), valid_summary().dump());
    for (const auto& c : cases) {
        test_support::write_text(dir.file(std::string(c.name) + "_SUMMARY.json"), c.text);
        files += " " + std::string(c.name) + "_SUMMARY.json";
    }
    const auto merged = test_support::run_command(exe + " merge --out fleet " + files, dir.path());
    EXPECT_EQ(merged.exit_code, 2) << merged.out << merged.err;
    for (const char* written : {"FLEET_SUMMARY.json", "FLEET_RUNS.csv", "FLEET_REPORT.html"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "fleet" / written)) << written << "\n" << merged.err;
    const json fleet = json::parse(test_support::read_text(dir.file("fleet/FLEET_SUMMARY.json")));
    EXPECT_EQ(fleet["runs"]["finished"], 1);
    EXPECT_EQ(fleet["runs"]["failed"], std::size(cases));
    EXPECT_EQ(fleet["epochs"]["compared"], 3) << "the good run's epochs alone";
    EXPECT_EQ(fleet["position_error_m"]["horizontal"]["count"], 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failed = std::find_if(fleet["failed_runs"].begin(), fleet["failed_runs"].end(),
                                         [&](const json& f) { return f["name"] == c.name; });
        ASSERT_NE(failed, fleet["failed_runs"].end());
        EXPECT_NE((*failed)["first_error"].get<std::string>().find(c.reason), std::string::npos) << *failed;
    }
}

// The fleet keeps a merged sketch per label, length and duration: beyond 256 labels in all (or 64 lengths or
// durations) the run that brings more fails, whatever its own count.
TEST(fleet_summary, a_run_that_takes_the_fleet_beyond_its_labels_fails) {
    const auto labelled = [](int first) {
        json s = valid_summary();
        for (int k = first; k < first + 200; ++k) s["segments"]["by_label"]["l" + std::to_string(k)] = json::object();
        return s;
    };
    std::vector<fleet_run> runs;
    runs.push_back(finished_run("a", labelled(0)));
    runs.push_back(finished_run("same", labelled(0)));
    runs.push_back(finished_run("more", labelled(100)));
    const fleet_summary fleet(std::move(runs));
    const json& failed = fleet.to_json()["failed_runs"];
    ASSERT_EQ(failed.size(), 1u) << failed;
    EXPECT_EQ(failed[0]["name"], "more");
    EXPECT_NE(failed[0]["first_error"].get<std::string>().find("beyond 256 segment labels"), std::string::npos);
    EXPECT_EQ(fleet.to_json()["segments"]["by_label"].size(), 200u);
}

// Regression: the fleet page printed a run's figures in full ("{:.1f}" of a factor k of 1e150 took 151
// characters); every figure of its table of runs takes at most 10, and reads back to four digits or 0.
TEST(fleet_summary, the_table_of_runs_on_the_page_holds_one_figure_a_cell_with_extreme_figures) {
    test_support::temp_dir dir;
    // The largest figures a merge admits: sketch samples are taken up to 1e100, numbers up to 1e280.
    const double horizontal[] = {1e-17, 1e-13, 123456789.0, 1e100, 0.5};
    std::vector<fleet_run> runs;
    for (std::size_t k = 0; k < std::size(horizontal); ++k) {
        json summary = summary_of({horizontal[k]}, {horizontal[(k + 2) % 5]}, json::array());
        summary["epochs"]["compared"] = 1234567890;
        summary["consistency"] = {{"epochs", 2}, {"not_positive_definite", 0}};
        summary["consistency"]["counts"] = {{"nees_sum", 6e200}, {"nees_within_95", 1}};
        runs.push_back(finished_run("run" + std::to_string(k), summary));
    }
    const fleet_summary fleet(std::move(runs));
    fleet_report_writer::write(fleet, dir.path().string());
    const std::string html = test_support::read_text(dir.file("FLEET_REPORT.html"));
    const std::regex row("<tr id=\"run-run(\\d)\">(.*)</tr>");
    const std::regex cell("<td class=\"number\">([^<]*)</td>");
    int rows = 0;
    for (auto r = std::sregex_iterator(html.begin(), html.end(), row); r != std::sregex_iterator(); ++r, ++rows) {
        const std::size_t k = std::stoul((*r)[1]);
        const std::string cells_text = (*r)[2];
        std::vector<std::string> cells;
        for (auto c = std::sregex_iterator(cells_text.begin(), cells_text.end(), cell); c != std::sregex_iterator(); ++c)
            cells.push_back((*c)[1]);
        ASSERT_EQ(cells.size(), 7u) << cells_text;  // compared, CEP, R95, vertical 95 %, maximum, k, exit code
        EXPECT_EQ(cells[0], "1234567890");
        // The horizontal figures of a run of one epoch are its error; its column's largest is 1e100.
        for (std::size_t c : {1, 2, 4}) {
            const double given = horizontal[k];
            const std::string expected = given < 1e-9 * 1e100 ? "0.000 m" : "1.000e100 m";
            EXPECT_EQ(cells[c], expected) << "run " << k << " cell " << c;
        }
        EXPECT_LE(cells[5].size(), 10u) << cells[5];
        EXPECT_NE(cells[5].find("e100"), std::string::npos) << "k = sqrt(6e200 / (3 × 2))";
    }
    EXPECT_EQ(rows, 5) << html;
}
