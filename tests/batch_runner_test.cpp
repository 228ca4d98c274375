// Runs real batches of generated drives: through GNU parallel, and through a one-node Slurm cluster that
// the test starts in a scratch folder (skipped, with the reason, where its daemons cannot run).
#include "batch_runner.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
    // Nothing of any run lands in the manifest's folder: every output went into the run's own folder.
    EXPECT_FALSE(fs::exists(drives.path() / "out"));
    EXPECT_FALSE(fs::exists(drives.path() / "Pathscore.err"));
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

    // One job a run, all of them started although one failed.
    const std::string joblog = read_text((out / "parallel_joblog.txt").string());
    EXPECT_EQ(std::count(joblog.begin(), joblog.end(), '\n'), 1 + 9) << joblog;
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
}
