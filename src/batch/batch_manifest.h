#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

/// One run of a batch as its manifest row gives it.
struct batch_run_spec {
    /// The run's name: 1 to 64 of A-Z a-z 0-9 . _ -, not starting with "." or "-", and not the name of a file
    /// of the batch itself (batch_file_names, slurm-*.out); also the name of its folder.
    std::string name;
    /// The options file used as it is, absolute; empty when the run fills a template.
    std::string options_file;
    /// The template options file, absolute; empty when the run names an options file.
    std::string template_file;
    /// Values put into the template: column name → value, as written in the manifest (not yet escaped).
    std::map<std::string, std::string> values;
    /// Row of the manifest (the header is row 1).
    int row = 0;
};

/// The manifest of a batch: a CSV file (RFC 4180 quoting, UTF-8), one run a row after a header row.
///
/// The header names the columns: `name` (required), `options` (an options file used as it is),
/// `template` (a template options file), and any number of value columns, each a name of letters,
/// digits and "_" not starting with a digit. Each run gives its name and exactly one of `options` and
/// `template`. A template is an options file in which `${column}` stands for the run's value of that
/// column and `${name}` for the run's name; the values are outside input, so they are written as XML
/// character data ("&", "<", ">", quotes escaped) and a value holding a control character is refused.
/// Relative file names are taken from the manifest's folder, where the runs also start.
class batch_manifest {
public:
    /// Reads and checks the manifest at path. Throws e_I_parse_error naming the file, the row and the
    /// column for every fault it finds (all of them, one a line): a malformed CSV, a missing `name`,
    /// a duplicate or badly formed name, a row with neither or both of `options` and `template`, a row
    /// with more fields than the header, a control character in a field.
    explicit batch_manifest(const std::string& path);

    /// The manifest's folder, absolute: the folder every run starts in.
    const std::string& folder() const { return folder_; }
    /// The manifest file, absolute.
    const std::string& path() const { return path_; }
    const std::vector<batch_run_spec>& runs() const { return runs_; }

    /// The template text with every `${column}` replaced by the run's value of that column, written as
    /// XML character data, and `${name}` by the run's name. Throws e_I_parse_error naming the template
    /// and the placeholder when it names no column of the manifest or is not closed.
    static std::string fill_template(std::string_view text, const batch_run_spec& run, const std::string& template_name);

    /// True for a name a run may have (see batch_run_spec::name).
    static bool is_valid_run_name(std::string_view name);

    /// The files a batch writes into its folder beside the run folders (null-terminated), besides the
    /// fleet's files (output_names::fleet_file_names: the summary, the page and its figures); Slurm adds
    /// slurm-JOB_TASK.out. No run may have one of these names.
    static constexpr const char* batch_file_names[] = {
        "batch.json",  "batch.json.part", "tasks.txt",  "parallel_joblog.txt", "parallel.out",
        "parallel.err", "batch.sbatch",   "sbatch.out", "sbatch.err",          "squeue.out",
        "squeue.err",  nullptr};
    /// True for a name of the batch's own files (batch_file_names, the fleet's files, or slurm-*.out).
    static bool is_batch_file_name(std::string_view name);

private:
    std::string path_;
    std::string folder_;
    std::vector<batch_run_spec> runs_;
};
