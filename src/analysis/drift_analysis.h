#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "analysis/data_gap_rule.h"
#include "analysis/epoch_sink.h"
#include "analysis/quantile_sketch.h"
#include "analysis/relative_pair_sink.h"
#include "input/segment_list.h"
#include "relative_motion.h"

class run_plan;

/// How fast the input drifts: relative errors over path lengths and durations, and the errors inside
/// labelled segments (outages, environments). Fed epoch by epoch with the comparison's results, in one pass.
///
/// Pairs. For a start epoch i (a compared epoch; with a stride, one at least `stride` seconds after the
/// previous start) and a length L, the end epoch j is the first compared epoch after i whose reference path
/// from i (the sum of the 3D steps between consecutive compared reference positions) is at least L; for a
/// duration T, the first with t_j ≥ t_i + T. An epoch not compared, or an interval between compared epochs
/// that is a data gap, ends every open pair without forming it: a pair never bridges missing data. Pairs
/// still open at the end, or ended so, are counted as dropped. The plan's drift rule may count the starts in
/// epochs instead, end a pair strictly beyond L and pair across data gaps (the kitti preset).
///
/// Errors of a pair, on North, East, Down metres (the local frame's axes; for latitude, longitude and height,
/// the local axes at the start epoch's reference position): r = (p_in(j) − p_in(i)) − (p_ref(j) − p_ref(i)),
/// its horizontal and vertical parts and 3D norm, and the 3D norm in % of the length (for a duration: of the
/// pair's reference path, when it moved); with attitudes, the relative pose error
/// E = (Q_i⁻¹Q_j)⁻¹(P_i⁻¹P_j) (translation m, rotation deg; relative_motion), the poses on one set of axes
/// (the local origin's tangent plane, or Earth-centred).
///
/// Memory: per length or duration the open starts, at most `open_starts_cap`; at the cap every other one is
/// dropped and from then on only every second start is admitted (each time again at the cap), so a drive
/// that stands still keeps evenly spread starts in bounded memory. thinned() counts those left out. The rings,
/// the segments' curves and the sketches' buckets are allocated as the epochs arrive, none at set-up: with
/// the options' and the segments file's limits (64 lengths, 64 durations, 10 000 segments, 256 labels) the
/// memory grows with what the epochs fill (docs/drift-and-outages.md gives the worst case).
class drift_analysis : public epoch_sink {
public:
    /// The statistics of one length or duration.
    struct pair_statistics {
        std::string key;  ///< the length or duration as the options write it ("100")
        double length = 0.0;  ///< m or s
        std::uint64_t pairs = 0;
        std::uint64_t dropped = 0;  ///< starts whose pair could not close (data ended or was interrupted)
        std::uint64_t thinned = 0;  ///< starts left out at the cap of open starts
        quantile_sketch horizontal, vertical, spatial, percent;  ///< m, m, m, %
        quantile_sketch pose_translation, pose_rotation;         ///< m, deg (with attitudes)
    };

    /// The growth of the error since a segment's first compared epoch: r's horizontal and vertical parts (m).
    struct growth {
        double horizontal = 0.0;
        double vertical = 0.0;
    };

    /// One segment of the segments file, assessed.
    struct segment_result {
        labelled_segment segment;
        std::uint64_t compared = 0;
        double first_time_s = 0.0;  ///< time of its first compared epoch
        double horizontal_first = 0.0, vertical_first = 0.0;  ///< error at its first compared epoch (m)
        double horizontal_max = 0.0, vertical_max = 0.0;
        double horizontal_final = 0.0, vertical_final = 0.0;  ///< error at its last compared epoch
        /// Growth at 10, 30 and 60 s after its first compared epoch (at the first compared epoch at or after
        /// those times inside the segment), and at its last compared epoch.
        std::optional<growth> after[3];
        std::optional<growth> at_end;
        /// Horizontal error (m) against time since the first compared epoch (s), at most curve_points
        /// points spread evenly over the segment, for its figure.
        std::vector<std::pair<float, float>> curve;
    };

    /// The position errors of the compared epochs inside the segments of one label (each epoch once).
    struct label_statistics {
        std::string label;
        quantile_sketch horizontal, vertical, spatial, north, east;  ///< m
        std::uint64_t last_epoch = 0;  ///< sequence number of the last epoch counted (0: none)
    };

    /// Times after the first compared epoch of a segment at which its growth is taken (s), and their keys.
    static constexpr double growth_times_s[3] = {10.0, 30.0, 60.0};
    static constexpr const char* growth_keys[3] = {"10", "30", "60"};
    /// Open starts kept per length or duration.
    static constexpr std::size_t open_starts_cap = 16384;
    /// Points of a segment's curve kept at most.
    static constexpr std::size_t curve_points = 2048;

    /// The analysis of plan's drift rule, over segments (read from its segments file, in the file's order).
    drift_analysis(const run_plan& plan, std::vector<labelled_segment> segments);
    ~drift_analysis() override;

    /// Every pair is handed to sink as it closes (none: not heard); sink must outlive the walk.
    void set_pair_sink(relative_pair_sink* sink) { pair_sink_ = sink; }

    void begin_comparison(const data_gap_rule& gaps) override;
    void compared(const compared_epoch& c) override;
    void not_compared(const tPVA_epoch& E) override;
    /// The end of the data: the open pairs are dropped, the open segments closed.
    void finish();

