#pragma once

#include <Eigen/Core>

#include <limits>
#include <optional>
#include <vector>

#include "analysis/data_gap_rule.h"
#include "input/tPVA_epoch.h"
#include "protection_level.h"

/// What the comparison found at one input epoch, all in the output frame: what the record files and the
/// figure data of that epoch are written from. Valid until the next comparison.
struct compared_epoch {
    const tPVA_epoch* input = nullptr;  ///< the input epoch E
    /// E's time, and the position (m: N, E, D or LAT, LON, HEI), velocity (m/s) and attitude (heading,
    /// pitch, roll, deg) differences of the blocks that are compared; the others are zero.
    const tPVA_epoch* differences = nullptr;
    double distances[3] = {0.0, 0.0, 0.0};  ///< DIST_POS (m), DIST_VEL (m/s), DIST_ATT (deg)

    bool has_normalized_H = false;  ///< the H-normalized differences are formed at every epoch
    double normalized_H[3] = {0.0, 0.0, 0.0};
    double normalized_H_distance = 0.0;
    bool has_normalized_G = false;  ///< the G-normalized differences are formed and E has a protection level
    double normalized_G[3] = {0.0, 0.0, 0.0};
    double normalized_G_distance = 0.0;

    bool has_integrity = false;            ///< the availability test ran
    double eigenvalues[3] = {0.0, 0.0, 0.0};  ///< integrity eigenvalues 3D, horizontal, vertical
    /// Diagonal of the protection-level matrix G = χ²₃(1 − integrity risk)·Cov (m², N, E, D).
    double protection_diagonal[3] = {0.0, 0.0, 0.0};
    double absolute_errors[3] = {0.0, 0.0, 0.0};  ///< |position difference| (m, N, E, D)

    /// NEES of the position difference; NaN without a positive definite covariance in the output.
    double position_nees = std::numeric_limits<double>::quiet_NaN();
    /// E's protection levels, when the run forms them and E's covariance has them; null otherwise (they
    /// then count as zero).
    const protection_levels* levels = nullptr;
    /// The reference epochs the differences were formed with (output frame): the two that bracket E,
    /// R1.time ≤ E.time ≤ R2.time, or the same one twice at a hole of the reference; null where the
    /// comparison was made outside the walk.
    const tPVA_epoch* reference_before = nullptr;
    const tPVA_epoch* reference_after = nullptr;
    /// The reference at E's time as the comparison interpolated it to form the differences (output frame):
    /// its position (LAT, LON, HEI or N, E, D) when positions are compared, and its body attitude (NED from
    /// FRD) when attitudes are; null otherwise.
    const double* reference_position = nullptr;
    const Eigen::Matrix3d* reference_attitude = nullptr;
};

/// Where the processor hands the epochs of a run as it walks them, for the outputs written during the
/// walk (record files, plot data, figure data). Every call is on the walk's hot path: an implementation
/// allocates nothing per epoch. Each call has an empty default, so that an implementation takes only what
/// it writes.
class epoch_sink {
public:
    virtual ~epoch_sink() = default;

    /// The walk starts, under the run's data-gap rule: called in every run, before anything else.
    virtual void begin_walk(const data_gap_rule& gaps) { (void)gaps; }
    /// The comparison starts, under the run's data-gap rule. Not called in a run without comparison.
    virtual void begin_comparison(const data_gap_rule& gaps) { (void)gaps; }
    /// An analysed input epoch E (output frame) and its speed (m/s) when the speed is analysed.
    virtual void trajectory_epoch(const tPVA_epoch& E, std::optional<double> speed) {
        (void)E;
        (void)speed;
    }
    /// A reference epoch of the comparison, each once, as the comparison leaves it behind.
    virtual void reference_epoch(const tPVA_epoch& R) { (void)R; }
    /// An input epoch compared with the reference.
    virtual void compared(const compared_epoch& c) { (void)c; }
    /// An analysed input epoch that was not compared (outside the reference or in one of its holes).
    virtual void not_compared(const tPVA_epoch& E) { (void)E; }
};

/// Hands every epoch on to each of a list of sinks, in the order they were added (none owned).
class epoch_sinks : public epoch_sink {
public:
    /// Adds `sink` (ignored when null).
    void add(epoch_sink* sink) {
        if (sink != nullptr) sinks_.push_back(sink);
    }

    void begin_walk(const data_gap_rule& gaps) override {
        for (epoch_sink* s : sinks_) s->begin_walk(gaps);
    }
    void begin_comparison(const data_gap_rule& gaps) override {
        for (epoch_sink* s : sinks_) s->begin_comparison(gaps);
    }
    void trajectory_epoch(const tPVA_epoch& E, std::optional<double> speed) override {
        for (epoch_sink* s : sinks_) s->trajectory_epoch(E, speed);
    }
    void reference_epoch(const tPVA_epoch& R) override {
        for (epoch_sink* s : sinks_) s->reference_epoch(R);
    }
    void compared(const compared_epoch& c) override {
        for (epoch_sink* s : sinks_) s->compared(c);
    }
    void not_compared(const tPVA_epoch& E) override {
        for (epoch_sink* s : sinks_) s->not_compared(E);
    }

private:
    std::vector<epoch_sink*> sinks_;
};
