/*
 * Collects error messages in order and returns them by 1-based position.
 */
#include "options/parse_errors.h"

void parse_errors::add_error(const std::string& message) { errors_.emplace_back(message); }

std::unique_ptr<e_I_parse_error> parse_errors::get_error(int i) const {
    // Out-of-range positions, zero included, give nullptr.
    if (i < 1 || i > get_number_of_errors()) return nullptr;
    return std::make_unique<e_I_parse_error>(errors_[static_cast<std::size_t>(i - 1)]);
}
