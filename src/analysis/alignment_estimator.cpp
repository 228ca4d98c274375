/*
 * Gathers position pairs from compared epochs into alignment sums during an aligned run's first
 * pass. It then solves the transform of the plan's method and measures the RMS position error
 * before and after that transform. compared() feeds the sums, optionally up to a cap on epochs,
 * and keeps the first pair's attitudes when attitudes are compared. estimate() reads the sums
 * afterwards and throws when they hold nothing usable.
 */
#include "analysis/alignment_estimator.h"

#include <fmt/format.h>

#include "angles.h"
#include "contract.h"
#include "e_any.h"
#include "geodesy.h"
#include "plan/run_plan.h"

alignment_estimator::alignment_estimator(const run_plan& plan)
    : method_(plan.options().alignment_method_),
      limit_(plan.options().alignment_epochs_),
      attitude_compared_(plan.options().ext_attitude_stat_ON_),
      sums_(2) {}  // North, East, Down: the vertical is the third axis

void alignment_estimator::compared(const compared_epoch& c) {
    // With a cap, later epochs are ignored once it is reached: with a cap of 500, the 501st call
    // returns at once. With no cap, every compared epoch is added.
    if (limit_ && sums_.count() >= *limit_) return;
    const tPVA_epoch& E = *c.input;
    // The reference at E's time is the one the comparison interpolated.
    const double* r = c.reference_position;
    PS_REQUIRE(r != nullptr);
    const Eigen::Vector3d input(E.pos[0], E.pos[1], E.pos[2]);
    const Eigen::Vector3d reference(r[0], r[1], r[2]);
    // Only the first pair's attitudes are stored, which is what the origin method anchors on. The
    // input's heading, pitch and roll are in degrees and are scaled to radians first.
    if (sums_.count() == 0 && attitude_compared_) {
        PS_REQUIRE(c.reference_attitude != nullptr);
        const double k = angles::degree;
        sums_.set_first_attitudes(ned_from_body_rotation(E.att[0] * k, E.att[1] * k, E.att[2] * k),
                                  *c.reference_attitude);
    }
    sums_.add(input, reference);
}

alignment_outcome alignment_estimator::estimate() const {
    if (sums_.count() == 0)
        throw e_any("No input epoch was compared with the reference: there is no pair to estimate the alignment from",
                    "alignment_estimator", "estimate");
    // This is checked before solving, because the origin method cannot place the first pose
    // without its attitude.
    if (method_ == alignment_method::origin && !sums_.has_first_attitudes())
        throw e_any("The alignment \"origin\" puts the input's first compared pose on the reference's and needs "
                    "their attitudes: switch on the attitude comparison (tPVA_external-assessment/attitude/stat_ON) "
                    "with attitude columns in both files, or choose the method \"position\"",
                    "alignment_estimator", "estimate");
    alignment_outcome outcome;
    outcome.method = method_;
    outcome.epochs = sums_.count();
    outcome.transform = sums_.solve(method_);
    // The error of a default-constructed transform is what is reported as the error before
    // alignment.
    outcome.rms_before_m = sums_.rms_error(similarity_transform());
    outcome.rms_after_m = sums_.rms_error(outcome.transform);
    return outcome;
}
