// Runs real batches of generated drives: through GNU parallel, and through a one-node Slurm cluster that
// the test starts in a scratch folder (skipped, with the reason, where its daemons cannot run).
#include "batch/batch_runner.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "batch/batch_manifest.h"
#include "browser.h"
#include "output/accuracy_summary.h"
#include "png_image.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::run_command;
using test_support::temp_dir;
using test_support::write_text;

namespace {

const std::string exe = PATHSCORE_EXE;
const std::string generator = PATHSCORE_GENERATOR;
const fs::path source_dir = PATHSCORE_SOURCE_DIR;

std::string sh_quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Eight small drives and one broken run, in a manifest that uses every kind of row: template rows, a
// drive in a folder whose name XML must escape, and a plain options file.
class drive_set {
public:
    static constexpr int drives = 8;

    drive_set() {
        fs::copy_file(source_dir / "examples/batch/drive.xml.in", dir_.path() / "drive.xml.in");
        // A log file in a second log device: the batch turns every file device into the run's folder.
        std::string text = read_text(dir_.file("drive.xml.in"));
        const std::string console = "<set_log_level>NONE</set_log_level><device type=\"console\">-</device>";
        text.replace(text.find(console), console.size(),
                     "<set_log_level>INFO</set_log_level><device type=\"console\">-</device>"
                     "<device type=\"text_file\">out/${name}_log.xml</device>");
        write_text(dir_.file("drive.xml.in"), text);
        std::string manifest = "name,template,options,trajectory,reference\n";
        for (int i = 1; i <= drives; ++i) {
            const std::string name = "d" + std::to_string(i);
            // Drive 7 lies in a folder whose name has every character XML escapes.
            const std::string folder = i == 7 ? "drives/a&b <c>" : "drives/" + name;
            fs::create_directories(dir_.path() / folder);
            const auto made = run_command(generator + " --epochs 1200 --rate 10 --seed " + std::to_string(i) +
                                              " --out " + sh_quoted(folder),
                                          dir_.path());
            if (made.exit_code != 0) throw std::runtime_error("generator failed: " + made.err);
            names_.push_back(name);
            if (i == 8) {
                // A plain options file, filled by hand.
                std::string text = read_text(dir_.file("drive.xml.in"));
                for (const auto& [from, to] : {std::pair<std::string, std::string>{"${name}", name},
                                               {"${trajectory}", folder + "/trajectory"},
                                               {"${reference}", folder + "/reference"}}) {
                    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
                        text.replace(at, from.size(), to);
                }
                write_text(dir_.file("plain.xml"), text);
                manifest += name + ",,plain.xml,,\n";
            } else {
                manifest += name + ",drive.xml.in,," + folder + "/trajectory," + folder + "/reference\n";
            }
        }
        // The broken run names a trajectory that does not exist; it sits among the others.
        manifest.insert(manifest.find("d5,"), "broken,drive.xml.in,,drives/none/trajectory,drives/d1/reference\n");
        write_text(dir_.file("manifest.csv"), manifest);
    }

    const fs::path& path() const { return dir_.path(); }
    const std::vector<std::string>& names() const { return names_; }

