#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "analysis/accuracy_accumulator.h"
#include "analysis/epoch_sink.h"
#include "analysis/interval_median.h"
#include "analysis/quantile_sketch.h"

class run_plan;

/// The distributions that describe the input trajectory on its own, and its epochs by solution quality,
/// taken as the processor walks the epochs: the intervals between analysed epochs (their median), the
/// speed from the stated velocity, the stated position σ as horizontal √(σN² + σE²) and vertical (in
/// metres whatever the output frame), the epochs of each quality flag and, when compared, their position
/// errors. Fed through the epoch sink; nothing allocated per epoch (a sketch per quality value, once).
class trajectory_overview : public epoch_sink {
public:
    trajectory_overview() = default;
    /// What the run's input carries and how its epochs are expressed, from the run's plan.
    explicit trajectory_overview(const run_plan& plan);

    void trajectory_epoch(const tPVA_epoch& E, std::optional<double> speed) override;
    void compared(const compared_epoch& c) override;

    /// The intervals between consecutive analysed epochs.
    const interval_median& intervals() const { return intervals_; }
    /// Speed √(v1² + v2² + v3²) of the analysed epochs (m/s); empty when the input states no velocity.
    const quantile_sketch& speed() const { return speed_; }
    /// Stated horizontal and vertical position σ of the analysed epochs (m); empty without a stated σ.
    const quantile_sketch& sigma_horizontal() const { return sigma_[0]; }
    const quantile_sketch& sigma_vertical() const { return sigma_[1]; }

    /// The analysed and compared epochs of one quality flag value.
    struct quality_share {
        std::uint64_t epochs = 0;
        accuracy_accumulator errors;  ///< position errors of its compared epochs
    };
    /// Per quality flag value, in increasing order; empty when the input carries no flag.
    const std::map<std::int32_t, quality_share>& by_quality() const { return by_quality_; }

private:
    bool geodetic_ = false;  // positions and their σ in latitude, longitude (deg), height (m)
    bool speed_on_ = false;
    bool sigma_on_ = false;
    bool quality_on_ = false;
    bool position_compared_ = false;
    bool any_ = false;
    double last_time_ = 0.0;
    interval_median intervals_;
    quantile_sketch speed_;
    quantile_sketch sigma_[2];
    std::map<std::int32_t, quality_share> by_quality_;
    quality_share* last_share_ = nullptr;  // the share of the last analysed epoch (its flag's)
};
