#pragma once

#include <array>
#include <atomic>
#include <string>

/// A test hook through which the k-th file operation or thread start of a run fails as a failing disk,
/// a full disk or an exhausted system would make it fail. The classes that do the program's file I/O
/// and start its threads ask `strike` before each buffer-sized operation; while nothing is armed that is
/// one relaxed atomic load, so the hook costs nothing measurable in a normal run.
///
/// The program arms it from the environment variable PATHSCORE_FAULT_INJECTION, read once at start:
///   "count"             counts every operation and prints the counts on standard error at the end;
///   "OPERATION:K:ERROR" makes the K-th (1-based) operation of that kind fail with ERROR, and says so on
///                       standard error ("fault injection: ..."), OPERATION being read, write, flush,
///                       close or thread, and ERROR one of EIO, ENOSPC, EAGAIN, ENOMEM.
/// Only tests set it; a run without it behaves as if the hook did not exist.
namespace fault_injection {

enum class operation { read, write, flush, close, thread_start };
constexpr std::size_t operation_count = 5;

/// "read", "write", "flush", "close" or "thread".
const char* name_of(operation op);

namespace detail {
extern std::atomic<bool> active;
int strike_slow(operation op, const std::string& subject) noexcept;
}  // namespace detail

/// Counts one operation of the given kind on subject (a file path, or what a thread serves) and returns
/// 0 to let it go ahead, or the errno value it must fail with. Safe from any thread.
inline int strike(operation op, const std::string& subject) noexcept {
    if (!detail::active.load(std::memory_order_relaxed)) return 0;
    return detail::strike_slow(op, subject);
}

/// Starts counting every operation from zero; nothing fails.
void count_only();
/// Starts counting from zero and makes the k-th operation of kind op (1-based) fail with error_number.
void arm(operation op, long long k, int error_number);
/// Stops counting and failing.
void disarm();
/// Operations of each kind counted since the last count_only or arm.
std::array<long long, operation_count> counts();
/// True once the armed operation has been failed.
bool has_struck();

/// Arms the hook from PATHSCORE_FAULT_INJECTION when it is set (see above). Returns false, with a line on
/// standard error, when the value cannot be understood.
bool arm_from_environment();
/// In counting mode, prints "fault injection counts: read N write N flush N close N thread N" on standard
/// error; otherwise nothing.
void report_counts();

}  // namespace fault_injection
