#include "analysis/quantile_sketch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "e_any.h"

namespace {

// Percentiles checked, in thousandths of a percent (99900 is 99.9 %).
const std::int64_t percentiles_milli[] = {0, 1, 100, 1000, 10000, 25000, 50000, 68000,
                                          90000, 95000, 99000, 99900, 99990, 100000};

// The exact percentile by sorting: the smallest sample v with at least p % of the samples ≤ v, that is
// the k-th smallest with k = ⌈p·n/100⌉ (at least 1), counted here in whole numbers.
double exact_percentile(std::vector<double> sorted, std::int64_t p_milli) {
    std::sort(sorted.begin(), sorted.end());
    const std::int64_t n = static_cast<std::int64_t>(sorted.size());
    std::int64_t k = (p_milli * n + 100000 - 1) / 100000;
    if (k < 1) k = 1;
    return sorted[static_cast<std::size_t>(k - 1)];
}

quantile_sketch sketch_of(const std::vector<double>& samples) {
    quantile_sketch s;
    for (double x : samples) EXPECT_TRUE(s.add(x));
    return s;
}

std::vector<double> lognormal_samples(std::size_t n, double median, double sigma, unsigned seed) {
    std::mt19937_64 random(seed);
    std::lognormal_distribution<double> draw(std::log(median), sigma);
    std::vector<double> v(n);
    for (double& x : v) x = draw(random);
    return v;
}

struct sample_case {
    const char* name;
    std::vector<double> samples;
};

std::vector<sample_case> sample_cases() {
    std::vector<sample_case> cases;
    {
        // Uniform over twelve decades, the whole range the sketch answers to within 0.1 %.
        std::mt19937_64 random(11);
        std::uniform_real_distribution<double> exponent(-6.0, 6.0);
        std::vector<double> v(20000);
        for (double& x : v) x = std::pow(10.0, exponent(random));
        cases.push_back({"log-uniform 1e-6 to 1e6", v});
    }
    {
        // Errors of a positioning filter: metres, with a few large excursions.
        std::mt19937_64 random(5);
        std::normal_distribution<double> north(0.0, 0.8), east(0.0, 0.5);
        std::vector<double> v(10007);
        for (double& x : v) x = std::hypot(north(random), east(random));
        cases.push_back({"horizontal errors of a Gaussian filter", v});
    }
    {
        // Pareto with shape 1.1: a tail reaching far out.
        std::mt19937_64 random(3);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::vector<double> v(30000);
        for (double& x : v) x = std::min(1e6, 0.01 * std::pow(1.0 - u(random), -1.0 / 1.1));
        cases.push_back({"heavy-tailed Pareto", v});
    }
    cases.push_back({"lognormal", lognormal_samples(5000, 0.3, 1.5, 17)});
    cases.push_back({"constant", std::vector<double>(777, 0.4321)});
    cases.push_back({"one sample", {2.5}});
    cases.push_back({"zeros", std::vector<double>(10, 0.0)});
    cases.push_back({"zeros among values", {0.0, 0.0, 0.0, 1.5, 0.2, 0.0, 7.0, 3.0, 0.0, 0.9}});
    cases.push_back({"lowest value", std::vector<double>(5, 1e-6)});
    cases.push_back({"highest value", std::vector<double>(5, 1e6)});
    cases.push_back({"both ends of the range", {1e-6, 1e6, 1e-6, 1e6, 1.0, 1e-6}});
    return cases;
}

}  // namespace

TEST(quantile_sketch, percentiles_within_a_thousandth_of_the_sorted_samples) {
    for (const sample_case& c : sample_cases()) {
        SCOPED_TRACE(c.name);
        const quantile_sketch s = sketch_of(c.samples);
        ASSERT_EQ(s.count(), c.samples.size());
        for (std::int64_t p : percentiles_milli) {
            SCOPED_TRACE("p = " + std::to_string(p / 1000.0) + " %");
            const double exact = exact_percentile(c.samples, p);
            const double estimate = s.percentile(static_cast<double>(p) / 1000.0);
            if (exact == 0.0)
                EXPECT_EQ(estimate, 0.0);
            else
                EXPECT_LE(std::fabs(estimate - exact), 1e-3 * exact) << "estimate " << estimate << ", exact " << exact;
        }
        EXPECT_EQ(s.min(), *std::min_element(c.samples.begin(), c.samples.end()));
        EXPECT_EQ(s.max(), *std::max_element(c.samples.begin(), c.samples.end()));
        double sum = 0.0, sum_of_squares = 0.0;
        for (double x : c.samples) sum += x, sum_of_squares += x * x;
        const double n = static_cast<double>(c.samples.size());
        EXPECT_NEAR(s.mean(), sum / n, 1e-12 * std::fabs(sum / n));
        EXPECT_NEAR(s.rms(), std::sqrt(sum_of_squares / n), 1e-12 * std::sqrt(sum_of_squares / n));
    }
}

