#include "analysis/interval_median.h"

#include <cstring>

namespace {

constexpr int mantissa_bits = 7;  // 128 bins per power of two
constexpr int lowest_exponent = -20;
constexpr int highest_exponent = 20;
constexpr std::int64_t bin_count = std::int64_t(highest_exponent - lowest_exponent) << mantissa_bits;
// The top bits of a positive double, exponent and leading mantissa bits, grow with its value.
constexpr std::int64_t first_key = std::int64_t(1023 + lowest_exponent) << mantissa_bits;

std::int64_t bin_of(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const std::int64_t key = static_cast<std::int64_t>(bits >> (52 - mantissa_bits)) - first_key;
    if (key < 0) return 0;
    return key >= bin_count ? bin_count - 1 : key;
}

}  // namespace

interval_median::interval_median()
    : counts_(static_cast<std::size_t>(bin_count), 0), first_(static_cast<std::size_t>(bin_count), 0.0) {}

void interval_median::add(double interval_s) {
    if (!(interval_s > 0.0)) return;
    const std::size_t bin = static_cast<std::size_t>(bin_of(interval_s));
    if (counts_[bin]++ == 0) first_[bin] = interval_s;
    ++count_;
}

double interval_median::median() const {
    if (count_ == 0) return 0.0;
    const std::uint64_t middle = (count_ + 1) / 2;  // the lower middle of an even count
    std::uint64_t seen = 0;
    for (std::size_t bin = 0; bin < counts_.size(); ++bin) {
        seen += counts_[bin];
        if (seen >= middle) return first_[bin];
    }
    return 0.0;
}
