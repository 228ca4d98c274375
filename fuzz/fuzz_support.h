#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// Helpers shared by the fuzz targets. The readers under test take file paths, so each target writes its
/// input into a scratch folder of its own process (/tmp/pathscore_fuzz_<pid>, removed at exit) and hands
/// the reader that path; the files there are overwritten on every run.
namespace fuzz_support {

/// The process's scratch folder, created on first use; absolute, without a trailing slash.
const std::string& scratch_dir();

/// A second scratch folder of the process in memory (/dev/shm) for files that a reader under test
/// rewrites on every run: rewriting a file on disk makes the file system flush it each time.
const std::string& memory_scratch_dir();

/// Writes bytes into the file name inside the scratch folder (replacing it) and gives its full path.
std::string write_file(const std::string& name, const std::uint8_t* data, std::size_t size);
/// Writes text into the file name inside the scratch folder (replacing it) and gives its full path.
std::string write_file(const std::string& name, std::string_view text);

/// Makes the scratch folder the working directory for the lifetime of the scope, so that relative paths
/// found in an input resolve (and are created) there; the previous working directory comes back at the
/// end of the scope. Run the targets with absolute corpus and artifact paths (scripts/fuzz.sh does).
class scoped_scratch_cwd {
public:
    scoped_scratch_cwd();
    ~scoped_scratch_cwd();
    scoped_scratch_cwd(const scoped_scratch_cwd&) = delete;
    scoped_scratch_cwd& operator=(const scoped_scratch_cwd&) = delete;

private:
    std::string previous_;
};

}  // namespace fuzz_support
