#pragma once

#include "plan/output_names.h"

class drift_analysis;

/// The data of the page's figures of the relative errors and the segments, written at the end of the run
/// from the drift analysis: P_REPORT_relative.dat (per distance, then per duration, two blocks: the
/// length's label, its place on the axis, the 5th, 25th, 50th, 75th and 95th percentiles of the 3D relative
/// position error (m), and the mean, 50th and 95th percentile of its percentage of the length) and
/// P_REPORT_segments.dat (one block per segment in the order of the segments file: seconds since its first
/// compared epoch and the horizontal error (m); "0 NaN" for a segment without a compared epoch). Nothing is
/// written for what the run did not compute. Throws e_IO naming a file that cannot be written.
void write_drift_figure_data(const drift_analysis& drift, const output_names& names);