    bool relative() const { return relative_; }
    bool pose() const { return pose_; }
    bool has_segments() const { return segments_on_; }
    const std::vector<pair_statistics>& by_distance() const { return by_distance_; }
    const std::vector<pair_statistics>& by_time() const { return by_time_; }
    /// The averages over every pair of every distance, each pair weighing the same (L its nominal length).
    struct averages {
        std::optional<double> pose_translation_percent;  ///< mean of 100·|t(E)|/L (%), with attitudes
        std::optional<double> pose_rotation_deg_per_m;   ///< mean of angle(E)/L (deg/m), with attitudes
        std::optional<double> position_percent;          ///< mean of 100·|r|/L (%)
    };
    /// One distance's distributions, as the averages need them.
    struct distance_sketches {
        double length_m = 0.0;
        const quantile_sketch* position_percent = nullptr;    ///< 100·|r|/L (%)
        const quantile_sketch* pose_translation_m = nullptr;  ///< |t(E)| (m)
        const quantile_sketch* pose_rotation_deg = nullptr;   ///< angle(E) (deg)
    };
    /// The averages of the distances' distributions (one run's, or many runs' merged); each is none without
    /// pairs. The one computation of the averages.
    static averages averages_of(const std::vector<distance_sketches>& distances);
    /// The averages of this run's distances.
    averages mean_errors() const;
    /// The segments, in the order of the segments file.
    const std::vector<segment_result>& segments() const { return segment_results_; }
    /// The labels, in the order they first appear in the segments file.
    const std::vector<label_statistics>& labels() const { return labels_; }
    /// Starts left out at the cap, over every length and duration.
    std::uint64_t thinned() const;

private:
    /// One compared epoch as the pairs need it: positions and attitudes on common Cartesian axes (the local
    /// frame's North, East, Down, or Earth-centred for latitude, longitude and height).
    struct sample {
        double time = 0.0;
        double path = 0.0;                   ///< reference path since the last break (m)
        Eigen::Vector3d input, reference;   ///< positions (m)
        Eigen::Matrix3d ned_axes;            ///< columns: North, East, Down at the reference position
        Eigen::Matrix3d input_attitude, reference_attitude;  ///< body → common axes
    };
    /// The open starts of one length or duration, oldest first, in a ring that grows up to the cap.
    struct open_starts {
        std::vector<sample> ring;
        std::size_t head = 0, size = 0;
        std::uint64_t admit_every = 1;  ///< 1, or 2^k after k thinnings
        std::uint64_t offered = 0;      ///< starts offered since the last thinning
        sample& at(std::size_t k) { return ring[(head + k) % ring.size()]; }
        void push(const sample& s);
        void pop() { head = (head + 1) % ring.size(); --size; }
    };

    void make_sample(const compared_epoch& c, sample& s);
    /// Closes the pairs of lengths (by_distance) or durations ending at s, then offers s as a start.
    void close_and_start(std::vector<pair_statistics>& stats, std::vector<open_starts>& open, bool by_distance,
                         const sample& s, bool start);
    void add_pair(pair_statistics& stats, const sample& i, const sample& j, bool by_distance);
    /// The change of the error from i to j on North, East, Down at i.
    Eigen::Vector3d error_change(const sample& i, const sample& j) const;
    void break_pairs();
    void update_segments(const sample& s, const compared_epoch& c);
    void add_curve_point(segment_result& r, double t, double horizontal);

    bool relative_ = false, pose_ = false, segments_on_ = false, geodetic_ = false;
    double stride_s_ = 0.0;
    std::uint64_t start_every_epochs_ = 0;
    bool end_beyond_length_ = false, pairs_across_gaps_ = false;
    std::uint64_t analysed_ = 0;  // input epochs heard, compared or not
    relative_pair_sink* pair_sink_ = nullptr;
    data_gap_rule gaps_;
    relative_motion::earth_points earth_;
    // A North, East, Down output on a local origin's tangent plane: the attitudes, given on each epoch's own
    // North, East, Down axes, are turned onto the plane's axes for the relative pose error.
    bool tangent_plane_ = false;
    Eigen::Vector3d origin_xyz_ = Eigen::Vector3d::Zero();  // Earth-centred (m)
    Eigen::Matrix3d origin_axes_ = Eigen::Matrix3d::Identity();  // Earth-centred from the origin's NED axes

    std::vector<pair_statistics> by_distance_, by_time_;
    std::vector<open_starts> open_distance_, open_time_;
    bool have_last_ = false;
    sample last_;
    sample current_;
    double last_start_s_ = 0.0;
    bool have_start_ = false;
    double rotation_per_metre_sum_ = 0.0;
    std::uint64_t rotation_per_metre_count_ = 0;
    std::uint64_t epoch_ = 0;  // sequence number of the compared epochs, from 1

    std::vector<segment_result> segment_results_;  // in the file's order
    std::vector<std::size_t> order_;               // indices of segment_results_ by start time
    std::vector<std::size_t> segment_label_;       // label index of each
    std::vector<sample> segment_first_;            // first compared sample of each
    std::vector<std::uint64_t> curve_step_;        // keep every n-th point of the curve
    std::vector<std::uint64_t> curve_count_;
    std::vector<label_statistics> labels_;
    std::size_t next_segment_ = 0;
    std::vector<std::size_t> active_;  // open segments
};
