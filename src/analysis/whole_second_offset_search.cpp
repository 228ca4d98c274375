#include "analysis/whole_second_offset_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

void whole_second_offset_search::line::add(double t, double north, double east) {
    if (!points.empty() && std::floor(t / step) <= std::floor(points.back().t / step)) return;
    if (points.size() == max_epochs) {
        // Full: every other epoch goes, and the line keeps one epoch per doubled step from now on.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < points.size(); i += 2) points[kept++] = points[i];
        points.resize(kept);
        step *= 2.0;
        if (std::floor(t / step) <= std::floor(points.back().t / step)) return;
    }
    points.push_back({t, north, east});
}

bool whole_second_offset_search::line::at(double t, std::size_t& hint, double& north, double& east) const {
    const std::size_t n = points.size();
    if (n == 0 || t < points.front().t || t > points.back().t) return false;
    if (hint >= n) hint = 0;
    while (hint > 0 && points[hint].t > t) --hint;
    while (hint + 1 < n && points[hint + 1].t <= t) ++hint;
    const point& a = points[hint];
    if (a.t == t || hint + 1 == n) {
        if (a.t != t) return false;
        north = a.north;
        east = a.east;
        return true;
    }
    const point& b = points[hint + 1];
    if (b.t - a.t > 3.0 * step) return false;  // a hole of the reference
    const double w = (t - a.t) / (b.t - a.t);
    north = a.north + w * (b.north - a.north);
    east = a.east + w * (b.east - a.east);
    return true;
}

bool whole_second_offset_search::compare(double k, double bound, double& rms, std::size_t& count) const {
    // The sum only grows and the count cannot pass the number of input epochs, so sqrt(sum / epochs) is
    // never above the RMS at the end, in floating point as well: once it reaches the bound, so would the RMS.
    const double epochs = static_cast<double>(input_.points.size());
    double sum = 0.0;
    count = 0;
    std::size_t hint = 0;
    std::size_t until_check = 256;
    for (const point& p : input_.points) {
        double north = 0.0, east = 0.0;
        if (!reference_.at(p.t - k, hint, north, east)) continue;
        const double dn = p.north - north, de = p.east - east;
        sum += dn * dn + de * de;
        ++count;
        if (--until_check == 0) {
            if (std::sqrt(sum / epochs) >= bound) return false;
            until_check = 256;
        }
    }
    rms = count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
    return true;
}

std::optional<whole_second_offset_search::finding> whole_second_offset_search::find() const {
    double rms_without = 0.0;
    std::size_t without = 0;
    compare(0.0, std::numeric_limits<double>::infinity(), rms_without, without);
    if (without < least_epochs || !(rms_without > 0.0)) return std::nullopt;

    std::vector<double> offsets;
    for (int s = -seconds_tried; s <= seconds_tried; ++s)
        if (s != 0) offsets.push_back(s);
    for (int h = -hours_tried; h <= hours_tried; ++h)
        if (h != 0) offsets.push_back(3600.0 * h);

    std::optional<finding> best;
    for (const double k : offsets) {
        double rms = 0.0;
        std::size_t count = 0;
        // only an RMS below half of that without offset, and below the best so far, can be found
        const double bound = best ? std::min(0.5 * rms_without, best->rms_with) : 0.5 * rms_without;
        if (!compare(k, bound, rms, count)) continue;
        if (count < least_epochs || 10 * count < without) continue;
        if (!(rms < 0.5 * rms_without)) continue;
        if (!best || rms < best->rms_with) best = finding{k, rms_without, rms, count};
    }
    return best;
}