    /// Horizontal position errors of every compared epoch of the named runs, from their difference records.
    std::vector<double> horizontal_errors(const fs::path& out) const {
        std::vector<double> errors;
        for (const std::string& name : names_) {
            std::ifstream in(out / name / (name + "_DIFF.txt"));
            std::string line;
            while (std::getline(in, line)) {
                if (line.empty() || line[0] == '#') continue;
                std::istringstream fields(line);
                double time, north, east;
                if (fields >> time >> north >> east) errors.push_back(std::hypot(north, east));
            }
        }
        std::sort(errors.begin(), errors.end());
        return errors;
    }

private:
    temp_dir dir_;
    std::vector<std::string> names_;
};

// What every batch of the drive set must show, however it ran.
void expect_runs_and_broken_run_reported(const drive_set& drives, const fs::path& out, const std::string& console) {
    for (const std::string& name : drives.names()) {
        const fs::path folder = out / name;
        EXPECT_EQ(read_text((folder / "exit_code").string()), "0\n") << name << ": " << read_text((folder / "stderr.txt").string());
        EXPECT_TRUE(fs::exists(folder / (name + "_DIFF.txt"))) << name;
        EXPECT_TRUE(fs::exists(folder / (name + "_log.xml"))) << name;
        EXPECT_NE(read_text((folder / "Pathscore.err").string()).find("<status> SUCCESS </status>"), std::string::npos)
            << name;
        EXPECT_NE(console.find("  " + name + ": exit 0\n"), std::string::npos) << console;
        EXPECT_NE(read_text((out / "FLEET_RUNS.csv").string()).find("\n\"" + name + "\",0,"), std::string::npos) << name;
    }
    // The broken run fails with its exit code and its first error item, and hides none of the others.
    EXPECT_EQ(read_text((out / "broken/exit_code").string()), "2\n");
    EXPECT_NE(console.find("Failed: broken (exit 2): FATAL: "), std::string::npos) << console;
    EXPECT_NE(console.find("drives/none/trajectory.txt"), std::string::npos) << console;
    EXPECT_NE(console.find("Fleet: 8 of 9 runs finished, 1 failed"), std::string::npos) << console;
    EXPECT_NE(read_text((out / "FLEET_RUNS.csv").string()).find("\n\"broken\",2,"), std::string::npos);
    // The batch folder holds the run folders and the batch's own files, nothing else.
    for (const auto& entry : fs::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        const bool run = std::find(drives.names().begin(), drives.names().end(), name) != drives.names().end();
        EXPECT_TRUE(run || name == "broken" || batch_manifest::is_batch_file_name(name)) << name;
    }
    // Nothing of any run lands in the manifest's folder: every output went into the run's own folder.
    EXPECT_FALSE(fs::exists(drives.path() / "out"));
    EXPECT_FALSE(fs::exists(drives.path() / "Pathscore.err"));
}

nlohmann::json read_json(const fs::path& path) { return nlohmann::json::parse(read_text(path.string())); }

// The fleet summary against independent truth: the errors of every compared epoch of every run, read from
// the runs' difference records and sorted together.
void expect_fleet_matches_sorted_errors(const drive_set& drives, const fs::path& out) {
    const nlohmann::json fleet = read_json(out / "FLEET_SUMMARY.json");
    std::int64_t compared = 0;
    for (const std::string& name : drives.names()) {
        const fs::path summary = out / name / (name + "_SUMMARY.json");
        ASSERT_TRUE(fs::exists(summary)) << name;
        compared += read_json(summary)["epochs"]["compared"].get<std::int64_t>();
    }
    const std::vector<double> errors = drives.horizontal_errors(out);
    ASSERT_GT(errors.size(), 8u * 1000u);
    EXPECT_EQ(fleet["epochs"]["compared"].get<std::int64_t>(), compared);
    EXPECT_EQ(fleet["position_error_m"]["horizontal"]["count"].get<std::size_t>(), errors.size());
    for (const auto& [key, p] : {std::pair<const char*, double>{"p50", 50.0}, {"p68", 68.0}, {"p95", 95.0},
                                 {"p99", 99.0}, {"p99_9", 99.9}}) {
        // The smallest error with at least p % of the errors at or below it.
        const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(errors.size()) - 1e-9));
        const double exact = errors[std::max<std::size_t>(rank, 1) - 1];
        // The difference records carry 12 decimals; the sketch's 0.1 % is far wider.
        EXPECT_NEAR(fleet["position_error_m"]["horizontal"][key].get<double>(), exact, 1e-3 * exact) << key;
    }
    EXPECT_NEAR(fleet["position_error_m"]["horizontal"]["max"].get<double>(), errors.back(), 1e-9);
    EXPECT_EQ(fleet["runs"]["finished"], 8);
    EXPECT_EQ(fleet["runs"]["failed"], 1);
    EXPECT_EQ(fleet["failed_runs"][0]["name"], "broken");
    EXPECT_EQ(fleet["failed_runs"][0]["exit_code"], 2);
}

// A text of a page as it reads: tags dropped, the character references that escaping writes undone.
std::string page_text(std::string html) {
    html = std::regex_replace(html, std::regex("<[^>]*>"), "");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                                   {"&#39;", "'"}, {"&amp;", "&"}})
        for (std::size_t at = html.find(from); at != std::string::npos; at = html.find(from, at + to.size()))
            html.replace(at, from.size(), to);
    return html;
}

