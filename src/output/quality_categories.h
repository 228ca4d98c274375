#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

/// The solution-quality flags of an input as categories, with one colour each, for every key, axis and
/// legend of the page: the one table of qualities and colours. A flag's name is the file's (RTKLIB's Q names,
/// QUALITY_NAMES); its colour follows what the name says: fix green, float orange, DGPS or SBAS blue, single
/// red, dead reckoning grey, PPP purple; any other flag, or a flag without a name, takes the next colour of a
/// fixed qualitative palette.
namespace quality_categories {

/// One flag value with its name and colour.
struct category {
    std::int32_t flag = 0;
    std::string name;    ///< the file's name of the flag, or "quality N" without one
    std::string colour;  ///< "#rrggbb"
};

/// The categories of the flags of a summary's "by_quality" (flag value → its "name" when the file gives
/// one), in increasing flag order; empty without "by_quality".
std::vector<category> of_summary(const nlohmann::json& summary);

/// The categories of flags given with their names (a name may be empty), in increasing flag order.
std::vector<category> of_flags(std::vector<std::pair<std::int32_t, std::string>> flags);

}  // namespace quality_categories
