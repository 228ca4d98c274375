#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

class drift_analysis;

/// The relative errors and the segments in the summary: the keys "relative_error" and "segments" of
/// P_SUMMARY.json, their tables in P_SUMMARY.txt, and their merge over many runs.
namespace drift_summary {

/// Adds "relative_error" (by_distance, by_time, averages) and "segments" (by_label, list) to a run's summary
/// document; each distribution carries its serialised sketch under "sketches", so that runs merge.
/// Nothing is added for what the run did not compute.
void add(nlohmann::json& summary, const drift_analysis& drift);

/// The tables of P_SUMMARY.txt for the keys add wrote (empty when there are none).
std::string text(const nlohmann::json& summary);

/// The "relative_error" and "segments" of many runs' summaries (run name, summary) merged: pairs and
/// dropped starts added, sketches merged bucket for bucket, the averages from the merged sums, the
/// segment statistics merged by label, and the segment lists one after the other with their run's name.
/// Keys none of the runs has stay absent. Throws e_any naming the run whose sketch cannot be merged.
void merge(nlohmann::json& fleet, const std::vector<std::pair<std::string, const nlohmann::json*>>& runs);

}  // namespace drift_summary
