#include "batch/batch_runner.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "batch/bounded_json.h"
#include "e_any.h"
#include "markup_text.h"
#include "monitoring/err_item.h"
#include "input_file.h"
#include "output_file.h"
#include "private_folder.h"
#include "program_run.h"
#include "plan/output_names.h"
#include "options/options_file_parser.h"
#include "options/parse_errors.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* class_name = "batch_runner";
constexpr const char* batch_file = "batch.json";

[[noreturn]] void fail(const std::string& text, const std::string& method) {
    throw e_IO(text, class_name, method);
}

// Runs arguments[0] (looked up on PATH without a "/") with the other arguments, without a shell and
// without a time limit (a batch takes as long as its runs), in folder (empty: ours), its output and errors
// into the files given (truncated first). Gives its exit code, or 128 + the signal that ended it; throws
// e_IO naming the program when it could not be started or waited for.
int run_child(const std::vector<std::string>& arguments, const std::string& folder, const std::string& output_file,
              const std::string& error_file) {
    program_call call;
    call.program = arguments.at(0);
    call.arguments.assign(arguments.begin() + 1, arguments.end());
    call.work_folder = folder;
    call.output_file = output_file;
    call.error_file = error_file;
    call.truncate_files = true;
    call.time_limit = std::chrono::milliseconds::zero();
    const program_outcome outcome = run_program(call);
    if (!outcome.started || !outcome.failure.empty())
        fail("Unable to run \"" + call.program + "\" (" + outcome.failure + ")", "run_child");
    return outcome.signal != 0 ? 128 + outcome.signal : outcome.exit_code;
}

// A file of the batch, bounded as every input is (a regular file of at most fleet_summary::max_file_bytes: a
// FIFO or a link to /dev/zero is refused at once); why_not says why it was not read.
std::optional<std::string> read_file(const fs::path& path, std::string& why_not) {
    return read_regular_file(path.string(), fleet_summary::max_file_bytes, why_not);
}

// A file of the batch, empty when it is missing or cannot be read.
std::string read_file(const fs::path& path) {
    std::string why_not;
    return read_file(path, why_not).value_or(std::string());
}

// Never through a symbolic link planted under the file's name.
void write_file(const fs::path& path, const std::string& text) {
    std::FILE* out = open_output_stream(path.string());
    if (out == nullptr) fail("Unable to write \"" + path.string() + "\": " + output_open_failure(errno), "write_file");
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) fail("Unable to write \"" + path.string() + "\"", "write_file");
}

// Written beside and renamed into place, so that a reader never sees half a file.
void write_file_atomically(const fs::path& path, const std::string& text) {
    const fs::path part = path.string() + ".part";
    write_file(part, text);
    fs::rename(part, path);
}

std::string first_line(const std::string& text) {
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return {};
    const std::size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// One line: line ends and tabs become blanks, runs of blanks one blank.
std::string one_line(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool blank = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The text as one word of a POSIX shell: in single quotes, a quote inside written '\''.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A value of an #SBATCH line: letters, digits and _ . : , + = - only, so that it can be nothing but one word.
void check_sbatch_value(const std::string& option, const std::string& value) {
    for (const char c : value)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || std::string_view("_.:,+=-").find(c) != std::string_view::npos))
            throw e_any(fmt::format("The value \"{}\" of --{} has a character other than letters, digits and _ . : , + = -",
                                    value, option),
                        class_name, "batch_runner");
}

// The text under key of one object of batch.json (the batch, or one of its runs).
const std::string& text_at(const json& object, const char* key, const std::string& path) {
    const auto value = object.find(key);
    if (value == object.end() || !value->is_string())
        fail("\"" + path + "\" was not written by pathscore batch: no text \"" + key + "\"", "read_batch");
    return value->get_ref<const std::string&>();
}

