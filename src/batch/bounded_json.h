#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json_fwd.hpp>

/// The JSON files a batch and a merge read (a run's P_SUMMARY.json, a batch's batch.json) come from
/// outside: their nesting is bounded while they are parsed, so that no later walk of the tree can run out
/// of stack however the file was written.
class bounded_json {
public:
    /// Objects and arrays nested at most this deep (a run's summary nests 6 deep).
    static constexpr int max_depth = 64;

    /// The JSON value of text. Throws e_I_parse_error with nlohmann's message when text is not JSON, and
    /// naming the limit when it nests deeper than max_depth.
    static nlohmann::json parse(const std::string& text);
};