// A link's percent-encoded bytes decoded.
std::string link_path(const std::string& link) {
    std::string path;
    for (std::size_t i = 0; i < link.size(); ++i) {
        if (link[i] == '%' && i + 2 < link.size()) {
            path += static_cast<char>(std::stoi(link.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += link[i];
        }
    }
    return path;
}

// The cells of the runs table's row of a run, as they read.
std::vector<std::string> run_row(const std::string& page, const std::string& name) {
    const std::size_t start = page.find("<tr id=\"run-" + name + "\">");
    if (start == std::string::npos) return {};
    const std::string row = page.substr(start, page.find("</tr>", start) - start);
    std::vector<std::string> cells;
    const std::regex cell("<td[^>]*>(.*?)</td>");
    for (auto it = std::sregex_iterator(row.begin(), row.end(), cell); it != std::sregex_iterator(); ++it)
        cells.push_back(page_text((*it)[1]));
    return cells;
}

// The value of a row of the fleet's summary table, as it reads.
std::string summary_value(const std::string& page, const std::string& name) {
    const std::string head = "<tr><th>" + name + "</th><td class=\"value\">";
    const std::size_t at = page.find(head);
    if (at == std::string::npos) return "(no row " + name + ")";
    return page_text(page.substr(at + head.size(), page.find("</td>", at) - at - head.size()));
}

// Whether a page's text of a length is the figure: "<number> m", the number at least four significant
// digits (three decimals at least) and within half its last digit of the figure.
::testing::AssertionResult shows_metres(const std::string& text, const nlohmann::json& figure) {
    std::smatch m;
    if (!std::regex_match(text, m, std::regex("([0-9]+)\\.([0-9]+) m")))
        return ::testing::AssertionFailure() << "\"" << text << "\" is no length in metres";
    const double value = std::stod(m[1].str() + "." + m[2].str());
    const std::size_t decimals = m[2].length();
    const std::string digits = std::to_string(std::stoll(m[1].str() + m[2].str()));
    const double expected = figure.get<double>();
    if (decimals < 3 || digits.size() < 4 || std::fabs(value - expected) > 0.5 * std::pow(10.0, -double(decimals)) + 1e-12)
        return ::testing::AssertionFailure() << "\"" << text << "\" for " << expected;
    return ::testing::AssertionSuccess();
}

// The fleet's page: opened in headless Chromium without a word, every image decoded (by the browser and by
// libpng, at the size the page states), every link a run's page, every figure the fleet summary's or the
// run summary's it stands for, every text escaped.
void expect_fleet_page(const drive_set& drives, const fs::path& out) {
    const std::string page = read_text((out / "FLEET_REPORT.html").string());
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.find("{{"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos) << "the page must work offline";
    EXPECT_EQ(read_text((out / "FLEET_REPORT_gnuplot.log").string()), "");

    // The fleet's figures.
    const nlohmann::json fleet = read_json(out / "FLEET_SUMMARY.json");
    const nlohmann::json& position = fleet["position_error_m"];
    EXPECT_EQ(summary_value(page, "Runs"), "8 of 9 finished, 1 failed, 0 missed their requirements");
    EXPECT_EQ(summary_value(page, "Epochs compared"),
              fmt::format("{} of {} analysed (100.0 %)", fleet["epochs"]["compared"].get<std::int64_t>(),
                          fleet["epochs"]["analysed"].get<std::int64_t>()));
    EXPECT_TRUE(shows_metres(summary_value(page, "CEP (horizontal 50 %)"), position["horizontal"]["cep"]));
    EXPECT_TRUE(shows_metres(summary_value(page, "R95 (horizontal 95 %)"), position["horizontal"]["r95"]));
    EXPECT_TRUE(shows_metres(summary_value(page, "Horizontal maximum"), position["horizontal"]["max"]));
    EXPECT_TRUE(shows_metres(summary_value(page, "Vertical 95 %"), position["vertical"]["p95"]));
    const std::string requirement = summary_value(page, "Requirement horizontal_95");
    const std::string met = "met: at most 5.000 m (the strictest limit of the runs), value ";
    ASSERT_EQ(requirement.substr(0, met.size()), met);
    EXPECT_TRUE(shows_metres(requirement.substr(met.size()), position["horizontal"]["p95"]));

    // Each run's row holds its own summary's figures, and its name links to its own page.
    int links = 0;
    const std::regex link("<a href=\"([^\"]+)\">([^<]+)</a>");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it) {
        const std::string name = page_text((*it)[2]);
        const fs::path target = out / link_path((*it)[1]);
        ASSERT_TRUE(fs::is_regular_file(target)) << (*it)[1];
        EXPECT_EQ(fs::canonical(target), fs::canonical(out / name / (name + "_REPORT.html")));
        EXPECT_NE(read_text(target.string()).find("<h1>" + name + "</h1>"), std::string::npos) << name;
        ++links;
    }
    EXPECT_EQ(links, 8);
    for (const std::string& name : drives.names()) {
        const nlohmann::json run = read_json(out / name / (name + "_SUMMARY.json"));
        const std::vector<std::string> cells = run_row(page, name);
        ASSERT_EQ(cells.size(), 11u) << name;
        EXPECT_EQ(cells[0], name);
        EXPECT_EQ(cells[1], run["input"]["file"].get<std::string>());
        // Plain seconds: from the first compared epoch, and how long.
        EXPECT_EQ(cells[2], fmt::format("{:.3f} s{:.3f} s", run["compared_span"]["first"].get<double>(),
                                        run["compared_span"]["seconds"].get<double>()));
        EXPECT_EQ(cells[3], std::to_string(run["epochs"]["compared"].get<std::int64_t>()));
        EXPECT_TRUE(shows_metres(cells[4], run["position_error_m"]["horizontal"]["cep"]));
        EXPECT_TRUE(shows_metres(cells[5], run["position_error_m"]["horizontal"]["r95"]));
        EXPECT_TRUE(shows_metres(cells[6], run["position_error_m"]["vertical"]["p95"]));
        EXPECT_TRUE(shows_metres(cells[7], run["position_error_m"]["horizontal"]["max"]));
        // The factor k as every table prints a figure: four significant digits at least.
        EXPECT_EQ(cells[8], accuracy_summary::figure_text(run["consistency"]["sigma_factor"].get<double>(), 1));
        EXPECT_EQ(cells[9], "met (2 of 2)");
        EXPECT_EQ(cells[10], "0");
    }
    // The drive in a folder named with XML's special characters: escaped on the page, intact as it reads.
    EXPECT_NE(page.find("drives/a&amp;b &lt;c&gt;/trajectory.txt"), std::string::npos);
    EXPECT_EQ(run_row(page, "broken").back(), "2");
    EXPECT_NE(page_text(page).find("broken (exit code 2): FATAL: "), std::string::npos);

    // Every file of the fleet's page is one of the batch's own files: a run cannot take its name, and a new
    // batch in the folder replaces it.
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.is_regular_file()) {
            EXPECT_TRUE(batch_manifest::is_batch_file_name(entry.path().filename().string())) << entry.path();
        }
    }

    // Both figures decode, at the size the page gives them, in libpng and in the browser.
    const std::regex img("<img src=\"([^\"]+)\" alt=\"[^\"]*\" width=\"([0-9]+)\" height=\"([0-9]+)\"");
    std::size_t images = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), img); it != std::sregex_iterator(); ++it, ++images) {
        const test_support::png_image image = test_support::png_image::read((out / link_path((*it)[1])).string());
        EXPECT_EQ(image.width, std::stoi((*it)[2])) << (*it)[1];
        EXPECT_EQ(image.height, std::stoi((*it)[3])) << (*it)[1];
    }
    EXPECT_EQ(images, 2u);
    if (test_support::chromium().empty()) {
        std::cout << "chromium is not installed: the fleet page was not opened in a browser\n";
        return;
    }
    const test_support::page_in_browser opened =
        test_support::open_in_browser(out / "FLEET_REPORT.html", out / "browser_profile", out / "fleet_shot.png", 1280, 2400);
    ASSERT_TRUE(opened.opened) << opened.failure;
    EXPECT_EQ(opened.messages, "");
    ASSERT_EQ(opened.image_widths.size(), images);
    for (const int width : opened.image_widths) EXPECT_GT(width, 0);
}

}  // namespace

