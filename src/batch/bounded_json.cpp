#include "batch/bounded_json.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "e_any.h"

using nlohmann::json;

json bounded_json::parse(const std::string& text) {
    // The callback sees each object and array as it opens, at the depth of its parent: the parse stops
    // there, before the tree grows any deeper.
    const json::parser_callback_t bounded = [](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= max_depth)
            throw e_I_parse_error(fmt::format("objects and arrays nested deeper than {} levels", max_depth),
                                  "bounded_json", "parse");
        return true;
    };
    try {
        return json::parse(text, bounded);
    } catch (const json::exception& e) {
        throw e_I_parse_error(e.what(), "bounded_json", "parse");
    }
}
