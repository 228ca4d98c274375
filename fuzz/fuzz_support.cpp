/*
 * Gives each fuzz process its own scratch folders, named with its pid, created on first use
 * through function-local statics and removed with their contents by the static destructors at
 * normal exit. write_file puts a run's input bytes into the disk folder and returns the path a
 * reader opens. scoped_scratch_cwd makes that folder the working directory for one scope. Any
 * failure to create a folder, write a file or change directory aborts the process.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace fuzz_support {

namespace {

/// The scratch folder, removed with its contents when the process ends normally.
struct scratch_folder {
    std::string path;

    explicit scratch_folder(const std::string& parent)
        : path(parent + "/pathscore_fuzz_" + std::to_string(::getpid())) {
        std::error_code ec;
        // create_directories also makes missing parents, which matters for the /tmp/shm fallback.
        std::filesystem::create_directories(path, ec);
        if (ec) {
            std::fprintf(stderr, "fuzz: cannot create %s: %s\n", path.c_str(), ec.message().c_str());
            std::abort();
        }
    }
    ~scratch_folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
};

}  // namespace

const std::string& scratch_dir() {
    static const scratch_folder folder("/tmp");
    return folder.path;
}

const std::string& memory_scratch_dir() {
    // Falls back to /tmp/shm when /dev/shm is absent; that folder then sits on whatever file
    // system holds /tmp.
    static const scratch_folder folder(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp/shm");
    return folder.path;
}

std::string write_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = scratch_dir() + "/" + name;
    // Written in place and cut to size afterwards: opening with truncation would make the file system
    // flush the file to disk at every close, which slows fuzzing down to a crawl.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    std::size_t written = 0;
    while (ok && written < size) {
        // pwrite at the running offset writes from the file's start, so a partial write resumes
        // exactly where it stopped.
        const ssize_t n = ::pwrite(fd, data + written, size - written, static_cast<off_t>(written));
        ok = n > 0;
        if (ok) written += static_cast<std::size_t>(n);
    }
    // The truncation drops bytes left by a longer earlier input: writing 10 bytes over a 50-byte
    // file leaves 10.
    ok = ok && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    // The descriptor is closed even after a failed write, and a failed close alone also counts as
    // failure.
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
    return path;
}

std::string write_file(const std::string& name, std::string_view text) {
    return write_file(name, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

scoped_scratch_cwd::scoped_scratch_cwd() {
    std::error_code ec;
    // If the current directory cannot be read, previous_ stays empty and the destructor leaves the
    // working directory as it is.
    previous_ = std::filesystem::current_path(ec).string();
    std::filesystem::current_path(scratch_dir(), ec);
    if (ec) std::abort();
}

scoped_scratch_cwd::~scoped_scratch_cwd() {
    std::error_code ec;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ec);
}

}  // namespace fuzz_support