TEST(batch_runner, runs_a_manifest_through_gnu_parallel_each_run_in_its_own_folder) {
    if (run_command("parallel --version", fs::temp_directory_path()).exit_code != 0)
        GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
    const drive_set drives;
    const auto batch = run_command("timeout 300 " + exe + " batch manifest.csv --jobs 2 --out runs", drives.path());
    EXPECT_EQ(batch.exit_code, 2) << batch.out << batch.err;  // a run failed
    const fs::path out = drives.path() / "runs";
    expect_runs_and_broken_run_reported(drives, out, batch.out);
    expect_fleet_matches_sorted_errors(drives, out);
    expect_fleet_page(drives, out);

    // The same fleet merged again from the batch folder, and two runs merged from their summaries alone.
    const auto again = run_command(exe + " merge runs --out again", drives.path());
    EXPECT_EQ(again.exit_code, 2) << again.out << again.err;
    EXPECT_EQ(read_json(drives.path() / "again/FLEET_SUMMARY.json")["sketches"],
              read_json(out / "FLEET_SUMMARY.json")["sketches"]);
    const auto two = run_command(exe + " merge runs/d1/d1_SUMMARY.json runs/d2/d2_SUMMARY.json", drives.path());
    EXPECT_EQ(two.exit_code, 0) << two.out << two.err;
    const nlohmann::json pair = read_json(drives.path() / "FLEET_SUMMARY.json");
    EXPECT_EQ(pair["epochs"]["compared"], read_json(out / "d1/d1_SUMMARY.json")["epochs"]["compared"].get<std::int64_t>() +
                                              read_json(out / "d2/d2_SUMMARY.json")["epochs"]["compared"].get<std::int64_t>());
    // A summary on its own does not tell its run's exit code: it stays empty.
    EXPECT_NE(read_text((drives.path() / "FLEET_RUNS.csv").string()).find("\n\"d2\",,"), std::string::npos);
    // Its page links each run's page from where the fleet's page is.
    const std::string pair_page = read_text((drives.path() / "FLEET_REPORT.html").string());
    EXPECT_NE(pair_page.find("<a href=\"runs/d1/d1_REPORT.html\">d1</a>"), std::string::npos) << pair_page;
    // Without gnuplot the fleet's page is written all the same and says why it has no figure.
    fs::create_directory(drives.path() / "no_programs");
    const auto bare = run_command("PATH='" + (drives.path() / "no_programs").string() + "' " + exe +
                                      " merge runs --out bare",
                                  drives.path());
    EXPECT_EQ(bare.exit_code, 2) << bare.out << bare.err;
    const std::string bare_page = read_text((drives.path() / "bare/FLEET_REPORT.html").string());
    EXPECT_NE(bare_page.find("The figures were not drawn: gnuplot could not be started"), std::string::npos) << bare_page;
    EXPECT_EQ(bare_page.find("<img"), std::string::npos);
    EXPECT_NE(bare.out.find("figures not drawn: gnuplot could not be started"), std::string::npos) << bare.out;
    EXPECT_NE(two.out.find("  d2: exit code unknown (a summary on its own)\n"), std::string::npos) << two.out;

    // One job a run, all of them started although one failed.
    const std::string joblog = read_text((out / "parallel_joblog.txt").string());
    EXPECT_EQ(std::count(joblog.begin(), joblog.end(), '\n'), 1 + 9) << joblog;
}

