#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/comparison_coverage.h"

class pathscore_comparer;
class pathscore_options;
class quantile_sketch;

/// The figures of a finished run that an engineer quotes first, in one place: how many epochs were
/// compared, the error distributions (CEP, R95, vertical 95 %, percentiles), the consistency of the
/// stated position covariance with the errors, the integrity rates, and the run's requirements, each
/// checked. Built once at the end of the run as a JSON document; the one-page text and the console lines
/// are read from it.
class accuracy_summary {
public:
    /// One requirement of the options, checked.
    struct requirement {
        std::string name;             ///< element name, e.g. "horizontal_95"
        double limit = 0.0;           ///< the limit set in the options (m, or a share 0..1)
        std::optional<double> value;  ///< the run's figure; none when the run has none (then not met)
        bool met = false;
        const char* unit = "";        ///< "m" or "" for a share
    };

    /// Percentiles reported for every distribution, and their JSON keys.
    static constexpr double percentiles[] = {50.0, 68.0, 95.0, 99.0, 99.9};
    static constexpr const char* percentile_keys[] = {"p50", "p68", "p95", "p99", "p99_9"};

    /// The summary of a run with these options, epoch counts and comparer (its statistics after the run).
    /// version is the program's version text.
    accuracy_summary(const pathscore_options& options, const comparison_coverage& coverage,
                     const pathscore_comparer& comparer, const std::string& version);

    /// The JSON document (UTF-8; numbers as doubles that round-trip; absent quantities are absent keys).
    const nlohmann::json& document() const { return json_; }
    /// The page a person reads first: counts and span, the error table, the consistency verdict in
    /// words, the integrity rates and the requirements.
    std::string text() const;
    /// Four lines for the console: epochs compared of analysed; CEP, R95 and vertical 95 %; the NEES
    /// verdict; the requirements and where the summary is (json_path, text_path).
    std::string console_lines(const std::string& json_path, const std::string& text_path) const;

    /// The requirements of the options, in the order of the options reader, each checked.
    const std::vector<requirement>& requirements() const { return requirements_; }
    /// True when every requirement is met (also when none is set).
    bool requirements_met() const;

    /// The verdict on the stated covariance from the mean NEES: "stated σ too optimistic by a factor of
    /// about k" with k = √(NEES mean / 3) when k > 1.1, "... too pessimistic ..." with 1/k when k < 1/1.1,
    /// else "stated σ consistent with the errors".
    static std::string consistency_verdict(double nees_mean);

    /// A requirement's limit or value as the page and the warnings print it, rounded as the page's summary
    /// table rounds the same figure: metres to the millimetre ("3.053 m"), a share as a percentage to a
    /// tenth ("90.0 %").
    static std::string requirement_figure(double value, const char* unit);
    /// The unit of a requirement by its name: "m" for the distances, "" for the shares.
    static const char* requirement_unit(const std::string& name);

    /// The distribution object of the JSON document for a sketch: count, mean, rms, max and the
    /// percentiles; an empty object for an empty sketch.
    static nlohmann::json distribution(const quantile_sketch& sketch);

private:
    void check_requirements(const pathscore_options& options, const comparison_coverage& coverage);

    nlohmann::json json_;
    std::vector<requirement> requirements_;
};
