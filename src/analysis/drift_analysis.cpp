/*
 * Measures drift in one pass over the comparison's epochs: relative errors over path lengths and
 * durations, and error growth inside labelled segments. For each compared epoch, compared() builds
 * a sample on common axes and breaks the open pairs at a data gap. It then decides whether the
 * epoch is a start, closes the pairs the epoch ends, offers it as a start, and updates the
 * segments active at its time. not_compared() and finish() drop every open pair. Until
 * begin_comparison() supplies the gap rule, the default rule finds no gap.
 */
#include "analysis/drift_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "angles.h"
#include "contract.h"
#include "geodesy.h"
#include "plan/run_plan.h"

namespace {

// A start is due when the stride has passed, to within rounding of the time stamps.
constexpr double stride_tolerance_s = 1e-9;

// Heading, pitch and roll in degrees become the body-to-NED rotation.
Eigen::Matrix3d body_attitude(const double (&hpr_deg)[3]) {
    return ned_from_body_rotation(angles::to_radians(hpr_deg[0]), angles::to_radians(hpr_deg[1]),
                                  angles::to_radians(hpr_deg[2]));
}

}  // namespace

drift_analysis::drift_analysis(const run_plan& plan, std::vector<labelled_segment> segments) {
    const run_plan::drift_rule& rule = plan.drift();
    const pathscore_options& options = plan.options();
    relative_ = rule.relative;
    pose_ = rule.pose;
    segments_on_ = rule.segments;
    geodetic_ = rule.geodetic;
    stride_s_ = rule.stride_s;
    start_every_epochs_ = rule.start_every_epochs;
    end_beyond_length_ = rule.end_beyond_length;
    pairs_across_gaps_ = rule.pairs_across_gaps;
    const vector_d& origin = options.get_local_xyz_origin();
    origin_xyz_ = Eigen::Vector3d(origin(1), origin(2), origin(3));
    // Poses go on a tangent plane only for a North, East, Down output with a given origin whose
    // Earth-centred norm exceeds 1e6 m, which rules out an all-zero origin. origin_axes_ then
    // holds that origin's NED axes in Earth-centred terms.
    tangent_plane_ = pose_ && !geodetic_ && options.is_local_xyz_origin_given() && origin_xyz_.norm() > 1.0e6;
    if (tangent_plane_) earth_.axes_at(origin_xyz_, origin_axes_);
    if (relative_) {
        // Each length or duration gets a statistics slot and an empty ring at the same index. A
        // ring allocates only when its first start is pushed.
        const auto add = [](std::vector<pair_statistics>& stats, std::vector<open_starts>& open, const length_list& list) {
            stats.resize(list.values.size());
            open.resize(list.values.size());
            for (std::size_t k = 0; k < list.values.size(); ++k) {
                stats[k].key = list.texts[k];
                stats[k].length = list.values[k];
            }
        };
        add(by_distance_, open_distance_, options.relative_error_.distances);
        add(by_time_, open_time_, options.relative_error_.durations);
    }
    if (!segments_on_) return;
    // Labels are deduplicated by linear search and kept in first-appearance order.
    // segment_label_[n] is the index of segment n's label, and the segments are moved out of the
    // argument.
    for (labelled_segment& s : segments) {
        auto label = std::find_if(labels_.begin(), labels_.end(),
                                  [&s](const label_statistics& l) { return l.label == s.label; });
        if (label == labels_.end()) {
            labels_.emplace_back();
            labels_.back().label = s.label;
            label = labels_.end() - 1;
        }
        segment_label_.push_back(static_cast<std::size_t>(label - labels_.begin()));
        segment_results_.emplace_back();
        segment_results_.back().segment = std::move(s);
    }
    order_.resize(segment_results_.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    // Segment indices are ordered by start time, with ties kept in file order, so update_segments
    // can activate segments with one forward cursor.
    std::stable_sort(order_.begin(), order_.end(), [this](std::size_t a, std::size_t b) {
        return segment_results_[a].segment.start_s < segment_results_[b].segment.start_s;
    });
    segment_first_.resize(segment_results_.size());
    curve_step_.assign(segment_results_.size(), 1);
    curve_count_.assign(segment_results_.size(), 0);
    // A segment's curve grows with its compared epochs (to curve_points), a label's sketches with its first
    // error: nothing is set aside for segments no epoch reaches.
}

drift_analysis::~drift_analysis() = default;

void drift_analysis::open_starts::push(const sample& s) {
    // A full ring is unrolled into a larger vector with the oldest start at index 0. It starts at
    // 64 slots and doubles up to open_starts_cap; close_and_start thins a ring at the cap before
    // pushing, so the cap is not exceeded.
    if (size == ring.size()) {
        // Grows until the cap, then stays: no allocation in the steady state.
        std::vector<sample> larger(std::min(open_starts_cap, std::max<std::size_t>(64, 2 * ring.size())));
        for (std::size_t k = 0; k < size; ++k) larger[k] = at(k);
        ring.swap(larger);
        head = 0;
    }
    // The new sample goes just after the newest one, wrapping around the ring's end.
    ring[(head + size) % ring.size()] = s;
    ++size;
}

void drift_analysis::begin_comparison(const data_gap_rule& gaps) { gaps_ = gaps; }

// s is a reused member, overwritten here except for path, which compared() sets afterwards, and
// the attitudes, which are set only with poses.
void drift_analysis::make_sample(const compared_epoch& c, sample& s) {
    const tPVA_epoch& E = *c.input;
    // The reference at E's time is the one the comparison interpolated.
    const double* r = c.reference_position;
    PS_REQUIRE(r != nullptr);
    s.time = E.time;
    Eigen::Matrix3d input_axes = Eigen::Matrix3d::Identity();
    // For latitude, longitude and height, both positions become Earth-centred. The reference's
    // local NED axes are kept so error changes can be expressed on them; the input's axes are
    // computed only when poses need them.
    if (geodetic_) {
        earth_.convert(E.pos[0], E.pos[1], E.pos[2], s.input, pose_ ? &input_axes : nullptr);
        earth_.convert(r[0], r[1], r[2], s.reference, &s.ned_axes);
    } else {
        s.input = Eigen::Vector3d(E.pos[0], E.pos[1], E.pos[2]);
        s.reference = Eigen::Vector3d(r[0], r[1], r[2]);
        s.ned_axes.setIdentity();
    }
    Eigen::Matrix3d reference_axes = s.ned_axes;
    // On a tangent plane the positions are NED offsets from the origin, so origin_xyz_ +
    // origin_axes_ * p is the Earth-centred point whose axes are looked up. Those axes are then
    // turned onto the plane's axes.
    if (pose_ && tangent_plane_) {
        // Each epoch's North, East, Down axes on the tangent plane's.
        earth_.axes_at(origin_xyz_ + origin_axes_ * s.input, input_axes);
        input_axes = origin_axes_.transpose() * input_axes;
        earth_.axes_at(origin_xyz_ + origin_axes_ * s.reference, reference_axes);
        reference_axes = origin_axes_.transpose() * reference_axes;
    }
    if (pose_) {
        PS_REQUIRE(c.reference_attitude != nullptr);
        s.input_attitude = input_axes * body_attitude(E.att);
        s.reference_attitude = reference_axes * *c.reference_attitude;
    }
}

// The transpose of i's axes expresses the change on North, East, Down at i. On a local frame
// ned_axes is the identity and the rotation changes nothing.
Eigen::Vector3d drift_analysis::error_change(const sample& i, const sample& j) const {
    return i.ned_axes.transpose() *
           relative_motion::position_error_change(i.input, j.input, i.reference, j.reference);
}

void drift_analysis::add_pair(pair_statistics& stats, const sample& i, const sample& j, bool by_distance) {
    const Eigen::Vector3d r = error_change(i, j);
    // r's third component is Down, so the horizontal part uses the first two and the vertical part
    // the third's magnitude.
    const double horizontal = std::hypot(r.x(), r.y());
    const double spatial = r.norm();
    ++stats.pairs;
    stats.horizontal.add(horizontal);
    stats.vertical.add(std::fabs(r.z()));
    stats.spatial.add(spatial);
    // A duration's percentage is of the path the reference covered; none when it stood still.
    const double path = by_distance ? stats.length : j.path - i.path;
    // For a length, the percentage is of the nominal L, not of the path actually travelled: a 2 m
    // error change over L = 100 gives 2 %.
    if (path > 0.0) stats.percent.add(100.0 * spatial / path);
    relative_pair p;
    // In the pair handed to the sink, the pose values stay NaN when attitudes are not compared.
    p.pose_translation_m = p.pose_rotation_deg = std::numeric_limits<double>::quiet_NaN();
    if (pose_) {
        const relative_motion::pose_error e = relative_motion::relative_pose_error(
            i.input_attitude, i.input, j.input_attitude, j.input, i.reference_attitude, i.reference,
            j.reference_attitude, j.reference);
        stats.pose_translation.add(e.translation_m);
        stats.pose_rotation.add(e.rotation_deg);
        p.pose_translation_m = e.translation_m;
        p.pose_rotation_deg = e.rotation_deg;
    }
    // Statistics are kept whether or not anyone listens; the pair record is completed only for a
    // sink.
    if (pair_sink_ == nullptr) return;
    p.start_time_s = i.time;
    p.end_time_s = j.time;
    p.by_distance = by_distance;
    p.length = stats.length;
    for (int k = 0; k < 3; ++k) p.position_ned_m[k] = r[k];
    pair_sink_->pair(p);
}

void drift_analysis::close_and_start(std::vector<pair_statistics>& stats, std::vector<open_starts>& open,
                                     bool by_distance, const sample& s, bool start) {
    for (std::size_t k = 0; k < open.size(); ++k) {
        open_starts& o = open[k];
        const double length = stats[k].length;
        // Path and time grow from start to start: the oldest start closes first.
        while (o.size > 0) {
            const sample& i = o.at(0);
            // By distance, a pair ends by default once the path reaches at least L; with
            // end_beyond_length_ the path must exceed L. For a start at path 40 m and L = 100, an
            // epoch at 140 m ends the pair only under the default. Once the oldest start does not
            // end, no later one does, so the loop stops.
            const bool ends = by_distance ? (end_beyond_length_ ? s.path > i.path + length : s.path - i.path >= length)
                                          : s.time >= i.time + length;
            if (!ends) break;
            add_pair(stats[k], i, s, by_distance);
            o.pop();
        }
        // Thinning is undone step by step: once the ring holds at most a quarter of the cap
        // (4096), the admission interval halves and the offer count restarts.
        if (o.admit_every > 1 && o.size <= open_starts_cap / 4) {
            o.admit_every /= 2;
            o.offered = 0;
        }
        if (!start) continue;
        // Only every admit_every-th offer is pushed. After a thinning, with admit_every 2 and
        // offered at 1, the next offer is skipped and the one after is admitted.
        if (o.offered++ % o.admit_every != 0) {
            ++stats[k].thinned;
            continue;
        }
        if (o.size == open_starts_cap) {
            // Every other open start goes; from now on every second start is admitted.
            const std::size_t kept = (o.size + 1) / 2;
            for (std::size_t m = 1; m < kept; ++m) o.at(m) = o.at(2 * m);
            stats[k].thinned += o.size - kept;
            o.size = kept;
            o.admit_every *= 2;
            o.offered = 1;
        }
        o.push(s);
    }
}

// Counts every open start as dropped and empties the rings without freeing their storage. Clearing
// have_last_ restarts the next epoch's path at 0, and clearing have_start_ makes that epoch a
// start under a stride.
void drift_analysis::break_pairs() {
    for (std::vector<open_starts>* open : {&open_distance_, &open_time_}) {
        std::vector<pair_statistics>& stats = open == &open_distance_ ? by_distance_ : by_time_;
        for (std::size_t k = 0; k < open->size(); ++k) {
            open_starts& o = (*open)[k];
            stats[k].dropped += o.size;
            o.head = o.size = 0;
            o.admit_every = 1;
            o.offered = 0;
        }
    }
    have_last_ = false;
    have_start_ = false;
}

void drift_analysis::compared(const compared_epoch& c) {
    ++epoch_;
    // place counts every analysed epoch, compared or not, so starts by epoch count fall at fixed
    // input positions. Every 10 epochs means places 0, 10, 20, and so on; such a start is missed
    // when that epoch is not compared.
    const std::uint64_t place = analysed_++;
    make_sample(c, current_);
    // A data gap between two compared epochs is missing data: no pair across it.
    if (have_last_ && !pairs_across_gaps_ && gaps_.is_gap(current_.time - last_.time)) break_pairs();
    current_.path = have_last_ ? last_.path + (current_.reference - last_.reference).norm() : 0.0;
    if (relative_) {
        // Take a stride of 1 s and a last start at 100.0: an epoch at 100.9999999995 still counts
        // as a start through the tolerance, while one at 100.99 does not. A stride of 0 makes
        // every compared epoch a start.
        const bool start = start_every_epochs_ > 0 ? place % start_every_epochs_ == 0
                                                   : stride_s_ <= 0.0 || !have_start_ ||
                                                         current_.time - last_start_s_ >= stride_s_ - stride_tolerance_s;
        if (start) {
            last_start_s_ = current_.time;
            have_start_ = true;
        }
        // Pairs are closed before s is offered, so an epoch never pairs with itself, even for a
        // duration of 0.
        close_and_start(by_distance_, open_distance_, true, current_, start);
        close_and_start(by_time_, open_time_, false, current_, start);
    }
    if (segments_on_) update_segments(current_, c);
    last_ = current_;
    have_last_ = true;
}

// An epoch that is not compared still advances analysed_ for the epoch-count starts, and it breaks
// every open pair.
void drift_analysis::not_compared(const tPVA_epoch& E) {
    (void)E;
    ++analysed_;
    break_pairs();
}

void drift_analysis::finish() { break_pairs(); }

void drift_analysis::add_curve_point(segment_result& r, double t, double horizontal) {
    const std::size_t index = static_cast<std::size_t>(&r - segment_results_.data());
    // Every call is counted, but only every curve_step_-th point is kept. The segment's index
    // comes from r's address, so r must be an element of segment_results_.
    if (curve_count_[index]++ % curve_step_[index] != 0) return;
    // At 2048 points, the 1024 at even indices remain, the step doubles and the count restarts at
    // 1. The current point is therefore appended, and the next point kept comes two calls later.
    if (r.curve.size() == curve_points) {
        // Every other point goes; from now on every second point is kept.
        for (std::size_t m = 1; m < curve_points / 2; ++m) r.curve[m] = r.curve[2 * m];
        r.curve.resize(curve_points / 2);
        curve_step_[index] *= 2;
        curve_count_[index] = 1;
    }
    r.curve.emplace_back(static_cast<float>(t), static_cast<float>(horizontal));
}

void drift_analysis::update_segments(const sample& s, const compared_epoch& c) {
    const double t = s.time;
    // The cursor only moves forward, so epochs are taken in rising time. A segment that has
    // already ended when the cursor reaches it is passed over without being activated.
    while (next_segment_ < order_.size() && segment_results_[order_[next_segment_]].segment.start_s <= t) {
        if (segment_results_[order_[next_segment_]].segment.end_s >= t) active_.push_back(order_[next_segment_]);
        ++next_segment_;
    }
    // Segment errors come from the comparison's own position differences: the horizontal from the
    // first two components, the vertical from the third's magnitude.
    const double* d = c.differences->pos;
    const double horizontal = std::hypot(d[0], d[1]);
    const double vertical = std::fabs(d[2]);
    for (std::size_t a = 0; a < active_.size();) {
        const std::size_t index = active_[a];
        segment_result& r = segment_results_[index];
        // Ended segments are erased as they are met; a is not advanced then, so the entry that
        // moves into its place is not skipped.
        if (t > r.segment.end_s) {
            active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(a));
            continue;
        }
        ++a;
        // The first compared epoch stores the sample from which later growths are measured.
        if (r.compared++ == 0) {
            segment_first_[index] = s;
            r.first_time_s = t;
            r.horizontal_first = horizontal;
            r.vertical_first = vertical;
        }
        r.horizontal_max = std::max(r.horizontal_max, horizontal);
        r.vertical_max = std::max(r.vertical_max, vertical);
        r.horizontal_final = horizontal;
        r.vertical_final = vertical;
        const Eigen::Vector3d change = error_change(segment_first_[index], s);
        const growth g{std::hypot(change.x(), change.y()), std::fabs(change.z())};
        r.at_end = g;
        for (int k = 0; k < 3; ++k)
            if (!r.after[k] && t >= r.first_time_s + growth_times_s[k]) r.after[k] = g;
        add_curve_point(r, t - r.first_time_s, horizontal);
        label_statistics& l = labels_[segment_label_[index]];
        // An epoch inside several segments of one label counts once for that label. epoch_ starts
        // at 1, so the initial last_epoch of 0 never matches.
        if (l.last_epoch != epoch_) {
            l.last_epoch = epoch_;
            l.horizontal.add(horizontal);
            l.vertical.add(vertical);
            l.spatial.add(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
            l.north.add(std::fabs(d[0]));
            l.east.add(std::fabs(d[1]));
        }
    }
}

drift_analysis::averages drift_analysis::averages_of(const std::vector<distance_sketches>& distances) {
    // Sums of the values per metre of nominal length, and the pairs they come from.
    double translation_per_m = 0.0, rotation_per_m = 0.0, percent = 0.0;
    std::uint64_t pose_pairs = 0, position_pairs = 0;
    for (const distance_sketches& d : distances) {
        percent += d.position_percent->sum();
        position_pairs += d.position_percent->count();
        // Translation and rotation sums are divided by each distance's length before being added,
        // so each pair contributes its own value per metre. Pairs at 100 m and 200 m with 1 m of
        // translation each average 0.75 %.
        translation_per_m += d.pose_translation_m->sum() / d.length_m;
        rotation_per_m += d.pose_rotation_deg->sum() / d.length_m;
        pose_pairs += d.pose_translation_m->count();
    }
    averages a;
    if (pose_pairs > 0) {
        a.pose_translation_percent = 100.0 * translation_per_m / static_cast<double>(pose_pairs);
        a.pose_rotation_deg_per_m = rotation_per_m / static_cast<double>(pose_pairs);
    }
    if (position_pairs > 0) a.position_percent = percent / static_cast<double>(position_pairs);
    return a;
}

drift_analysis::averages drift_analysis::mean_errors() const {
    std::vector<distance_sketches> distances;
    for (const pair_statistics& s : by_distance_)
        distances.push_back({s.length, &s.percent, &s.pose_translation, &s.pose_rotation});
    return averages_of(distances);
}

std::uint64_t drift_analysis::thinned() const {
    std::uint64_t n = 0;
    for (const auto* stats : {&by_distance_, &by_time_})
        for (const pair_statistics& s : *stats) n += s.thinned;
    return n;
}