TEST(batch_runner, wrong_command_lines_exit_1_and_faulty_manifests_exit_2_before_anything_runs) {
    temp_dir dir;
    write_text(dir.file("bad.csv"), "name,options\n../x,a.xml\n");
    write_text(dir.file("good.csv"), "name,options\nx,a.xml\n");
    write_text(dir.file("own_files.csv"), "name,options\nbatch.json,a.xml\nFLEET_RUNS.csv,a.xml\nslurm-7_1.out,a.xml\n");
    fs::create_directory(dir.path() / "used");
    write_text(dir.file("used/keep.txt"), "not a batch");
    const struct {
        const char* args;
        int exit_code;
        const char* message;
    } cases[] = {
        {"batch", 1, "no manifest given"},
        {"batch good.csv --jobs 0", 1, "--jobs needs a whole number of at least 1"},
        {"batch good.csv --jobs", 1, "--jobs needs a value"},
        {"batch good.csv --no-wait", 1, "--no-wait goes with --slurm"},
        {"batch good.csv --frobnicate", 1, "unknown option --frobnicate"},
        {"batch bad.csv", 2, "row 2: the name \"../x\""},
        {"batch missing.csv", 2, "Unable to open the batch manifest"},
        {"batch good.csv --out used", 2, "is not empty and holds no earlier batch"},
        {"batch good.csv --slurm --partition 'a b'", 2, "has a character other than"},
        // Run names that are files of the batch itself; a folder name Slurm would read as a pattern.
        {"batch own_files.csv", 2, "row 2: the name \"batch.json\" is the name of a file of the batch itself"},
        {"batch own_files.csv", 2, "row 4: the name \"slurm-7_1.out\" is the name of a file of the batch itself"},
        {"batch good.csv --slurm --out 'fleet%j'", 2, "which Slurm reads in the name of a task's output file"},
        {"merge", 1, "merge needs a batch folder or summary files"},
    };
    for (const auto& c : cases) {
        const auto result = run_command(exe + " " + c.args, dir.path());
        EXPECT_EQ(result.exit_code, c.exit_code) << c.args << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.args << "\n" << result.err;
    }
    // Nothing ran: no batch folder was made, and the folder in use is untouched.
    EXPECT_FALSE(fs::exists(dir.path() / "batch_out"));
    EXPECT_FALSE(fs::exists(dir.path() / "fleet%j"));
    EXPECT_EQ(read_text(dir.file("used/keep.txt")), "not a batch");
}

