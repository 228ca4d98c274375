#include <csignal>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fault_injection.h"
#include "batch/batch_manifest.h"
#include "batch/batch_runner.h"
#include "e_any.h"
#include "batch/fleet_report_writer.h"
#include "batch/fleet_summary.h"
#include "monitoring/err_item.h"
#include "pathscore_driver.h"
#include "pathscore_revision.h"
#include "pathscore_templates.h"

namespace {

constexpr const char* version = PATHSCORE_VERSION;

void print_usage(std::ostream& os) {
    os << "Usage: pathscore_opfile.exe <options_XML_file>" << std::endl;
}

void print_batch_usage(std::ostream& os) {
    os << "       pathscore batch MANIFEST.csv [--out FOLDER] [--jobs N] [--slurm [--no-wait] [--partition P]\n"
          "                       [--time T] [--mem M] [--cpus-per-task C]]\n"
          "       pathscore merge [--out FOLDER] (BATCH_FOLDER | SUMMARY.json...)"
       << std::endl;
}

struct usage_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The pathscore program itself, absolute, for the runs and tasks of a batch.
std::string own_program(const char* argv0) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::absolute(argv0).string() : self.string();
}

int positive_number(const std::string& option, const std::string& text) {
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || value < 1) throw usage_error(option + " needs a whole number of at least 1, not \"" + text + "\"");
    return value;
}

// Merges the runs into the fleet summary in folder, shows it, and gives the fleet's exit code.
int finish_fleet(std::vector<fleet_run> runs, const std::string& folder, std::vector<std::string> inputs) {
    // The fleet's files are checked against everything merged before any is written, as a run's outputs are.
    for (const fleet_run& run : runs) inputs.push_back(run.summary_file);
    if (const std::vector<std::string> clashes = fleet_summary::output_clashes(folder, inputs); !clashes.empty())
        throw e_IO(clashes.front(), "pathscore", "merge");
    for (const fleet_run& run : runs)
        std::cout << "  " << err_item::console_text(run.name) << ": "
                  << (run.exit_code       ? "exit " + std::to_string(*run.exit_code)
                      : run.summary_only ? std::string("exit code unknown (a summary on its own)")
                                          : std::string("did not finish"))
                  << "\n";
    const fleet_summary fleet(std::move(runs));
    std::filesystem::create_directories(folder);
    fleet.write(folder);
    const fleet_report_writer::outcome page = fleet_report_writer::write(fleet, folder);
    std::cout << fleet.console_text() << "Fleet summary: " << folder << "/FLEET_SUMMARY.json\nFleet page: " << page.page_path
              << (page.not_drawn.empty() ? "" : " (figures not drawn: " + page.not_drawn + ")") << std::endl;
    return fleet.exit_code();
}

int run_batch(const std::vector<std::string>& args, const char* argv0) {
    std::string manifest_path;
    batch_settings settings;
    settings.pathscore = own_program(argv0);
    bool jobs_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw usage_error(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--out") settings.out_folder = value();
        else if (arg == "--jobs") { settings.jobs = positive_number(arg, value()); jobs_given = true; }
        else if (arg == "--slurm") settings.slurm = true;
        else if (arg == "--no-wait") settings.wait = false;
        else if (arg == "--partition") settings.partition = value();
        else if (arg == "--time") settings.time_limit = value();
        else if (arg == "--mem") settings.memory = value();
        else if (arg == "--cpus-per-task") settings.cpus_per_task = value();
        else if (!arg.empty() && arg[0] == '-') throw usage_error("unknown option " + arg);
        else if (manifest_path.empty()) manifest_path = arg;
        else throw usage_error("one manifest only: " + arg);
    }
    if (manifest_path.empty()) throw usage_error("no manifest given");
    if (!settings.wait && !settings.slurm) throw usage_error("--no-wait goes with --slurm");
    // On Slurm, --jobs limits the array's tasks at once; without it the cluster decides.
    if (settings.slurm && !jobs_given) settings.jobs = 0;

    const batch_manifest manifest(manifest_path);
    batch_runner runner(manifest, settings);
    runner.prepare();
    if (settings.slurm) {
        const std::string job = runner.run_slurm();
        if (!settings.wait) {
            std::cout << "Submitted Slurm job array " << job << " (" << manifest.runs().size()
                      << " runs). When it has ended: pathscore merge " << settings.out_folder << std::endl;
            return 0;
        }
    } else {
        runner.run_parallel();
    }
    return finish_fleet(batch_runner::fleet_runs(settings.out_folder), settings.out_folder,
                        {batch_runner::record_path(settings.out_folder)});
}

