/*
 * Keeps the fault hook's process-wide state in atomics: one counter per operation kind, the armed
 * kind, position and errno, a counting-only flag and a flag raised once the fault has fired.
 * count_only and arm reset the counters and store detail::active last. disarm clears active first.
 * strike_slow counts each call and returns the armed errno only on the call whose count equals the
 * target. arm_from_environment parses the variable into one of the two modes, and report_counts
 * prints the totals only in counting mode.
 */
#include "fault_injection.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace fault_injection {

namespace {

std::array<std::atomic<long long>, operation_count> counted{};
std::atomic<bool> counting_only{false};
// -1 matches no operation index, so while it is set no call can fail.
std::atomic<int> target_operation{-1};
std::atomic<long long> target_k{0};
std::atomic<int> target_error{0};
std::atomic<bool> struck{false};

// Indexed by the operation's enum value, so the order must follow the enum; thread_start prints as
// "thread".
constexpr const char* names[operation_count] = {"read", "write", "flush", "close", "thread"};

struct error_name {
    const char* name;
    int number;
};
constexpr error_name error_names[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EAGAIN", EAGAIN}, {"ENOMEM", ENOMEM}};

// Gives "?" for any errno outside the table, which arm can receive when called directly.
const char* error_text(int number) {
    for (const error_name& e : error_names)
        if (e.number == number) return e.name;
    return "?";
}

void reset_counts() {
    for (auto& c : counted) c.store(0);
    struck.store(false);
}

}  // namespace

namespace detail {

std::atomic<bool> active{false};

int strike_slow(operation op, const std::string& subject) noexcept {
    const auto index = static_cast<std::size_t>(op);
    // fetch_add returns the old count, so the first call sees n = 1, matching the 1-based K. With
    // K = 3 only the third read fails and later reads go ahead.
    const long long n = counted[index].fetch_add(1) + 1;
    if (target_operation.load() != static_cast<int>(index) || n != target_k.load()) return 0;
    struck.store(true);
    const int error_number = target_error.load();
    std::fprintf(stderr, "fault injection: %s %lld of \"%s\" failed with %s\n", names[index], n, subject.c_str(),
                 error_text(error_number));
    std::fflush(stderr);
    return error_number;
}

}  // namespace detail

const char* name_of(operation op) { return names[static_cast<std::size_t>(op)]; }

void count_only() {
    target_operation.store(-1);
    reset_counts();
    counting_only.store(true);
    detail::active.store(true);
}

void arm(operation op, long long k, int error_number) {
    target_operation.store(static_cast<int>(op));
    target_k.store(k);
    target_error.store(error_number);
    reset_counts();
    counting_only.store(false);
    detail::active.store(true);
}

void disarm() {
    detail::active.store(false);
    counting_only.store(false);
    target_operation.store(-1);
}

std::array<long long, operation_count> counts() {
    std::array<long long, operation_count> result{};
    for (std::size_t i = 0; i < operation_count; ++i) result[i] = counted[i].load();
    return result;
}

bool has_struck() { return struck.load(); }

// An unset or empty variable arms nothing and still counts as understood.
bool arm_from_environment() {
    const char* value = std::getenv("PATHSCORE_FAULT_INJECTION");
    if (value == nullptr || *value == '\0') return true;
    const std::string_view text(value);
    if (text == "count") {
        count_only();
        return true;
    }
    // OPERATION:K:ERROR
    const std::size_t first = text.find(':');
    // second stays npos when there is no first colon, which sends the text to the rejection below.
    const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second != std::string_view::npos) {
        const std::string_view op_name = text.substr(0, first);
        // Copied into a std::string so that strtoll reads a terminated string.
        const std::string k_text(text.substr(first + 1, second - first - 1));
        const std::string_view error = text.substr(second + 1);
        char* end = nullptr;
        const long long k = std::strtoll(k_text.c_str(), &end, 10);
        int op = -1;
        for (std::size_t i = 0; i < operation_count; ++i)
            if (op_name == names[i]) op = static_cast<int>(i);
        int error_number = 0;
        for (const error_name& e : error_names)
            if (error == e.name) error_number = e.number;
        // Rejects an unknown operation, an empty or partly numeric K (end must reach the
        // terminator), K below 1, or an unknown error. "write:2:ENOSPC" arms the second write,
        // while "write:2x:ENOSPC" and "write:0:EIO" are refused.
        if (op >= 0 && !k_text.empty() && *end == '\0' && k >= 1 && error_number != 0) {
            arm(static_cast<operation>(op), k, error_number);
            return true;
        }
    }
    std::fprintf(stderr, "fault injection: PATHSCORE_FAULT_INJECTION=\"%s\" is not understood; nothing is armed\n",
                 value);
    return false;
}

void report_counts() {
    if (!counting_only.load()) return;
    const auto c = counts();
    // The indices follow the names table: read, write, flush, close, thread.
    std::fprintf(stderr, "fault injection counts: read %lld write %lld flush %lld close %lld thread %lld\n", c[0],
                 c[1], c[2], c[3], c[4]);
}

}  // namespace fault_injection
