#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "analysis/alignment_estimator.h"
#include "analysis/comparison_coverage.h"
#include "analysis/systematic_error_estimator.h"

class drift_analysis;
class pathscore_comparer;
class pathscore_options;
class run_plan;
class quantile_sketch;
class signed_error_statistics;
class trajectory_overview;
class trajectory_statistics;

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

    /// What the walk over the epochs collected beside the comparer; each part may be absent (null), and its
    /// section of the summary is then left out.
    struct walk_figures {
        const trajectory_statistics* trajectory = nullptr;     ///< span, epochs, gaps, length
        const trajectory_overview* overview = nullptr;         ///< intervals, speed, stated σ, quality flags
        const signed_error_statistics* signed_errors = nullptr;  ///< signed errors of the compared epochs
        /// The systematic errors estimated over the compared positions.
        const systematic_error_estimator::results* systematic = nullptr;
    };

    /// The summary of a run of this plan, epoch counts and comparer (its statistics after the run), and
    /// what the walk collected. version is the program's version text.
    accuracy_summary(const run_plan& plan, const comparison_coverage& coverage,
                     const pathscore_comparer& comparer, const std::string& version,
                     const walk_figures& walk);

    /// The summary a document of this class holds (its requirements read back from it), e.g. to write its text
    /// again.
    static accuracy_summary from_document(nlohmann::json document);

    /// Adds the alignment the input was put onto the reference by (key "alignment"; the text's "Alignment"
    /// lines).
    void set_alignment(const alignment_outcome& alignment);

    /// Adds the relative errors and the segments of the run (drift_summary::add).
    void add_drift(const drift_analysis& drift);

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
    /// else "stated σ consistent with the errors"; with a NEES mean below no_error_nees (the input equals
    /// the reference), "no error to judge the stated σ by".
    static std::string consistency_verdict(double nees_mean);
    /// The NEES mean below which there is no error to judge the stated covariance by.
    static constexpr double no_error_nees = 1e-12;

    /// How each protection level is defined, as the summary and the page name the test a "normal
    /// operation" figure comes from (the definitions of protection_levels).
    static constexpr const char* availability_test_name =
        "3D availability test: G = chi2_3(1 - integrity_risk)·C must hold the squared errors and lie inside "
        "the alarm-limit matrix H";
    static constexpr const char* horizontal_protection_level_name =
        "horizontal protection level HPL = sqrt(chi2_2(1 - integrity_risk)·largest eigenvalue of C_NE)";
    static constexpr const char* vertical_protection_level_name =
        "vertical protection level VPL = sqrt(chi2_1(1 - integrity_risk)·C_DD)";

    /// A figure of the one-page text: with `decimals` decimals, more when the value needs them for four
    /// significant digits (0.007 m is "0.007000", 3.054 m "3.054"); at most 10 characters, "0" below 1e-12
    /// (table_text::figure, whose column_largest is the column's largest magnitude in a table).
    static std::string figure_text(double value, int decimals, double column_largest = 0.0);

    /// A requirement's limit or value as the page and the warnings print it, rounded as the summaries round
    /// the same figure (figure_text): metres with 3 decimals or more ("3.053 m", "0.1870 m"), a share as a
    /// percentage with 1 decimal or more ("90.00 %").
    static std::string requirement_figure(double value, const char* unit);
    /// The unit of a requirement by its name: "m" for the distances, "s" for max_time_offset, "" for the shares.
    static const char* requirement_unit(const std::string& name);

    /// The distribution object of the JSON document for a sketch: count, mean, rms, max and the
    /// percentiles; an empty object for an empty sketch.
    static nlohmann::json distribution(const quantile_sketch& sketch);

    /// The keys of the three signed components of a group in the output frame: "north", "east", "down" (NED);
    /// "north", "east", "up" for positions and "east", "north", "up" for velocities (latitude, longitude,
    /// height with East, North, Up velocities); "heading", "pitch", "roll" for attitudes. group is
    /// "position_m", "velocity_mps" or "attitude_deg".
    static const char* const* signed_axis_keys(const std::string& group, bool ned);

    /// The sign conventions of the systematic errors, as the summary states them.
    static constexpr const char* systematic_convention =
        "e = b - v_ref·tau + R_ref·dl; tau > 0: the input is late (time_offset = -tau on the input corrects "
        "it); dl: where the input's point lies from the reference's, in the reference's body axes forward, "
        "right, down (lever_arm = -dl on the input corrects it)";

private:
    accuracy_summary() = default;

    // Each section of the document and of the text is one function.
    void add_trajectory(const run_plan& plan, const comparison_coverage& coverage, const walk_figures& walk);
    void add_signed_errors(const run_plan& plan, const signed_error_statistics& signed_errors);
    void add_by_quality(const run_plan& plan, const comparison_coverage& coverage, const trajectory_overview& overview);
    void trajectory_text(fmt::memory_buffer& out) const;
    void signed_error_text(fmt::memory_buffer& out) const;
    void by_quality_text(fmt::memory_buffer& out) const;

    /// "systematic_errors" of the JSON document.
    void add_systematic_errors(const systematic_error_estimator::results& found);
    /// "applied": the known corrections the options apply, when any is set.
    void add_applied_corrections(const pathscore_options& options);
    /// The section of the one-page text on the systematic errors.
    void systematic_errors_text(const std::function<void(const std::string&)>& line) const;
    void check_requirements(const run_plan& plan, const comparison_coverage& coverage);

    nlohmann::json json_;
    std::vector<requirement> requirements_;
    std::optional<systematic_errors> fit_;  // the fit behind "systematic_errors", when estimated
};
