#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>

/// The number at a path of keys in a summary document ({"position_error_m", "horizontal", "r95"}); none
/// when a key is missing, a step is not an object or the value is not a number.
inline std::optional<double> number_at(const nlohmann::json& j, std::initializer_list<const char*> path) {
    const nlohmann::json* at = &j;
    for (const char* key : path) {
        if (!at->is_object()) return std::nullopt;
        const auto next = at->find(key);
        if (next == at->end()) return std::nullopt;
        at = &*next;
    }
    return at->is_number() ? std::optional<double>(at->get<double>()) : std::nullopt;
}
