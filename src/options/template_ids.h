#pragma once

#include <string>

/// The run identifiers (`lineage/id`) that the starter options files carry: the short one and the full one.
namespace template_ids {

inline constexpr const char* short_template = "my_run";
inline constexpr const char* full_template = "MY-RUN-001";

/// True for a run identifier that is still the one a template wrote: the user has not named the run, and
/// the page is titled by the input file instead.
inline bool is_template_id(const std::string& id) { return id == short_template || id == full_template; }

}  // namespace template_ids