TEST(quantile_sketch, rank_is_the_smallest_with_at_least_p_percent_below_or_at) {
    struct rank_case {
        double p;
        std::uint64_t n, k;
    };
    // Worked by hand: k = ⌈p·n/100⌉, at least 1.
    const rank_case cases[] = {
        {50.0, 10, 5},   {68.0, 10, 7},     {95.0, 10, 10},        {0.0, 10, 1},       {100.0, 10, 10},
        {95.0, 100, 95}, {99.9, 1000, 999}, {99.9, 1001, 1000},    {50.0, 1, 1},       {68.0, 3, 3},
        {50.0, 3, 2},    {99.9, 10, 10},    {95.0, 1000000, 950000}, {99.9, 12345678901ULL, 12333333223ULL},
    };
    for (const rank_case& c : cases)
        EXPECT_EQ(quantile_sketch::rank_of(c.p, c.n), c.k) << "p = " << c.p << ", n = " << c.n;
}

TEST(quantile_sketch, empty_and_refused_values) {
    quantile_sketch s;
    EXPECT_EQ(s.count(), 0u);
    EXPECT_EQ(s.percentile(95.0), 0.0);
    EXPECT_EQ(s.mean(), 0.0);
    EXPECT_FALSE(s.add(-1.0));
    EXPECT_FALSE(s.add(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(s.add(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(s.count(), 0u);
    // Out of the range: below it within 1e-6 absolute, above it the largest sample.
    EXPECT_TRUE(s.add(3e-9));
    EXPECT_TRUE(s.add(4e-8));
    EXPECT_TRUE(s.add(5e-7));
    EXPECT_LE(std::fabs(s.percentile(50.0) - 4e-8), 1e-6);
    EXPECT_TRUE(s.add(2e7));
    EXPECT_TRUE(s.add(3e8));
    EXPECT_EQ(s.percentile(100.0), 3e8);
}

TEST(quantile_sketch, merge_equals_one_sketch_of_all_samples) {
    // Multiples of 1/1024 below 64 keep every sum exact in any order, so the merged sketch must equal the
    // single one field for field.
    std::mt19937_64 random(23);
    std::uniform_int_distribution<int> k(0, 65535);
    std::vector<double> all(12000);
    for (double& x : all) x = k(random) / 1024.0;

    quantile_sketch one;
    quantile_sketch parts[3];
    for (std::size_t i = 0; i < all.size(); ++i) {
        one.add(all[i]);
        parts[i < 1000 ? 0 : (i < 9000 ? 1 : 2)].add(all[i]);
    }
    quantile_sketch merged;
    for (const quantile_sketch& part : parts) merged.merge(part);
    EXPECT_TRUE(merged == one);

    // Merging an empty sketch changes nothing; a general merge gives the same percentiles at every rank.
    quantile_sketch unchanged = one;
    unchanged.merge(quantile_sketch());
    EXPECT_TRUE(unchanged == one);

    const std::vector<double> a = lognormal_samples(3000, 1.0, 2.0, 1);
    const std::vector<double> b = lognormal_samples(7000, 0.01, 1.0, 2);
    quantile_sketch ab = sketch_of(a);
    ab.merge(sketch_of(b));
    std::vector<double> union_samples = a;
    union_samples.insert(union_samples.end(), b.begin(), b.end());
    const quantile_sketch whole = sketch_of(union_samples);
    EXPECT_EQ(ab.count(), whole.count());
    for (int p_tenths = 0; p_tenths <= 1000; ++p_tenths)
        ASSERT_EQ(ab.percentile(p_tenths / 10.0), whole.percentile(p_tenths / 10.0)) << p_tenths / 10.0 << " %";
    EXPECT_NEAR(ab.mean(), whole.mean(), 1e-12 * whole.mean());
}

TEST(quantile_sketch, serialised_form_round_trips_exactly) {
    const std::vector<quantile_sketch> sketches = {
        quantile_sketch(), sketch_of({0.0, 0.0}), sketch_of({1e-6, 1e6, 2e-9, 3e9}),
        sketch_of(lognormal_samples(4000, 0.7, 1.2, 9))};
    for (const quantile_sketch& s : sketches) {
        const std::string text = s.to_json().dump();
        const quantile_sketch back = quantile_sketch::from_json(nlohmann::json::parse(text));
        EXPECT_TRUE(back == s) << text.substr(0, 200);
        EXPECT_EQ(back.percentile(95.0), s.percentile(95.0));
        EXPECT_EQ(back.to_json().dump(), text);
    }
    // An empty sketch has no minimum or maximum to give.
    EXPECT_FALSE(quantile_sketch().to_json().contains("min"));
    // Runs of equal counts are written once with their length.
    const std::string runs = sketch_of({1.0, 1.0, 1.0, 1.01}).to_json()["bucket_counts"];
    EXPECT_TRUE(std::regex_match(runs, std::regex("3 0\\*[0-9]+ 1"))) << runs;
}

TEST(quantile_sketch, foreign_or_damaged_forms_are_refused) {
    const nlohmann::json good = sketch_of({0.5, 1.5, 0.0, 2.5}).to_json();
    const auto damaged = [&good](const char* key, const nlohmann::json& value) {
        nlohmann::json j = good;
        j[key] = value;
        return j;
    };
    const nlohmann::json bad[] = {
        damaged("format", 2),
        damaged("relative_accuracy", 0.01),
        damaged("count", 5),
        damaged("zero_count", -1),
        damaged("bucket_counts", "1 x"),
        damaged("bucket_counts", "1 2*"),
        damaged("bucket_counts", "1*0 3"),
        damaged("bucket_counts", "-1 5"),
        damaged("bucket_counts", nlohmann::json::array({1, 2})),
        damaged("bucket_offset", 100000000),
        damaged("bucket_counts", "0*99999 1"),
        damaged("min", 3.0),
        nlohmann::json::array(),
    };
    for (const nlohmann::json& j : bad) EXPECT_THROW(quantile_sketch::from_json(j), e_any) << j.dump().substr(0, 120);
    EXPECT_NO_THROW(quantile_sketch::from_json(good));
}

// Counts from a summary wrapped around 2^64 and passed for its "count": 2^63 buckets twice added up to 0.
TEST(quantile_sketch, counts_that_overflow_are_refused) {
    nlohmann::json wrapped = sketch_of({0.0}).to_json();
    wrapped["bucket_offset"] = std::uint64_t{0};
    wrapped["bucket_counts"] = "9223372036854775808*2";
    nlohmann::json wrapped_zeros = sketch_of({0.0}).to_json();
    wrapped_zeros["zero_count"] = std::uint64_t{2};
    wrapped_zeros["underflow_count"] = std::numeric_limits<std::uint64_t>::max();
    wrapped_zeros["bucket_counts"] = "";
    for (const nlohmann::json& j : {wrapped, wrapped_zeros}) {
        try {
            quantile_sketch::from_json(j);
            ADD_FAILURE() << "taken: " << j.dump();
        } catch (const e_any& e) {
            EXPECT_NE(e._description().find("overflow"), std::string::npos) << e._description();
        }
    }
}

// A path length of 1e-300 m gave percentages of 1e302: the sum of squares became infinite, which the summary
// wrote as null and the merge refused.
TEST(quantile_sketch, samples_beyond_the_largest_keep_the_sums_finite) {
    quantile_sketch s;
    EXPECT_TRUE(s.add(1e302));
    EXPECT_TRUE(s.add(1.0));
    EXPECT_EQ(s.count(), 2u);
    EXPECT_EQ(s.max(), quantile_sketch::largest);
    EXPECT_TRUE(std::isfinite(s.sum_of_squares()));
    const quantile_sketch back = quantile_sketch::from_json(nlohmann::json::parse(s.to_json().dump()));
    EXPECT_EQ(back, s);
    nlohmann::json beyond = s.to_json();
    beyond["max"] = 1e120;
    EXPECT_THROW(quantile_sketch::from_json(beyond), e_any);
}

// The buckets come with the first sample that needs them: a sketch without one compares, merges and
// serialises as one that has them all at zero.
TEST(quantile_sketch, a_sketch_without_bucketed_samples_behaves_as_one_with_empty_buckets) {
    const quantile_sketch empty;
    const quantile_sketch zeros = sketch_of({0.0, 0.0, 2e7});
    quantile_sketch filled = sketch_of({0.5, 1.5});
    quantile_sketch emptied = quantile_sketch::from_json(sketch_of({0.5}).to_json());
    EXPECT_EQ(quantile_sketch::from_json(empty.to_json()), empty);
    EXPECT_EQ(quantile_sketch::from_json(zeros.to_json()), zeros);
    quantile_sketch merged = empty;
    merged.merge(filled);
    merged.merge(zeros);
    filled.merge(empty);
    filled.merge(zeros);
    EXPECT_EQ(merged, filled);
    EXPECT_NEAR(merged.percentile(50.0), 0.5, 0.5 * 1e-3);
    EXPECT_NE(emptied, empty);
}