TEST(batch_runner, runs_the_same_manifest_as_a_slurm_job_array_on_a_one_node_cluster) {
    const drive_set drives;
    const fs::path cluster = drives.path() / "slurm";
    const auto started = run_command("timeout 90 " + sh_quoted(source_dir / "scripts/slurm_one_node.sh") + " start " +
                                         sh_quoted(cluster) + " 60",
                                     drives.path());
    struct stop_cluster {
        fs::path script, folder;
        ~stop_cluster() { run_command("timeout 60 " + sh_quoted(script) + " stop " + sh_quoted(folder), folder.parent_path()); }
    } stopper{source_dir / "scripts/slurm_one_node.sh", cluster};
    if (started.exit_code != 0)
        GTEST_SKIP() << "the one-node Slurm cluster cannot run here (exit " << started.exit_code << "): " << started.err;

    const std::string env = ". " + sh_quoted(cluster / "env") + " && ";
    const auto batch = run_command(env + "timeout 300 " + exe + " batch manifest.csv --slurm --out runs --time 10",
                                   drives.path());
    EXPECT_EQ(batch.exit_code, 2) << batch.out << batch.err;
    const fs::path out = drives.path() / "runs";
    expect_runs_and_broken_run_reported(drives, out, batch.out);
    const std::string script = read_text((out / "batch.sbatch").string());
    EXPECT_NE(script.find("#SBATCH --array=0-8\n"), std::string::npos) << script;
    EXPECT_NE(script.find("#SBATCH --time=10\n"), std::string::npos) << script;
    int task_logs = 0;
    for (const auto& entry : fs::directory_iterator(out)) task_logs += entry.path().filename().string().rfind("slurm-", 0) == 0;
    EXPECT_EQ(task_logs, 9);
    expect_fleet_matches_sorted_errors(drives, out);

    // A batch folder whose name a shell or Slurm could misread reaches sbatch, the script and squeue as data.
    write_text((drives.path() / "two.csv").string(),
               "name,template,trajectory,reference\nd1,drive.xml.in,drives/d1/trajectory,drives/d1/reference\n"
               "broken,drive.xml.in,drives/none/trajectory,drives/d1/reference\n");
    const std::string hostile = "s l'\"$(touch PWNED9){}`touch PWNED9`";
    const auto odd = run_command(env + "timeout 300 " + exe + " batch two.csv --slurm --time 10 --out 's l'\\''\"$(touch "
                                       "PWNED9){}`touch PWNED9`'",
                                 drives.path());
    EXPECT_EQ(odd.exit_code, 2) << odd.out << odd.err;
    EXPECT_EQ(read_text((drives.path() / hostile / "d1/exit_code").string()), "0\n") << odd.out << odd.err;
    EXPECT_EQ(read_text((drives.path() / hostile / "broken/exit_code").string()), "2\n");
    int odd_logs = 0;
    for (const auto& entry : fs::directory_iterator(drives.path() / hostile))
        odd_logs += entry.path().filename().string().rfind("slurm-", 0) == 0;
    EXPECT_EQ(odd_logs, 2);
    for (const auto& entry : fs::recursive_directory_iterator(drives.path()))
        EXPECT_NE(entry.path().filename(), "PWNED9") << entry.path();

    // The same fleet as through GNU parallel: the same figures, counts and merged sketches.
    const auto local = run_command("timeout 300 " + exe + " batch manifest.csv --jobs 2 --out local", drives.path());
    EXPECT_EQ(local.exit_code, 2) << local.out << local.err;
    const nlohmann::json on_slurm = read_json(out / "FLEET_SUMMARY.json");
    const nlohmann::json on_parallel = read_json(drives.path() / "local/FLEET_SUMMARY.json");
    for (const char* key : {"runs", "epochs", "position_error_m", "velocity_error_mps", "attitude_error_deg",
                            "consistency", "requirements", "sketches"})
        EXPECT_EQ(on_slurm.value(key, nlohmann::json()), on_parallel.value(key, nlohmann::json())) << key;
}

namespace {

bool parallel_available() { return run_command("parallel --version", fs::temp_directory_path()).exit_code == 0; }

// Every file below dir named `name`.
std::vector<fs::path> files_named(const fs::path& dir, const std::string& name) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.path().filename() == name) found.push_back(entry.path());
    return found;
}

}  // namespace

