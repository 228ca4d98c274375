/*
 * Starts one program without a shell, waits for it to end and returns its exit status, turning
 * each failing APR call into an e_IO through fail. apr_session initialises APR and owns the one
 * pool that holds the attributes, the redirect files and the process record. Its destructor
 * destroys that pool and then terminates APR, so nothing taken from the pool may outlive the call.
 * The call builds the attributes first, then the argv array, then creates the child and waits for
 * it.
 */
#include "child_process.h"

#include <apr_file_io.h>
#include <apr_general.h>
#include <apr_pools.h>
#include <apr_strings.h>
#include <apr_thread_proc.h>

#include <memory>

#include "e_any.h"

namespace {

// Turns the APR status into text with apr_strerror, using a fixed 256-byte buffer. It then throws
// an e_IO tagged with class child_process and method run_child_process, whichever helper raised
// it.
[[noreturn]] void fail(const std::string& what, apr_status_t status) {
    char reason[256];
    apr_strerror(status, reason, sizeof reason);
    e_IO failure(what + ": " + reason);
    failure.set_class_in("child_process");
    failure.set_method_in("run_child_process");
    throw failure;
}

// APR initialised for the lifetime of one call, with the pool everything of that call lives in.
class apr_session {
public:
    // If creating the pool fails, APR is terminated here, because the destructor never runs for an
    // object whose constructor throws.
    apr_session() {
        const apr_status_t status = apr_initialize();
        if (status != APR_SUCCESS) fail("Unable to initialise APR", status);
        if (apr_pool_create(&pool_, nullptr) != APR_SUCCESS) {
            apr_terminate();
            fail("Unable to create an APR pool", APR_ENOMEM);
        }
    }
    // The pool is destroyed before apr_terminate, which releases everything allocated from it,
    // including the files opened for the child.
    ~apr_session() {
        apr_pool_destroy(pool_);
        apr_terminate();
    }
    apr_session(const apr_session&) = delete;
    apr_session& operator=(const apr_session&) = delete;
    apr_pool_t* pool() const { return pool_; }

private:
    apr_pool_t* pool_ = nullptr;
};

// Creates or truncates the file for writing with the platform's default permissions, inside the
// session's pool; a failure names the path.
apr_file_t* open_for_child(const std::string& path, apr_pool_t* pool) {
    apr_file_t* file = nullptr;
    const apr_status_t status =
        apr_file_open(&file, path.c_str(), APR_FOPEN_WRITE | APR_FOPEN_CREATE | APR_FOPEN_TRUNCATE,
                      APR_FPROT_OS_DEFAULT, pool);
    if (status != APR_SUCCESS) fail("Unable to open \"" + path + "\" for a child process", status);
    return file;
}

}  // namespace

int run_child_process(const std::vector<std::string>& arguments, const std::string& working_directory,
                      const std::string& output_file, const std::string& error_file) {
    // An empty list is rejected before APR is touched, since argv[0] names the program.
    if (arguments.empty()) throw e_IO("run_child_process: no program given", "child_process", "run_child_process");
    apr_session apr;
    apr_pool_t* pool = apr.pool();

    apr_procattr_t* attributes = nullptr;
    if (apr_status_t status = apr_procattr_create(&attributes, pool); status != APR_SUCCESS)
        fail("Unable to prepare the process attributes", status);
    // APR_PROGRAM_PATH: exec without a shell, looking the program up on PATH.
    apr_procattr_cmdtype_set(attributes, APR_PROGRAM_PATH);
    // Asks apr_proc_create to report failures to start the child to this caller where it can.
    apr_procattr_error_check_set(attributes, 1);
    if (!working_directory.empty()) {
        if (apr_status_t status = apr_procattr_dir_set(attributes, working_directory.c_str()); status != APR_SUCCESS)
            fail("Unable to use \"" + working_directory + "\" as working directory", status);
    }
    // Passing nullptr as the parent side redirects only the child's stream; an empty name keeps
    // this process's stream.
    if (!output_file.empty()) apr_procattr_child_out_set(attributes, open_for_child(output_file, pool), nullptr);
    if (!error_file.empty()) apr_procattr_child_err_set(attributes, open_for_child(error_file, pool), nullptr);

    // argv borrows the c_str pointers of arguments, which is not changed before the child starts;
    // the trailing nullptr ends the array.
    std::vector<const char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    apr_proc_t process{};
    if (apr_status_t status = apr_proc_create(&process, argv[0], argv.data(), nullptr, attributes, pool);
        status != APR_SUCCESS)
        fail("Unable to start \"" + arguments[0] + "\"", status);

    // The wait is retried while a signal interrupts it; any other status than APR_CHILD_DONE means
    // the child could not be collected.
    int code = 0;
    apr_exit_why_e why = APR_PROC_EXIT;
    apr_status_t status = apr_proc_wait(&process, &code, &why, APR_WAIT);
    while (APR_STATUS_IS_EINTR(status)) status = apr_proc_wait(&process, &code, &why, APR_WAIT);
    if (status != APR_CHILD_DONE) fail("Lost the child process \"" + arguments[0] + "\"", status);
    // For a child ended by a signal, code holds the signal number, so signal 9 gives 137; a normal
    // exit returns its code unchanged.
    return APR_PROC_CHECK_SIGNALED(why) ? 128 + code : code;
}