int run_merge(const std::vector<std::string>& args) {
    std::string out;
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--out") {
            if (i + 1 >= args.size()) throw usage_error("--out needs a value");
            out = args[++i];
        } else if (!args[i].empty() && args[i][0] == '-') {
            throw usage_error("unknown option " + args[i]);
        } else {
            inputs.push_back(args[i]);
        }
    }
    if (inputs.empty()) throw usage_error("merge needs a batch folder or summary files");
    namespace fs = std::filesystem;
    if (inputs.size() == 1 && fs::is_directory(inputs[0]))
        return finish_fleet(batch_runner::fleet_runs(inputs[0]), out.empty() ? inputs[0] : out,
                            {batch_runner::record_path(inputs[0])});

    std::vector<fleet_run> runs;
    for (const std::string& file : inputs) {
        fleet_run run;
        run.name = fs::path(file).stem().string();
        if (const std::size_t suffix = run.name.rfind("_SUMMARY"); suffix != std::string::npos) run.name.erase(suffix);
        run.summary_file = file;
        // A summary on its own says that its run finished, not with which exit code: its requirements tell
        // the rest.
        run.summary_only = true;
        fleet_summary::read_summary(run);
        runs.push_back(std::move(run));
    }
    if (out.empty()) out = ".";
    return finish_fleet(std::move(runs), out, {});
}

int run_batch_task(const std::vector<std::string>& args) {
    if (args.size() != 2) throw usage_error("batch-task needs BATCH_FOLDER INDEX");
    std::size_t used = 0;
    const unsigned long index = std::stoul(args[1], &used);
    if (used != args[1].size()) throw usage_error("batch-task: \"" + args[1] + "\" is no index");
    return batch_runner::run_task(args[0], index);
}

}  // namespace

/// Exit codes: 0 a finished run, 1 a wrong command line or an unexpected failure, 2 a run that ended on
/// its failure path (the error report says why), 3 a finished run that missed a requirement of its options.
/// For `batch` and `merge`: 0 every run finished, 2 a run failed or the batch could not be run, 3 every run
/// finished but a requirement was missed by a run or by the fleet.
int main(int argc, char** argv) {
    // A closed console (pathscore ... | head) makes writes to it fail instead of ending the run with every
    // output lost.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << "pathscore " << version << "\n" << pathscore_templates::help("pathscore");
        std::cout << "\nMany runs at once:\n";
        print_batch_usage(std::cout);
        std::cout << "batch and merge exit with 0 when every run finished and met its requirements, 2 when a run failed,\n"
                     "3 when every run finished but a run or the whole fleet missed a requirement.\n";
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--template") == 0) {
        std::cout << pathscore_templates::minimal_options();
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--template") == 0) {
        if (const std::optional<std::string> text = pathscore_templates::options_template(argv[2])) {
            std::cout << *text;
            return 0;
        }
        std::cerr << "[ERROR]: There is no template \"" << err_item::console_text(argv[2])
                  << "\"; the templates are: " << pathscore_templates::template_names()
                  << " (--template alone prints the short one of a first comparison)" << std::endl;
        return 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--metadata-template") == 0) {
        std::cout << pathscore_templates::metadata();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        // The version, then the commit the program was built from ("unknown" for a build outside git).
        std::cout << version << " (revision " << PATHSCORE_REVISION << ")" << std::endl;
        return 0;
    }

    const std::string command = argc >= 2 ? argv[1] : "";
    if (command == "batch" || command == "batch-task" || command == "merge") {
        const std::vector<std::string> args(argv + 2, argv + argc);
        try {
            if (command == "batch") return run_batch(args, argv[0]);
            if (command == "merge") return run_merge(args);
            return run_batch_task(args);
        } catch (const usage_error& e) {
            std::cerr << "[ERROR]: " << err_item::console_text(e.what()) << std::endl;
            print_batch_usage(std::cerr);
            return 1;
        } catch (const e_any& e) {
            std::cerr << "[ERROR]: " << err_item::console_text(e._description()) << std::endl;
            return 2;
        } catch (const std::exception& e) {
            std::cerr << "[ERROR]: " << err_item::console_text(e.what()) << std::endl;
            return 2;
        }
    }

    auto driver = std::make_unique<pathscore_driver>();
    if (argc != 2) {
        std::cerr << "[ERROR]: Incorrect console input" << std::endl;
        print_usage(std::cerr);
        return 1;
    }
    // Tests make the k-th file operation or thread start fail through this hook; it is idle otherwise.
    fault_injection::arm_from_environment();
    try {
        const bool finished = driver->run(argv[1]);
        const bool met = driver->requirements_met();
        driver.reset();  // every thread of the run has ended
        fault_injection::report_counts();
        if (!finished) return 2;
        return met ? 0 : 3;
    } catch (const std::exception& e) {
        std::cerr << "[FATAL] " << e.what() << std::endl;
        return 1;
    } catch (...) {
        std::cout << "[FATAL] Unexpected exception caught in the main execution:\n" << std::endl;
        return 1;
    }
}
