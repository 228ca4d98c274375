#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/batch_manifest.h"
#include "batch/fleet_summary.h"

/// How a batch runs: where its folders go, and on what.
struct batch_settings {
    /// Folder of the batch: one subfolder a run, the batch's own files and the fleet summary.
    std::string out_folder = "batch_out";
    /// Runs at once on this machine (GNU parallel); with slurm, the array's limit of tasks at once (0: none).
    int jobs = 1;
    /// Run as one Slurm job array instead of on this machine.
    bool slurm = false;
    /// With slurm: wait for the array to finish (sbatch --wait), else return once it is submitted.
    bool wait = true;
    /// With slurm: sbatch's --partition, --time, --mem and --cpus-per-task (empty: the cluster's default).
    std::string partition, time_limit, memory, cpus_per_task;
    /// The pathscore program every run starts, absolute.
    std::string pathscore;
};

/// What one run of a batch left behind.
struct batch_run_outcome {
    std::string name;
    /// The run's folder, absolute.
    std::string folder;
    /// The run's exit code; none when the run did not finish (never started, killed with its task).
    std::optional<int> exit_code;
    /// The run's summary file, when it wrote one.
    std::optional<std::string> summary_file;
    /// The runs of the batch in OUT as the fleet summary takes them, their summaries read.
    static std::vector<fleet_run> fleet_runs(const std::string& out_folder);

    /// The batch's record of its runs in OUT (OUT/batch.json).
    static std::string record_path(const std::string& out_folder);

    /// Status and description of the first ERROR or FATAL item of its error report, or why it could not
    /// start; empty for a run without one.
    std::string first_error;
};

/// Runs the runs of a manifest, each an ordinary `pathscore OPTIONS.xml` in the manifest's folder whose
/// outputs, log file and error report are turned into the run's own folder OUT/NAME. A run that fails
/// never stops the others.
///
/// Layout of OUT: batch.json (the runs, for the tasks and for the merge), and per run NAME/options.xml
/// (the options the run used), NAME/NAME_* (its outputs), NAME/Pathscore.err, NAME/stdout.txt,
/// NAME/stderr.txt and NAME/exit_code (written when the run has ended). With GNU parallel also
/// parallel_joblog.txt; with Slurm batch.sbatch, sbatch.out (the job id) and slurm-JOB_TASK.out.
class batch_runner {
public:
    /// Throws e_any when a Slurm resource value has a character other than letters, digits and _ . : , + = -.
    batch_runner(const batch_manifest& manifest, batch_settings settings);

    /// Makes OUT and the run folders and writes each run's options file and batch.json. A run whose
    /// options cannot be written is kept, with the reason in NAME/prepare_error.txt: its task fails it.
    /// An OUT that is not empty must hold an earlier batch (a batch.json in the form this class writes):
    /// the run folders it lists are then removed, each only when it holds nothing but what a run writes,
    /// and so are the batch's own files. Throws e_IO, before anything is removed or written, when OUT cannot
    /// be used: it is not a folder, is not empty and holds no earlier batch, holds a run folder with a file
    /// no run writes, or holds a file or folder of a run's name that is no run of the earlier batch; and,
    /// with Slurm, when its name has a "%" or a "\".
    void prepare();
    /// Runs every run on this machine through GNU parallel, `jobs` at once; returns when all have ended.
    /// Throws e_IO when parallel cannot be started.
    void run_parallel();
    /// Writes OUT/batch.sbatch, one Slurm job array of one task a run, and submits it with sbatch. Unless
    /// wait is false, then waits until every run has recorded its exit code or the job has left the queue.
    /// Gives the job id. Throws e_IO when the submission fails.
    std::string run_slurm();

    /// The path of the Slurm script run_slurm writes.
    std::string slurm_script_path() const;
    /// The Slurm script: #SBATCH lines (array, job name, the resources set) and the task's command.
    std::string slurm_script() const;

    /// Runs the index-th run of the batch in OUT (0-based, the order of the manifest): starts pathscore on
    /// its options file in the batch's working folder, its output and error streams into its folder, and
    /// records its exit code in NAME/exit_code. Gives that exit code. This is what each GNU parallel job
    /// and each Slurm task runs (`pathscore batch-task OUT INDEX`).
    static int run_task(const std::string& out_folder, std::size_t index);

    /// What every run of the batch in OUT left behind, in the order of the manifest.
    static std::vector<batch_run_outcome> collect(const std::string& out_folder);

    /// The runs of the batch in OUT as the fleet summary takes them, their summaries read.
    static std::vector<fleet_run> fleet_runs(const std::string& out_folder);

    /// The batch's record of its runs in OUT (OUT/batch.json).
    static std::string record_path(const std::string& out_folder);

    /// Status and description of the first ERROR or FATAL item of an error report file; empty when it
    /// has none or cannot be read.
    static std::string first_error_item(const std::string& err_file);

private:
    /// The runs of the earlier batch in OUT whose folders prepare may replace (empty when OUT does not
    /// exist or is empty); throws e_IO as prepare describes.
    std::vector<std::string> earlier_runs() const;
    void prepare_run(const batch_run_spec& run, const std::string& folder) const;
    /// True while squeue still lists a task of the job (or cannot tell).
    bool in_slurm_queue(const std::string& job) const;
    void wait_for_slurm(const std::string& job) const;

    const batch_manifest& manifest_;
    batch_settings settings_;
    std::string out_;
};
