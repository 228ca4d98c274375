/*
 * Keeps a summary of non-negative samples: exact count, sum, sum of squares, minimum and maximum,
 * plus counts of zeros, of samples below `lowest` and above `highest`, and a vector of counts over
 * logarithmically spaced buckets in between. The vector is allocated only once some bucket is
 * needed, and every sketch built by the constructor shares one bucket layout, so `merge` and
 * `same_buckets` can pair buckets by position. `percentile` walks the counts from zero upwards
 * until it reaches the requested rank. `to_json` writes the buckets in use as run-length text, and
 * `from_json` rejects any text whose layout, counts or totals do not agree with each other.
 */
#include "analysis/quantile_sketch.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <string>

#include "e_any.h"

namespace {

// Percentiles from 0 to 100 are turned into whole parts per million (p · 10⁴), so ranks can be
// computed in integers.
constexpr std::uint64_t parts_per_million = 1000000;

// ln γ of the buckets: a bucket [L, Lγ) answered with 2Lγ/(1 + γ) is within α of each of its values.
double log_gamma() {
    // For example, α = 0.01 gives γ = 1.01 / 0.99 ≈ 1.0202 and ln γ ≈ 0.0200.
    const double alpha = quantile_sketch::relative_accuracy;
    return std::log((1.0 + alpha) / (1.0 - alpha));
}

// One unit of index_of spans at most 0.7 of ln x (where the cubic's slope against ln x is smallest, at
// the mantissas 1 and 5/3), so this many buckets per unit keep each bucket's U/L within γ.
double buckets_per_unit() { return 0.7 / log_gamma(); }

// Always throws, so callers need no return value after it.
[[noreturn]] void reject(const std::string& what) {
    throw e_any("Not a quantile sketch of this version: " + what, "quantile_sketch", "from_json");
}

// The key must be present and hold an unsigned JSON integer; negative or fractional values are
// rejected.
std::uint64_t count_at(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_unsigned()) reject(std::string("\"") + key + "\" is not a count");
    return it->get<std::uint64_t>();
}

// Any JSON number is accepted, and integers are read as doubles.
double number_at(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number()) reject(std::string("\"") + key + "\" is not a number");
    return it->get<double>();
}

}  // namespace

// Bucket indices run from floor(index_of(lowest) · buckets per unit) to the same for `highest`,
// both included. `buckets_` stays empty until first needed, and min/max start at +∞/−∞ so that the
// first real value replaces them.
quantile_sketch::quantile_sketch()
    : buckets_per_unit_(buckets_per_unit()),
      first_index_(std::floor(index_of(lowest) * buckets_per_unit_)),
      bucket_count_(static_cast<std::size_t>(std::floor(index_of(highest) * buckets_per_unit_) - first_index_) + 1),
      min_(std::numeric_limits<double>::infinity()),
      max_(-std::numeric_limits<double>::infinity()) {}

// Returns the mantissa 1 + s, scaled by 2 to the whole part of `index`, where the cubic of s
// equals the fractional part f. For example, index 3.0 gives f = 0 and s = 0, and returns 8.
double quantile_sketch::value_of_index(double index) {
    const double exponent = std::floor(index);
    const double f = index - exponent;
    // The cubic rises from 0 to 1 over s in [0, 1] with a slope between 26/35 and 10/7: Newton's method
    // from s = f settles in a few steps.
    double s = f;
    // Capped at 50 steps; the clamp keeps s inside [0, 1], and the loop stops once a step leaves s
    // unchanged.
    for (int step = 0; step < 50; ++step) {
        const double p = ((cubic_a * s + cubic_b) * s + cubic_c) * s - f;
        const double slope = (3.0 * cubic_a * s + 2.0 * cubic_b) * s + cubic_c;
        const double next = std::clamp(s - p / slope, 0.0, 1.0);
        if (next == s) break;
        s = next;
    }
    return std::ldexp(1.0 + s, static_cast<int>(exponent));
}

// Bucket vectors are added by position, which needs both sketches to share the one layout. An
// empty `other` adds nothing, since its min/max are ±∞.
void quantile_sketch::merge(const quantile_sketch& other) {
    if (!other.buckets_.empty()) {
        if (buckets_.empty()) buckets_.assign(bucket_count_, 0);
        for (std::size_t j = 0; j < buckets_.size(); ++j) buckets_[j] += other.buckets_[j];
    }
    count_ += other.count_;
    zero_count_ += other.zero_count_;
    underflow_count_ += other.underflow_count_;
    overflow_count_ += other.overflow_count_;
    sum_ += other.sum_;
    sum_of_squares_ += other.sum_of_squares_;
    min_ = std::min(min_, other.min_);
    max_ = std::max(max_, other.max_);
}

// An empty sketch gives 0 rather than dividing by zero.
double quantile_sketch::mean() const { return count_ ? sum_ / static_cast<double>(count_) : 0.0; }