// The batch recorded in out_folder, checked to hold what the batch's steps read: "pathscore",
// "working_folder", and "runs", each with its "name" and "folder".
json read_batch(const std::string& out_folder) {
    const fs::path path = fs::path(out_folder) / batch_file;
    if (!fs::exists(path)) fail("\"" + out_folder + "\" holds no batch (no " + batch_file + ")", "read_batch");
    std::string why_not;
    const std::optional<std::string> text = read_file(path, why_not);
    if (!text) fail("Unable to read \"" + path.string() + "\": " + why_not, "read_batch");
    json batch;
    try {
        batch = bounded_json::parse(*text);
    } catch (const e_I_parse_error& e) {
        fail("Unable to read \"" + path.string() + "\": " + e._description(), "read_batch");
    }
    const auto runs = batch.is_object() ? batch.find("runs") : batch.end();
    if (runs == batch.end() || !runs->is_array())
        fail("\"" + path.string() + "\" was not written by pathscore batch: no list of \"runs\"", "read_batch");
    text_at(batch, "pathscore", path.string());
    text_at(batch, "working_folder", path.string());
    for (const json& run : *runs) {
        if (!run.is_object()) fail("\"" + path.string() + "\" was not written by pathscore batch: a run is no object", "read_batch");
        text_at(run, "name", path.string());
        text_at(run, "folder", path.string());
    }
    return batch;
}

// The parse problems of an options file as one text.
std::string parse_problems(const options_file_parser& parser) {
    const std::unique_ptr<parse_errors> errors = parser.get_parse_errors();
    std::string text;
    for (int i = 1; i <= errors->get_number_of_errors(); ++i)
        text += (text.empty() ? "" : "; ") + one_line(errors->get_error(i)->_description());
    return text;
}

}  // namespace

batch_runner::batch_runner(const batch_manifest& manifest, batch_settings settings)
    : manifest_(manifest), settings_(std::move(settings)) {
    out_ = fs::absolute(settings_.out_folder).lexically_normal().string();
    while (out_.size() > 1 && out_.back() == '/') out_.pop_back();
    check_sbatch_value("partition", settings_.partition);
    check_sbatch_value("time", settings_.time_limit);
    check_sbatch_value("mem", settings_.memory);
    check_sbatch_value("cpus-per-task", settings_.cpus_per_task);
}

namespace {

// Whether a file of a run folder is one that a run of the batch writes: the options, the reason it could
// not be prepared, its console streams, its exit code, its error report, and its outputs (prefix NAME_).
bool is_run_file(const std::string& run_name, const std::string& file) {
    for (const char* known : {"options.xml", "prepare_error.txt", "stdout.txt", "stderr.txt", "exit_code",
                              "exit_code.part", "Pathscore.err"})
        if (file == known) return true;
    return file.size() > run_name.size() + 1 && file.compare(0, run_name.size() + 1, run_name + "_") == 0;
}

}  // namespace

