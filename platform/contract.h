#pragma once

#include <string>

#include "e_any.h"

namespace contract {

/// The source path of a file as a violation reports it: "..\..\src\log_report" for
/// ".../src/monitoring/log_report.cpp", "..\..\platform\matrix" for ".../platform/matrix.cpp" (the
/// compiler's __FILE__: the folder is "platform" for files under a folder of that name, "src" otherwise).
std::string source_path(const char* file);

/// Builds the violation of kind V with the condition text, the source path of `file` and the line, and
/// throws it. Nothing is printed: whoever catches the violation reports it.
template <typename V>
[[noreturn]] void fail(const char* condition, const char* file, int line) {
    V violation(std::string("Contract violated: ") + condition);
    violation.set_contract(condition);
    violation.set_file(source_path(file));
    violation.set_line(line);
    violation.set_severity(e_any::fatal_error);
    throw violation;
}

}  // namespace contract

/// Precondition check: throws e_bs_precondition_violation whose contract text is the condition as written.
#define PS_REQUIRE(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) contract::fail<e_bs_precondition_violation>(#condition, __FILE__, __LINE__); \
    } while (false)

/// Postcondition check: throws e_bs_postcondition_violation whose contract text is the condition as written.
#define PS_ENSURE(condition)                                                                     \
    do {                                                                                         \
        if (!(condition)) contract::fail<e_bs_postcondition_violation>(#condition, __FILE__, __LINE__); \
    } while (false)

/// A precondition reported under a contract text of its own (`text`, for example "result != NULL"): for
/// the checks whose text the error reports have always carried and that C++ cannot spell that way.
#define PS_REQUIRE_STATED(condition, text)                                                  \
    do {                                                                                    \
        if (!(condition)) contract::fail<e_bs_precondition_violation>(text, __FILE__, __LINE__); \
    } while (false)

/// A postcondition whose contract text is fixed, as PS_REQUIRE_STATED.
#define PS_ENSURE_STATED(condition, text)                                                    \
    do {                                                                                     \
        if (!(condition)) contract::fail<e_bs_postcondition_violation>(text, __FILE__, __LINE__); \
    } while (false)
