#pragma once

#include <memory>
#include <string>
#include <vector>

#include "e_any.h"

/// The problems met while an options file was parsed, in the order they were met; each is an
/// e_I_parse_error whose description is the readable message.
class parse_errors {
public:
    parse_errors() = default;
    parse_errors(const parse_errors& other) = default;
    parse_errors& operator=(const parse_errors& other) = default;
    virtual ~parse_errors() = default;

    /// Appends a new error whose description is message.
    void add_error(const std::string& message);
    /// How many errors have been collected.
    int get_number_of_errors() const { return static_cast<int>(errors_.size()); }
    /// A copy of error i (1-based), owned by the caller; null outside 1..count.
    std::unique_ptr<e_I_parse_error> get_error(int i) const;

private:
    std::vector<e_I_parse_error> errors_;
};