std::vector<std::string> batch_runner::earlier_runs() const {
    const fs::path folder = out_;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(folder, ec);
    if (!fs::exists(status)) return {};
    if (!fs::is_directory(status)) fail("The batch folder \"" + out_ + "\" is not a folder", "prepare");
    if (fs::is_empty(folder, ec)) return {};

    // Only a batch.json in the form this program writes marks an earlier batch, and only the run folders
    // it lists are ours to replace.
    const fs::path record = folder / batch_file;
    if (!fs::is_regular_file(fs::symlink_status(record, ec)))
        fail("The batch folder \"" + out_ + "\" is not empty and holds no earlier batch: choose another with --out",
             "prepare");
    const auto not_ours = [&](const std::string& why) {
        fail("The batch folder \"" + out_ + "\" is not empty and its " + batch_file +
                 " was not written by pathscore batch (" + why + "): choose another folder with --out",
             "prepare");
    };
    json batch;
    try {
        batch = bounded_json::parse(read_file(record));
    } catch (const e_I_parse_error&) {
        not_ours("it is not JSON");
    }
    if (!batch.is_object() || batch.value("format", json()) != json(1)) not_ours("no \"format\": 1");
    const auto runs = batch.find("runs");
    if (runs == batch.end() || !runs->is_array()) not_ours("no list of \"runs\"");
    std::vector<std::string> names;
    for (const json& run : *runs) {
        const auto name_of = run.is_object() ? run.find("name") : run.end();
        const auto folder_of = run.is_object() ? run.find("folder") : run.end();
        if (name_of == run.end() || !name_of->is_string() || folder_of == run.end() || !folder_of->is_string())
            not_ours("a run without its name and folder");
        // Only OUT/NAME is ever removed; a batch folder that was moved keeps its old absolute folders.
        const std::string name = name_of->get<std::string>();
        if (!batch_manifest::is_valid_run_name(name) || fs::path(folder_of->get<std::string>()).filename().string() != name)
            not_ours("run \"" + err_item::quoted_value(name) + "\" is no run name of a batch");
        names.push_back(name);
    }

    // Each run folder of the earlier batch holds only what a run writes, or it is not replaced.
    for (const std::string& name : names) {
        const fs::path run_folder = folder / name;
        const fs::file_status run_status = fs::symlink_status(run_folder, ec);
        if (!fs::exists(run_status)) continue;
        if (!fs::is_directory(run_status))
            fail("\"" + run_folder.string() + "\", a run of the earlier batch in this folder, is not a folder: remove "
                 "it yourself or choose another folder with --out",
                 "prepare");
        for (const fs::directory_entry& entry : fs::directory_iterator(run_folder)) {
            const std::string file = entry.path().filename().string();
            if (!fs::is_regular_file(entry.symlink_status()) || !is_run_file(name, file))
                fail("\"" + entry.path().string() + "\" is not a file that a run of pathscore batch writes, so the "
                     "folder of the earlier run \"" + name + "\" is not replaced: move it away yourself or choose "
                     "another folder with --out",
                     "prepare");
        }
    }
    return names;
}

void batch_runner::prepare() {
    if (has_control_character(out_)) fail("The batch folder \"" + out_ + "\" has a control character", "prepare");
    // Slurm reads "%" in an --output file name as a pattern, and a "\" turns every pattern off.
    if (settings_.slurm && out_.find_first_of("%\\") != std::string::npos)
        fail("The batch folder \"" + out_ + "\" has a \"%\" or a \"\\\", which Slurm reads in the name of a task's "
             "output file: choose another with --out",
             "prepare");
    const std::vector<std::string> earlier = earlier_runs();
    const std::set<std::string> replaced(earlier.begin(), earlier.end());
    for (const batch_run_spec& run : manifest_.runs()) {
        std::error_code ec;
        const fs::path folder = fs::path(out_) / run.name;
        if (replaced.count(run.name) == 0 && fs::exists(fs::symlink_status(folder, ec)))
            fail("\"" + folder.string() + "\" exists and is not a run of the earlier batch in \"" + out_ +
                     "\": choose another folder with --out",
                 "prepare");
    }

    // Everything is checked: the earlier runs and the files of the batch itself go.
    for (const std::string& name : earlier) fs::remove_all(fs::path(out_) / name);
    for (const char* const* names : {batch_manifest::batch_file_names, output_names::fleet_file_names})
        for (const char* const* file = names; *file != nullptr; ++file) {
            std::error_code ec;
            const fs::path path = fs::path(out_) / *file;
            if (fs::is_regular_file(fs::symlink_status(path, ec))) fs::remove(path, ec);
        }
    fs::create_directories(out_);

    json batch = {{"format", 1},
                  {"manifest", manifest_.path()},
                  {"working_folder", manifest_.folder()},
                  {"pathscore", settings_.pathscore},
                  {"runs", json::array()}};
    for (const batch_run_spec& run : manifest_.runs()) {
        const fs::path folder = fs::path(out_) / run.name;
        fs::create_directories(folder);
        try {
            prepare_run(run, folder.string());
        } catch (const e_any& e) {
            fs::remove(folder / "options.xml");
            write_file(folder / "prepare_error.txt", one_line(e._description()) + "\n");
        }
        batch["runs"].push_back({{"name", run.name}, {"folder", folder.string()}});
    }
    write_file_atomically(fs::path(out_) / batch_file, batch.dump(2) + "\n");
}