// Any batch.json made its folder an "earlier batch", and every run name of the new manifest was then removed
// with everything in it: a run named "drives" wiped the user's drives/ folder.
TEST(batch_runner, an_earlier_batch_is_known_by_its_own_batch_json_and_only_its_clean_run_folders_are_replaced) {
    if (!parallel_available()) GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
    temp_dir dir;
    // Two runs that fail at once (their options file does not exist): enough to make run folders.
    write_text(dir.file("manifest.csv"), "name,options\ndrives,missing.xml\nother,missing.xml\n");
    const auto batch = [&](const std::string& out) {
        return run_command("timeout 120 " + exe + " batch manifest.csv --out " + out, dir.path());
    };
    const auto keeps = [&](const std::string& file) { return read_text(dir.file(file)) == "mine\n"; };

    // A folder of the user's with a batch.json of its own.
    fs::create_directories(dir.path() / "user/drives");
    write_text(dir.file("user/drives/keep.txt"), "mine\n");
    for (const std::string& record : {std::string("{\"runs\": [{\"name\": \"drives\"}]}"), std::string("not json"),
                                      std::string("{\"format\": 1, \"runs\": [{\"name\": \"../user/drives\", "
                                                  "\"folder\": \"/elsewhere/drives\"}]}")}) {
        write_text(dir.file("user/batch.json"), record);
        const auto refused = batch("user");
        EXPECT_EQ(refused.exit_code, 2) << record << "\n" << refused.err;
        EXPECT_NE(refused.err.find("was not written by pathscore batch"), std::string::npos) << refused.err;
        EXPECT_TRUE(keeps("user/drives/keep.txt")) << record;
    }

    // A real earlier batch is replaced run folder by run folder.
    ASSERT_EQ(batch("fleet").exit_code, 2);
    ASSERT_TRUE(fs::exists(dir.path() / "fleet/drives/exit_code"));
    write_text(dir.file("fleet/drives/options.xml"), "stale\n");
    EXPECT_EQ(batch("fleet").exit_code, 2);
    EXPECT_FALSE(fs::exists(dir.path() / "fleet/drives/options.xml")) << "the earlier run folder was not replaced";
    EXPECT_TRUE(fs::exists(dir.path() / "fleet/drives/exit_code"));

    // ... unless a run folder holds a file no run writes, or a run's name is a folder the earlier batch does
    // not list.
    write_text(dir.file("fleet/drives/notes.txt"), "mine\n");
    auto refused = batch("fleet");
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.err.find("drives/notes.txt\" is not a file that a run of pathscore batch writes"),
              std::string::npos)
        << refused.err;
    EXPECT_TRUE(keeps("fleet/drives/notes.txt"));
    fs::remove(dir.path() / "fleet/drives/notes.txt");
    write_text(dir.file("manifest.csv"), "name,options\ndrives,missing.xml\nmine,missing.xml\n");
    fs::create_directories(dir.path() / "fleet/mine");
    write_text(dir.file("fleet/mine/keep.txt"), "mine\n");
    refused = batch("fleet");
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.err.find("fleet/mine\" exists and is not a run of the earlier batch"), std::string::npos)
        << refused.err;
    EXPECT_TRUE(keeps("fleet/mine/keep.txt"));
    EXPECT_TRUE(fs::exists(dir.path() / "fleet/other/exit_code")) << "a refused batch removed a run folder";
}

// The batch folder was written into GNU parallel's command template: "{=...=}" in it ran Perl code, and "{}"
// sent every task to another folder.
TEST(batch_runner, the_batch_folder_name_reaches_the_tasks_as_data) {
    if (!parallel_available()) GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
    temp_dir dir;
    fs::create_directories(dir.path() / "drive");
    const auto made = run_command(generator + " --epochs 300 --rate 10 --seed 3 --out drive", dir.path());
    ASSERT_EQ(made.exit_code, 0) << made.err;
    fs::copy_file(source_dir / "examples/batch/drive.xml.in", dir.path() / "drive.xml.in");
    write_text(dir.file("manifest.csv"),
               "name,template,trajectory,reference\nreal,drive.xml.in,drive/trajectory,drive/reference\n"
               "second,missing.xml.in,,\n");
    const char* const folders[] = {"x{=system(\"touch PWNED8\");$_=\"y\"=}", "a{}b", "c{1} {2}{3}",
                                   " lead and trail ", "q'\"$(touch PWNED8)`touch PWNED8`"};
    for (const std::string folder : folders) {
        std::string quoted = "'";
        for (const char c : folder) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        quoted += "'";
        const auto result = run_command("timeout 120 " + exe + " batch manifest.csv --out " + quoted, dir.path());
        EXPECT_EQ(result.exit_code, 2) << folder << "\n" << result.out << result.err;
        EXPECT_TRUE(files_named(dir.path(), "PWNED8").empty()) << folder << ": a command ran";
        const fs::path out = dir.path() / folder;
        EXPECT_EQ(read_text((out / "real/exit_code").string()), "0\n") << folder << "\n" << result.err;
        EXPECT_TRUE(fs::exists(out / "real/real_SUMMARY.json")) << folder;
        EXPECT_EQ(read_text((out / "second/exit_code").string()), "2\n") << folder;
        EXPECT_NE(result.out.find("Fleet: 1 of 2 runs finished, 1 failed"), std::string::npos) << result.out;
    }
}


