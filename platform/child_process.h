#pragma once

#include <string>
#include <vector>

/// Runs one program as a child process, without a shell: arguments[0] is the program (looked up on PATH
/// when it has no "/"), the rest are passed to it unchanged, one argument each.
///
/// working_directory: where the child starts (empty: this process's); output_file, error_file: files that
/// receive its standard output and standard error, created or truncated (empty: this process's own
/// streams). Standard input is this process's.
///
/// Gives the child's exit code, or 128 + the signal number when a signal ended it. Throws e_IO naming the
/// program when it cannot be started (not found, not executable, a file that cannot be opened).
int run_child_process(const std::vector<std::string>& arguments, const std::string& working_directory,
                      const std::string& output_file, const std::string& error_file);