void batch_runner::prepare_run(const batch_run_spec& run, const std::string& folder) const {
    const fs::path options = fs::path(folder) / "options.xml";
    std::string source = run.options_file;
    if (!run.template_file.empty()) {
        if (!fs::is_regular_file(run.template_file))
            fail("The template \"" + run.template_file + "\" is not a readable file", "prepare_run");
        write_file(options, batch_manifest::fill_template(read_file(run.template_file), run, run.template_file));
        source = options.string();
    } else if (!fs::is_regular_file(run.options_file)) {
        fail("The options file \"" + run.options_file + "\" is not a readable file", "prepare_run");
    }

    options_file_parser parser(source);
    try {
        parser.parse();
    } catch (const e_any&) {
        fail("The options file of run \"" + run.name + "\" cannot be read: " + parse_problems(parser), "prepare_run");
    }
    // The outputs, the error report and a log file go into the run's folder; everything else stays as the
    // options say, read from the manifest's folder.
    const std::string root = "op_file_pathscore";
    try {
        parser.set_current_label(root + "/pathscore_IO/output/device");
        parser.set_label_value(folder + "/" + run.name);
    } catch (const e_algorithm_object_not_found&) {
        fail("The options file of run \"" + run.name + "\" has no pathscore_IO/output/device", "prepare_run");
    }
    try {
        parser.set_current_label(root + "/pathscore_monitor/err/device");
        parser.set_attribute("type", "text_file");
        parser.set_label_value(folder + "/Pathscore.err");
    } catch (const e_algorithm_object_not_found&) {
        fail("The options file of run \"" + run.name + "\" has no pathscore_monitor/err/device", "prepare_run");
    }
    // Every file device of the log, not only the first: a later one would write outside the run's folder.
    try {
        parser.set_current_label(root + "/pathscore_monitor/log");
        const int devices = parser.get_number_of_sublabels("device");
        for (int i = 1; i <= devices; ++i) {
            parser.set_current_label(root + "/pathscore_monitor/log/device", i);
            try {
                const std::string type = parser.get_attribute("type");
                if (type == "text_file" || type == "binary_file")
                    parser.set_label_value(folder + "/" + run.name + "_log.xml");
            } catch (const e_algorithm_object_not_found&) {
                // A device without a type: the run reports that itself.
            }
        }
    } catch (const e_algorithm_object_not_found&) {
        // No log: the run reports that itself.
    }
    parser.write_file(options.string());
}

void batch_runner::run_parallel() {
    if (has_control_character(settings_.pathscore))
        fail("The path of pathscore \"" + settings_.pathscore + "\" has a control character", "run_parallel");
    // The command template holds no data: parallel reads "{...}" in it as its own replacement strings (Perl
    // code among them). The program, the batch folder and the run's index come from the columns of the
    // argument file, which parallel passes as they are (no trimming), quoted for its shell (-q).
    std::string rows;
    for (std::size_t i = 0; i < manifest_.runs().size(); ++i)
        rows += settings_.pathscore + "\t" + out_ + "\t" + std::to_string(i) + "\n";
    // parallel opens its job log itself and would follow a link planted under its name: it runs in a private
    // folder of the batch folder, where the names of its files are plain words too, and they are moved out
    // when it has ended.
    const private_folder work(out_, "parallel_work");
    if (!work.made()) fail("Unable to make a private folder for GNU parallel in \"" + out_ + "\": " + work.failure(), "run_parallel");
    write_file(fs::path(work.path()) / "tasks.txt", rows);
    const std::vector<std::string> arguments = {
        "parallel", "--will-cite", "--jobs", std::to_string(std::max(settings_.jobs, 1)), "--halt", "never",
        "--joblog", "./parallel_joblog.txt", "--colsep", "\t", "--trim", "n", "--arg-file", "./tasks.txt", "-q",
        "{1}", "batch-task", "{2}", "{3}"};
    const int code = run_child(arguments, work.path(), (fs::path(out_) / "parallel.out").string(),
                               (fs::path(out_) / "parallel.err").string());
    // parallel exits with the number of failed jobs (at most 101); 255 is a failure of its own.
    if (code > 101)
        fail(fmt::format("GNU parallel failed (exit code {}): {}", code,
                         one_line(read_file(fs::path(out_) / "parallel.err"))),
             "run_parallel");
    for (const char* file : {"tasks.txt", "parallel_joblog.txt"})
        if (const std::string why = work.move_out(file); !why.empty())
            fail(fmt::format("Unable to move GNU parallel's {} into \"{}\": {}", file, out_, why), "run_parallel");
}

