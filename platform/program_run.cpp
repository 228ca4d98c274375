#include "program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "output_file.h"

extern char** environ;

namespace {

/// The file actions and attributes of one spawn, released at the end of the scope.
class spawn_setup {
public:
    spawn_setup() {
        actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
        attributes_ok_ = posix_spawnattr_init(&attributes_) == 0;
    }
    ~spawn_setup() {
        if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
        if (attributes_ok_) posix_spawnattr_destroy(&attributes_);
    }
    spawn_setup(const spawn_setup&) = delete;
    spawn_setup& operator=(const spawn_setup&) = delete;

    bool ok() const { return actions_ok_ && attributes_ok_; }
    posix_spawn_file_actions_t* actions() { return &actions_; }
    posix_spawnattr_t* attributes() { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
    bool actions_ok_ = false;
    bool attributes_ok_ = false;
};

/// A file descriptor of ours, closed at the end of the scope.
struct owned_fd {
    int fd = -1;
    owned_fd() = default;
    owned_fd(const owned_fd&) = delete;
    owned_fd& operator=(const owned_fd&) = delete;
    ~owned_fd() {
        if (fd >= 0) ::close(fd);
    }
};

/// Sends file descriptor fd of the child to the file opened as `file`, or to /dev/null when path is empty.
/// The file is opened here, before the start (appending, or truncating it first), as every output is: never
/// through a link planted under its name, and a FIFO refused at once instead of holding the child in its
/// open. Gives 0 or an error number.
int redirect(posix_spawn_file_actions_t* actions, int fd, const std::string& path, bool truncate, owned_fd& file) {
    if (path.empty()) return posix_spawn_file_actions_addopen(actions, fd, "/dev/null", O_WRONLY, 0);
    if (file.fd < 0) {
        file.fd = open_output_file(path, !truncate);
        if (file.fd < 0) return errno;
    }
    return posix_spawn_file_actions_adddup2(actions, file.fd, fd);
}

program_outcome not_started(const std::string& why) {
    program_outcome outcome;
    outcome.failure = why;
    return outcome;
}

}  // namespace

std::optional<std::string> find_on_path(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/') continue;
        const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

program_outcome run_program(const program_call& call) {
    if (call.program.empty()) return not_started("no program given");
    // The search happens here, before the child changes folder: an empty or relative entry of PATH would
    // otherwise find a program of that name in the work folder.
    std::string program = call.program;
    if (program.find('/') == std::string::npos) {
        const std::optional<std::string> found = find_on_path(program);
        if (!found) return not_started("cannot start " + program + ": not found in the folders of PATH");
        program = *found;
    } else if (program[0] != '/') {
        // A relative path names the program from our folder, not from the work folder.
        char* here = ::getcwd(nullptr, 0);
        if (here == nullptr) return not_started("cannot start " + program + ": " + std::strerror(errno));
        program = std::string(here) + "/" + program;
        std::free(here);
    }

    spawn_setup setup;
    if (!setup.ok()) return not_started("cannot prepare the start of " + call.program);
    int status = posix_spawn_file_actions_addopen(setup.actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // One file for both streams when they are one name: one open, one offset.
    owned_fd output, error;
    if (status == 0) status = redirect(setup.actions(), STDOUT_FILENO, call.output_file, call.truncate_files, output);
    if (status == 0 && !call.output_file.empty() && call.error_file == call.output_file)
        status = posix_spawn_file_actions_adddup2(setup.actions(), output.fd, STDERR_FILENO);
    else if (status == 0)
        status = redirect(setup.actions(), STDERR_FILENO, call.error_file, call.truncate_files, error);
    if (status != 0) {
        const std::string unopened = !call.output_file.empty() && output.fd < 0 ? call.output_file
                                      : !call.error_file.empty() && error.fd < 0 && call.error_file != call.output_file
                                          ? call.error_file
                                          : std::string();
        if (!unopened.empty())
            return not_started("cannot open \"" + unopened + "\" for the output of " + call.program + ": " +
                               output_open_failure(status));
    }
    if (status == 0 && !call.work_folder.empty())
        status = posix_spawn_file_actions_addchdir_np(setup.actions(), call.work_folder.c_str());
    // A process group of its own, so that a program over its time limit is killed with its children.
    // Without a limit it stays in ours: an interrupt from the terminal reaches it as it reaches us.
    const bool limited = call.time_limit.count() > 0;
    if (status == 0 && limited) status = posix_spawnattr_setflags(setup.attributes(), POSIX_SPAWN_SETPGROUP);
    if (status == 0 && limited) status = posix_spawnattr_setpgroup(setup.attributes(), 0);
    // We ignore SIGPIPE ourselves; a program we start gets the default, as from a shell.
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    if (status == 0) status = posix_spawnattr_setsigdefault(setup.attributes(), &default_signals);
    if (status == 0) {
        short flags = 0;
        status = posix_spawnattr_getflags(setup.attributes(), &flags);
        if (status == 0) status = posix_spawnattr_setflags(setup.attributes(), flags | POSIX_SPAWN_SETSIGDEF);
    }
    if (status != 0)
        return not_started("cannot prepare the start of " + call.program + ": " + std::strerror(status));

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(call.program.c_str()));
    for (const std::string& argument : call.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    status = posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
    if (status != 0) return not_started("cannot start " + call.program + ": " + std::strerror(status));

    program_outcome outcome;
    outcome.started = true;
    const auto deadline = std::chrono::steady_clock::now() + call.time_limit;
    int wait_status = 0;
    for (;;) {
        const pid_t ended = waitpid(pid, &wait_status, limited ? WNOHANG : 0);
        if (ended == pid) break;
        if (ended < 0 && errno != EINTR) {
            outcome.failure = std::string("lost track of ") + call.program + ": " + std::strerror(errno);
            return outcome;
        }
        if (!limited) continue;  // interrupted
        if (std::chrono::steady_clock::now() >= deadline) {
            outcome.timed_out = true;
            kill(-pid, SIGKILL);
            while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!outcome.timed_out && WIFEXITED(wait_status)) outcome.exit_code = WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) outcome.signal = WTERMSIG(wait_status);
    return outcome;
}
