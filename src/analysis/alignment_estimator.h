#pragma once

#include <cstdint>
#include <optional>

#include "analysis/epoch_sink.h"
#include "trajectory_alignment.h"

class run_plan;

/// The alignment a run found and applied: what the summary and the page state.
struct alignment_outcome {
    alignment_method method = alignment_method::none;
    std::uint64_t epochs = 0;       ///< the compared epochs (position pairs) it was estimated from
    similarity_transform transform;  ///< input ↦ reference, in North, East, Down axes of the local origin (m)
    double rms_before_m = 0.0;      ///< RMS of the 3D position error over those pairs, before the transform
    double rms_after_m = 0.0;       ///< and after it
};

/// The first pass of an aligned run: a sink that takes the position pairs (input epoch, reference
/// interpolated at its time) of the compared epochs, as the comparison forms them under the run's window,
/// reference-hole and quality rules, and accumulates Umeyama's sums from the first `alignment/epochs` of
/// them (all without it). Needs the position comparison, in North, East, Down axes. Allocates nothing
/// per epoch.
class alignment_estimator : public epoch_sink {
public:
    explicit alignment_estimator(const run_plan& plan);

    void compared(const compared_epoch& c) override;

    /// The transform of the plan's method and its errors over the pairs. Throws e_any when no pair was
    /// taken, and for `origin` when the attitude of the first pair is not compared.
    alignment_outcome estimate() const;

private:
    alignment_method method_;
    std::optional<std::uint64_t> limit_;
    bool attitude_compared_ = false;
    alignment_sums sums_;
};
