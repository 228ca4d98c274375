#pragma once

#include <optional>

namespace test_support {

/// The violation of kind Violation that call throws, or none when it throws nothing.
template <typename Violation, typename Call>
std::optional<Violation> violation_of(Call&& call) {
    try {
        call();
    } catch (const Violation& v) {
        return v;
    }
    return std::nullopt;
}

}  // namespace test_support
