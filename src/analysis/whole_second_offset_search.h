#pragma once

#include <cstddef>
#include <optional>
#include <vector>

/// Looks for a time offset of whole seconds between the input and the reference, which a latency model
/// cannot find (UTC taken for GPS time: 18 s; a time zone: hours).
///
/// Both time lines are kept thinned to at most one epoch per step (1 s at first) and at most max_epochs
/// epochs: when a line is full, every other epoch goes and its step doubles, so the memory is bounded
/// whatever the length of the drive. find() tries every whole second in ±60 s and every whole hour in
/// ±14 h: the input at t against the reference at t − k, horizontally.
class whole_second_offset_search {
public:
    static constexpr std::size_t max_epochs = 100000;
    static constexpr int seconds_tried = 60;
    static constexpr int hours_tried = 14;
    /// A candidate must compare at least this many epochs, and a tenth of those compared without offset.
    static constexpr std::size_t least_epochs = 10;

    /// An input epoch at time t (s), horizontal position north, east (m, on any fixed axes shared with the
    /// reference). Times must not decrease.
    void add_input(double t, double north, double east) { input_.add(t, north, east); }
    /// A reference epoch, likewise.
    void add_reference(double t, double north, double east) { reference_.add(t, north, east); }

    struct finding {
        double offset_s = 0.0;       ///< k > 0: the input looks k seconds late
        double rms_without = 0.0;    ///< horizontal RMS error without offset (m), on the thinned lines
        double rms_with = 0.0;       ///< with the offset
        std::size_t epochs = 0;      ///< thinned epochs compared with the offset
    };

    /// The whole-second offset that lowers the horizontal RMS error by more than half against no offset
    /// (the lowest RMS of those that do), or none.
    std::optional<finding> find() const;

    /// The epochs kept of each line (for the memory bound).
    std::size_t input_epochs() const { return input_.points.size(); }
    std::size_t reference_epochs() const { return reference_.points.size(); }

private:
    struct point {
        double t, north, east;
    };
    struct line {
        std::vector<point> points;
        double step = 1.0;
        void add(double t, double north, double east);
        /// The position at time t, interpolated between the kept epochs around it when they are at most
        /// three steps apart; false otherwise.
        bool at(double t, std::size_t& hint, double& north, double& east) const;
    };
    /// Horizontal RMS of input(t) − reference(t − k) and the count of epochs compared; false, as soon as it
    /// is sure, when the RMS would not be below bound (m), rms and count then left unfinished.
    bool compare(double k, double bound, double& rms, std::size_t& count) const;

    line input_;
    line reference_;
};
