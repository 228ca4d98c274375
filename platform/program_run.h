#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

/// One run of an outside program (gnuplot, the batch schedulers, pathscore itself), started without a
/// shell: the program receives
/// its arguments exactly as given, one vector element per argument, so that no text in them (blanks,
/// quotes, ";", "|", "$(...)") is ever read as a command.
struct program_call {
    /// A path to the program, or a bare name looked up in the folders of PATH (see find_on_path) before
    /// anything else happens, so that the work folder never takes part in the search.
    std::string program;
    /// The arguments after the program name.
    std::vector<std::string> arguments;
    /// The folder the program runs in; empty: the current folder.
    std::string work_folder;
    /// Files that receive the program's standard output and standard error (created, or appended to, or
    /// truncated first when truncate_files is set; never through a symbolic link); empty: the output is
    /// discarded. Standard input is always empty.
    std::string output_file;
    std::string error_file;
    bool truncate_files = false;
    /// How long the program may run; when it is still running then, it is killed with everything it
    /// started itself (it runs in a process group of its own for that). Zero: no limit, and the program
    /// stays in the caller's process group, so that an interrupt from the terminal reaches both.
    std::chrono::milliseconds time_limit{std::chrono::seconds(60)};
};

/// How a program run ended.
struct program_outcome {
    /// False when the program could not be started; `failure` then says why.
    bool started = false;
    /// True when the program was killed at the end of its time limit.
    bool timed_out = false;
    /// The program's exit code when it ended on its own; -1 when it was ended by a signal.
    int exit_code = -1;
    /// The signal that ended the program (SIGKILL at the end of the time limit); 0 when none did.
    int signal = 0;
    std::string failure;

    /// Whether the program ran and ended on its own with exit code 0.
    bool succeeded() const { return started && !timed_out && exit_code == 0; }
};

/// The program `name` (a bare name, without "/") as the first executable regular file `FOLDER/name` over the
/// folders of PATH, in order; empty and relative entries of PATH are skipped (they would name the current
/// folder, which is not a place to take programs from). Without PATH, the system's default folders. Gives
/// an absolute path, or nothing when no folder holds the program.
std::optional<std::string> find_on_path(const std::string& name);

/// Runs the program described by call and waits for it, at most the time limit. The program starts with
/// the default action of SIGPIPE, whatever the caller chose for itself.
program_outcome run_program(const program_call& call);
