#pragma once

#include <iostream>
#include <string>

#include "e_any.h"

namespace contract {

/// The source path of a unit as the violation reports it: "..\..\src\log_report" for ("src", "log_report").
std::string source_path(const char* folder, const char* unit);

/// Builds the violation of kind V with the condition text, source path and line, prints it on standard
/// output and throws it.
template <typename V>
[[noreturn]] void fail(const char* condition, const char* folder, const char* unit, int line) {
    V violation(std::string("Contract violated: ") + condition);
    violation.set_contract(condition);
    violation.set_file(source_path(folder, unit));
    violation.set_line(line);
    violation.set_severity(e_any::fatal_error);
    std::cout << violation << std::flush;
    throw violation;
}

}  // namespace contract

/// Precondition check of a guarded operation in src/<unit>: `text` is the condition as it is reported.
#define PS_REQUIRE(condition, text, unit)                                                             \
    do {                                                                                               \
        if (!(condition)) contract::fail<e_bs_precondition_violation>(text, "src", unit, __LINE__);  \
    } while (false)

/// Postcondition check of a guarded operation in src/<unit>.
#define PS_ENSURE(condition, text, unit)                                                              \
    do {                                                                                               \
        if (!(condition)) contract::fail<e_bs_postcondition_violation>(text, "src", unit, __LINE__); \
    } while (false)

/// Precondition check inside the platform layer (source path "..\..\platform\<unit>").
#define PS_PLATFORM_REQUIRE(condition, text, unit)                                                         \
    do {                                                                                                    \
        if (!(condition)) contract::fail<e_bs_precondition_violation>(text, "platform", unit, __LINE__); \
    } while (false)