// `pathscore merge FLEET_SUMMARY.json other_SUMMARY.json` wrote the fleet's summary over its first input; a
// summary that was a FIFO held the merge for ever, and one linked to /dev/zero was read until the memory ran
// out.
TEST(batch_runner, merge_reads_bounded_regular_summaries_and_never_writes_over_them) {
    temp_dir dir;
    fs::create_directories(dir.path() / "drive");
    ASSERT_EQ(run_command(generator + " --epochs 300 --rate 10 --seed 5 --out drive", dir.path()).exit_code, 0);
    std::string options = read_text((source_dir / "examples/batch/drive.xml.in").string());
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"${name}", "real"},
                                   {"${trajectory}", "drive/trajectory"},
                                   {"${reference}", "drive/reference"}})
        for (std::size_t at = options.find(from); at != std::string::npos; at = options.find(from, at))
            options.replace(at, from.size(), to);
    write_text(dir.file("real.xml"), options);
    fs::create_directory(dir.path() / "out");
    const auto run = run_command(exe + " real.xml", dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

    // A summary under a fleet's name is merged, never written over.
    fs::copy_file(dir.path() / "out/real_SUMMARY.json", dir.path() / "FLEET_SUMMARY.json");
    const std::string kept = read_text(dir.file("FLEET_SUMMARY.json"));
    const auto over = run_command("timeout 60 " + exe + " merge FLEET_SUMMARY.json out/real_SUMMARY.json", dir.path());
    EXPECT_EQ(over.exit_code, 2) << over.out << over.err;
    EXPECT_NE(over.err.find("The fleet's output \"./FLEET_SUMMARY.json\" is the same file as the input "
                            "\"FLEET_SUMMARY.json\""),
              std::string::npos)
        << over.err;
    EXPECT_EQ(read_text(dir.file("FLEET_SUMMARY.json")), kept);
    EXPECT_FALSE(fs::exists(dir.path() / "FLEET_RUNS.csv"));

    // Summaries that are no bounded regular file: each a failed run with its reason, the others merged.
    ASSERT_EQ(mkfifo(dir.file("fifo_SUMMARY.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.path() / "zero_SUMMARY.json");
    write_text(dir.file("large_SUMMARY.json"), "{}");
    fs::resize_file(dir.path() / "large_SUMMARY.json", (std::uintmax_t{64} << 20) + 1);
    const auto merged = run_command("timeout 60 " + exe +
                                        " merge --out fleet out/real_SUMMARY.json fifo_SUMMARY.json zero_SUMMARY.json "
                                        "large_SUMMARY.json",
                                    dir.path());
    EXPECT_EQ(merged.exit_code, 2) << merged.out << merged.err;
    const nlohmann::json fleet = read_json(dir.path() / "fleet/FLEET_SUMMARY.json");
    EXPECT_EQ(fleet["runs"]["finished"], 1) << fleet.dump(2);
    EXPECT_EQ(fleet["runs"]["failed"], 3) << fleet.dump(2);
    const std::string runs = read_text(dir.file("fleet/FLEET_RUNS.csv"));
    for (const auto& [name, reason] : {std::pair<std::string, std::string>{"fifo", "is not a regular file (a FIFO)"},
                                       {"zero", "is not a regular file (a character device)"},
                                       {"large", "is larger than 67108864 bytes"}}) {
        const std::size_t row = runs.find("\n\"" + name + "\",");
        ASSERT_NE(row, std::string::npos) << runs;
        EXPECT_NE(runs.substr(row, runs.find('\n', row + 1) - row).find(reason), std::string::npos) << name << runs;
    }

    // The batch's record is read the same way: a FIFO fails the merge at once, naming it.
    fs::create_directory(dir.path() / "batch");
    ASSERT_EQ(mkfifo(dir.file("batch/batch.json").c_str(), 0600), 0);
    const auto record = run_command("timeout 60 " + exe + " merge batch --out fleet2", dir.path());
    EXPECT_EQ(record.exit_code, 2) << record.out << record.err;
    EXPECT_NE(record.err.find("batch/batch.json\": is not a regular file (a FIFO)"), std::string::npos) << record.err;
}

// GNU parallel opened its job log in the batch folder itself and wrote it through a link planted there.
TEST(batch_runner, gnu_parallel_never_writes_its_job_log_through_a_planted_link) {
    if (!parallel_available()) GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
    temp_dir dir;
    write_text(dir.file("manifest.csv"), "name,options\nfirst,missing.xml\nsecond,missing.xml\n");
    write_text(dir.file("victim.txt"), "keep\n");
    ASSERT_EQ(run_command("timeout 120 " + exe + " batch manifest.csv --out fleet", dir.path()).exit_code, 2);
    fs::remove(dir.path() / "fleet/parallel_joblog.txt");
    fs::create_symlink(dir.path() / "victim.txt", dir.path() / "fleet/parallel_joblog.txt");
    const auto again = run_command("timeout 120 " + exe + " batch manifest.csv --out fleet", dir.path());
    EXPECT_EQ(again.exit_code, 2) << again.out << again.err;
    EXPECT_EQ(read_text(dir.file("victim.txt")), "keep\n");
    EXPECT_FALSE(fs::is_symlink(dir.path() / "fleet/parallel_joblog.txt"));
    const std::string joblog = read_text(dir.file("fleet/parallel_joblog.txt"));
    EXPECT_EQ(std::count(joblog.begin(), joblog.end(), '\n'), 1 + 2) << joblog;
    for (const auto& entry : fs::directory_iterator(dir.path() / "fleet"))
        EXPECT_EQ(entry.path().filename().string().rfind("parallel_work", 0), std::string::npos) << entry.path();
}
