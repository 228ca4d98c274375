#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <vector>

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

/// The largest finite magnitude of the numbers at a path of keys in each of rows (0 when none): the
/// column_largest of a table's column (table_text::figure).
inline double column_largest(const std::vector<const nlohmann::json*>& rows, std::initializer_list<const char*> path) {
    double most = 0.0;
    for (const nlohmann::json* row : rows)
        if (const std::optional<double> v = number_at(*row, path); v && std::isfinite(*v))
            most = std::max(most, std::fabs(*v));
    return most;
}