std::string batch_runner::slurm_script_path() const { return (fs::path(out_) / "batch.sbatch").string(); }

std::string batch_runner::slurm_script() const {
    const std::size_t runs = manifest_.runs().size();
    std::string script = "#!/bin/sh\n";
    script += "# pathscore batch of " + one_line(manifest_.path()) + ": one array task a run; task i runs the\n";
    script += "# i-th run of batch.json in the batch folder and records its exit code there.\n";
    script += "#SBATCH --job-name=pathscore-batch\n";
    script += fmt::format("#SBATCH --array=0-{}{}\n", runs - 1,
                          settings_.jobs > 0 ? "%" + std::to_string(settings_.jobs) : std::string());
    const std::pair<const char*, const std::string*> resources[] = {{"partition", &settings_.partition},
                                                                     {"time", &settings_.time_limit},
                                                                     {"mem", &settings_.memory},
                                                                     {"cpus-per-task", &settings_.cpus_per_task}};
    for (const auto& [option, value] : resources) {
        if (value->empty()) continue;
        script += fmt::format("#SBATCH --{}={}\n", option, *value);
    }
    script += "exec " + shell_quoted(settings_.pathscore) + " batch-task " + shell_quoted(out_) +
              " \"$SLURM_ARRAY_TASK_ID\"\n";
    return script;
}

std::string batch_runner::run_slurm() {
    write_file(slurm_script_path(), slurm_script());
    const std::vector<std::string> arguments = {
        "sbatch", "--parsable", "--output=" + (fs::path(out_) / "slurm-%A_%a.out").string(), slurm_script_path()};
    const fs::path out_file = fs::path(out_) / "sbatch.out";
    const fs::path err_file = fs::path(out_) / "sbatch.err";
    const int code = run_child(arguments, manifest_.folder(), out_file.string(), err_file.string());
    // --parsable prints "JOBID" or "JOBID;CLUSTER".
    std::string job = first_line(read_file(out_file));
    job = job.substr(0, job.find(';'));
    if (job.empty() || job.find_first_not_of("0123456789") != std::string::npos)
        fail(fmt::format("sbatch did not submit the job array (exit code {}): {}", code,
                         one_line(read_file(err_file))),
             "run_slurm");
    if (settings_.wait) wait_for_slurm(job);
    return job;
}

bool batch_runner::in_slurm_queue(const std::string& job) const {
    const fs::path out_file = fs::path(out_) / "squeue.out";
    const int code = run_child({"squeue", "--noheader", "--jobs=" + job, "--format=%i"}, "", out_file.string(),
                               (fs::path(out_) / "squeue.err").string());
    // squeue lists pending and running tasks only; a job it no longer knows is an error, and gone as well.
    if (code != 0) return read_file(fs::path(out_) / "squeue.err").find("Invalid job id") == std::string::npos;
    return !first_line(read_file(out_file)).empty();
}

void batch_runner::wait_for_slurm(const std::string& job) const {
    auto all_recorded = [&] {
        for (const batch_run_spec& run : manifest_.runs())
            if (!fs::exists(fs::path(out_) / run.name / "exit_code")) return false;
        return true;
    };
    // Every task records its run's exit code as it ends; a task that never could (killed at its time
    // limit, lost with its node) shows as a job that left the queue with a run unrecorded.
    for (int step = 1; !all_recorded(); ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (step % 4 == 0 && !in_slurm_queue(job)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return;
        }
    }
}