double quantile_sketch::rms() const {
    return count_ ? std::sqrt(sum_of_squares_ / static_cast<double>(count_)) : 0.0;
}

// The rank is ⌈ppm · n / 10⁶⌉, kept within [1, max(n, 1)]. For example, p = 50 and n = 7 give ppm
// = 500000 and k = (3500000 + 999999) / 10⁶ = 4; p = 0 gives 0, which the clamp raises to 1.
std::uint64_t quantile_sketch::rank_of(double p, std::uint64_t n) {
    const double clamped = std::clamp(p, 0.0, 100.0);
    const auto ppm = static_cast<std::uint64_t>(std::llround(clamped * 1e4));
    // ⌈ppm·n / 10⁶⌉ without overflow: n = a·10⁶ + b.
    const std::uint64_t a = n / parts_per_million;
    const std::uint64_t b = n % parts_per_million;
    const std::uint64_t k = a * ppm + (b * ppm + parts_per_million - 1) / parts_per_million;
    return std::clamp<std::uint64_t>(k, 1, std::max<std::uint64_t>(n, 1));
}

// The bucket's bounds come from its index and the next one. The value returned is their harmonic
// mean 2LU/(L+U), which for U = Lγ is the 2Lγ/(1+γ) estimate.
double quantile_sketch::bucket_value(std::size_t j) const {
    const double index = first_index_ + static_cast<double>(j);
    const double lower = value_of_index(index / buckets_per_unit_);
    const double upper = value_of_index((index + 1.0) / buckets_per_unit_);
    return 2.0 * lower * upper / (lower + upper);
}

// Ranks 1 and n return the exact min and max. Otherwise ranks are counted through zeros, then
// underflows (answered as `lowest`), then buckets, and overflows fall through to max. For example,
// with n = 10, 3 zeros and p = 25, k = 3 lands on a zero.
double quantile_sketch::percentile(double p) const {
    if (count_ == 0) return 0.0;
    const std::uint64_t k = rank_of(p, count_);
    if (k == 1) return min_;
    if (k == count_) return max_;

    std::uint64_t below = zero_count_;
    if (k <= below) return 0.0;
    below += underflow_count_;
    if (k <= below) return std::clamp(lowest, min_, max_);
    for (std::size_t j = 0; j < buckets_.size(); ++j) {
        below += buckets_[j];
        if (k <= below) return std::clamp(bucket_value(j), min_, max_);
    }
    return max_;
}

// Min and max are written only when the sketch has samples, because an empty sketch holds ±∞,
// which a JSON number cannot express.
nlohmann::json quantile_sketch::to_json() const {
    nlohmann::json j;
    j["format"] = format;
    j["mapping"] = "cubic";
    j["relative_accuracy"] = relative_accuracy;
    j["lowest"] = lowest;
    j["highest"] = highest;
    j["count"] = count_;
    j["sum"] = sum_;
    j["sum_of_squares"] = sum_of_squares_;
    if (count_ > 0) {
        j["min"] = min_;
        j["max"] = max_;
    }
    j["zero_count"] = zero_count_;
    j["underflow_count"] = underflow_count_;
    j["overflow_count"] = overflow_count_;

    // Only the run of buckets from the first to the last one in use, as one text: the counts in bucket
    // order separated by blanks, a value repeated n > 1 times written "value*n" (mostly runs of zeros).
    std::size_t first = 0;
    while (first < buckets_.size() && buckets_[first] == 0) ++first;
    // `end` is exclusive. For example, buckets 0 0 5 5 5 0 2 0 give offset 2 and the text "5*3 0
    // 2".
    std::size_t end = buckets_.size();
    while (end > first && buckets_[end - 1] == 0) --end;
    std::string counts;
    for (std::size_t i = first; i < end;) {
        std::size_t run = 1;
        while (i + run < end && buckets_[i + run] == buckets_[i]) ++run;
        if (!counts.empty()) counts += ' ';
        counts += std::to_string(buckets_[i]);
        if (run > 1) counts += '*' + std::to_string(run);
        i += run;
    }
    // With no bucket in use, the text is empty and the offset is 0.
    j["bucket_offset"] = first < end ? first : 0;
    j["bucket_counts"] = counts;
    return j;
}

