#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

/// Copies every run summary (a regular file named *_SUMMARY.json) under folder into the folder named by the
/// environment variable PATHSCORE_KEEP_SUMMARIES, when it is set (the whole-run tests set it, and a test
/// merges what they kept); nothing otherwise.
void keep_summaries(const std::filesystem::path& folder);

/// A fresh folder under /tmp, removed with its content at the end of the test (its run summaries kept
/// first, see keep_summaries).
class temp_dir {
public:
    temp_dir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pathscore_test_XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~temp_dir() {
        keep_summaries(path_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

/// Makes a folder the working directory for the lifetime of the object.
class scoped_cwd {
public:
    explicit scoped_cwd(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~scoped_cwd() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

/// Result of running a command through the shell.
struct command_result {
    int exit_code = -1;
    std::string out;
    std::string err;
};

/// Runs `command` in folder `dir`, capturing standard output and standard error.
inline command_result run_command(const std::string& command, const std::filesystem::path& dir) {
    const std::string out_file = (dir / ".stdout").string();
    const std::string err_file = (dir / ".stderr").string();
    const std::string full = "cd '" + dir.string() + "' && " + command + " >'" + out_file + "' 2>'" + err_file + "'";
    const int status = std::system(full.c_str());
    command_result result;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_text(out_file);
    result.err = read_text(err_file);
    std::filesystem::remove(out_file);
    std::filesystem::remove(err_file);
    return result;
}

/// `command` as run by a user whom permission bits stop. For root, the command runs without any capability
/// (setpriv empties its bounding and inheritable sets, so the program it starts has none), as root's own
/// uid: owner bits then stop it as they stop anyone. For any other user, the command as it is.
inline std::string without_privileges(const std::string& command) {
    if (::geteuid() != 0) return command;
    return "setpriv --inh-caps=-all --ambient-caps=-all --bounding-set=-all -- " + command;
}

/// The numbers of the records of a text file (record files, figure data, input files), one vector a line:
/// empty lines, comment lines (#) and lines that do not start as a number does (column headers) are left
/// out; "nan" reads as a NaN. A word that is not a number throws.
std::vector<std::vector<double>> number_rows(const std::string& text);

/// Replaces every ISO 8601 time (2026-12-04T07:05:09.125) by "TIME" so files can be compared byte by byte.
std::string mask_times(const std::string& text);

}  // namespace test_support