int batch_runner::run_task(const std::string& out_folder, std::size_t index) {
    const json batch = read_batch(out_folder);  // checked: its runs, and each run's name and folder
    const std::string record = (fs::path(out_folder) / batch_file).string();
    const json& runs = *batch.find("runs");
    if (index >= runs.size())
        fail(fmt::format("The batch in \"{}\" has {} runs: no run {}", out_folder, runs.size(), index), "run_task");
    const fs::path folder = text_at(runs[index], "folder", record);
    const fs::path exit_file = folder / "exit_code";
    fs::remove(exit_file);

    int code = 0;
    const fs::path options = folder / "options.xml";
    if (!fs::exists(options)) {
        // Preparation failed: the run fails with the reason, the others go on.
        write_file(folder / "stderr.txt", read_file(folder / "prepare_error.txt"));
        code = 2;
    } else {
        try {
            code = run_child({text_at(batch, "pathscore", record), options.string()},
                             text_at(batch, "working_folder", record), (folder / "stdout.txt").string(),
                             (folder / "stderr.txt").string());
        } catch (const e_any& e) {
            write_file(folder / "stderr.txt", one_line(e._description()) + "\n");
            code = 127;
        }
    }
    write_file_atomically(exit_file, std::to_string(code) + "\n");
    return code;
}

std::string batch_runner::first_error_item(const std::string& err_file) {
    if (!fs::is_regular_file(err_file)) return {};
    try {
        options_file_parser parser(err_file);
        parser.parse();
        parser.set_current_label("err_file/err_log");
        const int items = parser.get_number_of_sublabels("err_item");
        for (int i = 1; i <= items; ++i) {
            parser.set_current_label("err_file/err_log/err_item", i);
            parser.set_current_sublabel("status");
            const std::string status = parser.get_label_value();
            parser.backtrack();
            if (status != "ERROR" && status != "FATAL") continue;
            std::string description;
            try {
                parser.set_current_sublabel("description");
                description = parser.get_label_value();
            } catch (const e_algorithm_object_not_found&) {
            }
            return one_line(status + ": " + description);
        }
    } catch (const e_any&) {
        // An error report that cannot be read has no item to show; the exit code still tells.
    }
    return {};
}

std::vector<batch_run_outcome> batch_runner::collect(const std::string& out_folder) {
    const json batch = read_batch(out_folder);  // checked: its runs, and each run's name and folder
    const std::string record = (fs::path(out_folder) / batch_file).string();
    std::vector<batch_run_outcome> outcomes;
    for (const json& run : *batch.find("runs")) {
        batch_run_outcome outcome;
        outcome.name = text_at(run, "name", record);
        outcome.folder = text_at(run, "folder", record);
        const fs::path folder = outcome.folder;
        const std::string code = first_line(read_file(folder / "exit_code"));
        if (!code.empty() && code.find_first_not_of("0123456789") == std::string::npos) outcome.exit_code = std::stoi(code);
        const fs::path summary = folder / (outcome.name + "_SUMMARY.json");
        if (fs::is_regular_file(summary)) outcome.summary_file = summary.string();
        if (fs::exists(folder / "prepare_error.txt"))
            outcome.first_error = first_line(read_file(folder / "prepare_error.txt"));
        if (outcome.first_error.empty()) outcome.first_error = first_error_item((folder / "Pathscore.err").string());
        if (outcome.first_error.empty() && outcome.exit_code.value_or(1) != 0 && outcome.exit_code.value_or(1) != 3)
            outcome.first_error = one_line(first_line(read_file(folder / "stderr.txt")));
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

std::vector<fleet_run> batch_runner::fleet_runs(const std::string& out_folder) {
    std::vector<fleet_run> runs;
    for (const batch_run_outcome& outcome : collect(out_folder)) {
        fleet_run run;
        run.name = outcome.name;
        run.exit_code = outcome.exit_code;
        run.first_error = outcome.first_error;
        run.summary_file = (fs::path(outcome.folder) / (outcome.name + "_SUMMARY.json")).string();
        if (outcome.summary_file) fleet_summary::read_summary(run);
        runs.push_back(std::move(run));
    }
    return runs;
}

std::string batch_runner::record_path(const std::string& out_folder) {
    return (fs::path(out_folder) / batch_file).string();
}