quantile_sketch quantile_sketch::from_json(const nlohmann::json& j) {
    if (!j.is_object()) reject("not a JSON object");
    const auto version = j.find("format");
    if (version == j.end() || !version->is_number_integer() || version->get<int>() != format)
        reject("\"format\" is not " + std::to_string(format));
    const auto mapping = j.find("mapping");
    if (mapping == j.end() || *mapping != "cubic") reject("\"mapping\" is not \"cubic\"");
    // Exact comparison, because bucket positions only mean the same values when γ and the range
    // are identical.
    if (number_at(j, "relative_accuracy") != relative_accuracy || number_at(j, "lowest") != lowest ||
        number_at(j, "highest") != highest)
        reject("its buckets are laid out differently");

    quantile_sketch sketch;
    sketch.count_ = count_at(j, "count");
    sketch.sum_ = number_at(j, "sum");
    sketch.sum_of_squares_ = number_at(j, "sum_of_squares");
    sketch.zero_count_ = count_at(j, "zero_count");
    sketch.underflow_count_ = count_at(j, "underflow_count");
    sketch.overflow_count_ = count_at(j, "overflow_count");
    // Samples are taken as non-negative, so a negative or non-finite sum cannot come from a
    // sketch.
    if (!(std::isfinite(sketch.sum_) && sketch.sum_ >= 0.0 && std::isfinite(sketch.sum_of_squares_) &&
          sketch.sum_of_squares_ >= 0.0))
        reject("\"sum\" or \"sum_of_squares\" is negative or not finite");
    // An empty sketch reads no min or max and keeps the constructor's ±∞.
    if (sketch.count_ > 0) {
        sketch.min_ = number_at(j, "min");
        sketch.max_ = number_at(j, "max");
        if (!(0.0 <= sketch.min_ && sketch.min_ <= sketch.max_)) reject("\"min\" and \"max\" are out of order");
        if (sketch.max_ > largest) reject("\"max\" is above the largest sample a sketch takes");
    }

    const std::uint64_t offset = count_at(j, "bucket_offset");
    const auto counts = j.find("bucket_counts");
    if (counts == j.end() || !counts->is_string()) reject("\"bucket_counts\" is not a text");
    // Counts from outside: every addition checked, so that no wrapped total passes for "count".
    std::uint64_t total = 0;
    // The total starts with the counts outside the buckets; the bucket counts are added token by
    // token.
    if (__builtin_add_overflow(sketch.zero_count_, sketch.underflow_count_, &total) ||
        __builtin_add_overflow(total, sketch.overflow_count_, &total))
        reject("the counts overflow");
    std::istringstream tokens(counts->get<std::string>());
    std::string token;
    std::uint64_t bucket = offset;
    while (tokens >> token) {
        std::uint64_t value = 0;
        std::uint64_t run = 1;
        const char* const last = token.data() + token.size();
        // A token is either "value" or "value*run" with run > 0. Setting `next` to null makes a
        // malformed run such as "5*" or "5*0" fail the check below.
        auto [next, error] = std::from_chars(token.data(), last, value);
        if (error == std::errc() && next != last && *next == '*') {
            const auto [end, run_error] = std::from_chars(next + 1, last, run);
            next = run_error == std::errc() && run > 0 ? end : nullptr;
        }
        if (error != std::errc() || next != last) reject("\"" + token + "\" in \"bucket_counts\" is not a count");
        // The tokens fill consecutive buckets starting at `bucket_offset`.
        if (run > sketch.bucket_count_ || bucket + run > sketch.bucket_count_)
            reject("\"bucket_counts\" runs past the last bucket");
        // Allocated on the first token only, so an empty text leaves the buckets unallocated, as
        // in a fresh sketch.
        if (sketch.buckets_.empty()) sketch.buckets_.assign(sketch.bucket_count_, 0);
        for (std::uint64_t i = 0; i < run; ++i) sketch.buckets_[bucket++] = value;
        std::uint64_t added = 0;
        if (__builtin_mul_overflow(value, run, &added) || __builtin_add_overflow(total, added, &total))
            reject("the bucket counts overflow");
    }
    // Rejects a text whose bucket counts, plus zeros, underflows and overflows, differ from
    // "count".
    if (total != sketch.count_) reject("the bucket counts do not add up to \"count\"");
    return sketch;
}

// A sketch whose buckets were never allocated equals one whose allocated buckets are all zero.
bool quantile_sketch::same_buckets(const quantile_sketch& a, const quantile_sketch& b) {
    if (a.buckets_.empty() || b.buckets_.empty()) {
        // Buckets never allocated hold zeros.
        const std::vector<std::uint64_t>& other = a.buckets_.empty() ? b.buckets_ : a.buckets_;
        return std::all_of(other.begin(), other.end(), [](std::uint64_t n) { return n == 0; });
    }
    return a.buckets_ == b.buckets_;
}

// Sums are compared exactly, so two sketches that took the same samples in a different order may
// compare unequal.
bool quantile_sketch::operator==(const quantile_sketch& other) const {
    return count_ == other.count_ && zero_count_ == other.zero_count_ &&
           underflow_count_ == other.underflow_count_ && overflow_count_ == other.overflow_count_ &&
           sum_ == other.sum_ && sum_of_squares_ == other.sum_of_squares_ && min() == other.min() &&
           max() == other.max() && same_buckets(*this, other);
}
