#include "output/record_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "output/fixed_format.h"

namespace {

// The random sweeps compare millions of numbers with the C library; under the address sanitizer a tenth.
#if defined(__SANITIZE_ADDRESS__)
constexpr int sweep_scale = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int sweep_scale = 10;
#else
constexpr int sweep_scale = 1;
#endif
#else
constexpr int sweep_scale = 1;
#endif

std::string c_text(const char* format, double v) {
    char text[512];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string c_text(const char* format, double a, double b) {
    char text[1024];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Hexadecimal spelling of a double for failure messages: the exact value, not a rounded one.
std::string exact(double v) { return c_text("%a", v); }

double from_bits(std::uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The exact path alone, without the general fallback: true and the text appended when it takes v, false
// and nothing appended when it declines.
template <int decimals>
bool exact_fixed(fmt::memory_buffer& out, double v) {
    char text[fixed_format::max_fixed_length<decimals>];
    const char* const end = fixed_format::write_fixed<decimals>(text, v);
    if (end == nullptr) return false;
    out.append(text, end);
    return true;
}

bool exact_signed_scientific(fmt::memory_buffer& out, double v) {
    char text[fixed_format::max_signed_scientific_length];
    const char* const end = fixed_format::write_signed_scientific(text, v);
    if (end == nullptr) return false;
    out.append(text, end);
    return true;
}

using appender = void (*)(fmt::memory_buffer&, double);

struct record_number {
    const char* name;
    appender append;
    const char* c_format;
};

const record_number record_numbers[] = {
    {"fixed6", record_format::fixed6, "%.6f   "},
    {"fixed12", record_format::fixed12, "%.12f   "},
    {"fixed12_bare", record_format::fixed12_bare, "%.12f"},
    {"signed_scientific", record_format::signed_scientific, "%+e   "},
};

// Appends after text already on the line, as the record writers do, and gives only the appended part.
std::string appended(appender append, double v) {
    fmt::memory_buffer line;
    line.append(std::string_view("|"));
    append(line, v);
    EXPECT_EQ(line.data()[0], '|');
    return std::string(line.data() + 1, line.size() - 1);
}

std::string speed_text(double time, double speed) {
    fmt::memory_buffer line;
    record_format::speed_record(line, time, speed);
    return fmt::to_string(line);
}

void expect_like_printf(double v) {
    for (const record_number& number : record_numbers) {
        EXPECT_EQ(appended(number.append, v), c_text(number.c_format, v)) << number.name << " of " << exact(v);
    }
    EXPECT_EQ(speed_text(v, v), c_text("%.5f     %.10f", v, v)) << "speed_record of " << exact(v);
}

// Values where the last printed digit is hard to get right, and values the exact path leaves to {fmt}.
const double hard_values[] = {
    0.0, -0.0, 1.0, -1.0, 0.5, 0.125, 0.0078125, -0.0078125,
    // exact binary ties at 5, 6, 10 and 12 decimals (odd multiples of 2^-(N+1))
    0x1p-6, 0x3p-6, 0x1p-7, 0x5p-7, 0x1p-11, 0x7p-11, 0x1p-13, 0x3p-13, -0x1p-13, 1.0 + 0x1p-13, 12345.0 + 0x1p-13,
    2.5, 3.5, 0.0001220703125,
    // rounding to zero keeps the sign
    -1e-9, -4e-13, -5e-13, -6e-13, -4e-7, -5e-7, -1e-300, -4.9e-324,
    // carries into a new integer digit or a new exponent
    0.9999999999995, 0.99999999999949996, 0.9999995, 9.9999995, 9.9999995e5, 9999999.5, -9999999.5, 99999.999995,
    999999.9999995, 9.9999999999995, 0.99999995, 9.99999949999, 9.9999996,
    // seven significant digits with the eighth a tie
    12345675.0, 12345665.0, 1234567.5, 1234566.5, 1.0078125, 0.00048828125,
    // limits of integer precision and of the 64-bit integer part
    9007199254740992.0, 9007199254740993.0, 4503599627370495.5, 4503599627370496.0, 18446744073709549568.0,
    18446744073709551616.0, -18446744073709551616.0, 1e19, 1e20, 1e22, -1e22,
    // typical record magnitudes
    345600.005, 4.2e9, 6378137.0, -6378137.123456789, 0.1, 0.2, 0.3, 1e-5, 1e-6, 1e-7, 1e-12, 1e-13,
    3.141592653589793, -2.718281828459045, 1e7, 1e15, 1.7e38, 2e38,
    // subnormals, extremes, tiny magnitudes for "%+e"
    4.9e-324, 2.2250738585072009e-308, 2.2250738585072014e-308, 1e-20, 1e-21, 1e-22, 1e-25, 1e-30, 1e-100, 1e100,
    1e300, -1e308, 1.7976931348623157e308, std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity()};

TEST(record_format, hard_values_match_printf) {
    for (double v : hard_values) expect_like_printf(v);
}

// Texts worked out by hand, so that a fault shared by the C library and this code would still show.
TEST(record_format, known_texts) {
    struct known {
        appender append;
        double value;
        const char* text;
    };
    const known cases[] = {
        {record_format::fixed6, 0.0078125, "0.007812   "},  // tie, 2 is even: stays
        {record_format::fixed6, 0.0234375, "0.023438   "},  // tie, 7 is odd: up
        {record_format::fixed6, -0.0, "-0.000000   "},
        {record_format::fixed6, -1e-9, "-0.000000   "},
        {record_format::fixed6, 345600.005, "345600.005000   "},
        {record_format::fixed12_bare, 0.0001220703125, "0.000122070312"},  // 2^-13, tie at the 13th decimal
        {record_format::fixed12_bare, 1.0 - 0x1p-41, "1.000000000000"},    // 0.99999999999954525 carries
        {record_format::fixed12_bare, -6378137.0, "-6378137.000000000000"},
        {record_format::fixed12, 1e22, "10000000000000000000000.000000000000   "},
        {record_format::signed_scientific, 0.0, "+0.000000e+00   "},
        {record_format::signed_scientific, -0.0, "-0.000000e+00   "},
        {record_format::signed_scientific, 9999999.5, "+1.000000e+07   "},   // tie, odd last digit, carry
        {record_format::signed_scientific, 12345665.0, "+1.234566e+07   "},  // tie, even last digit
        {record_format::signed_scientific, 1.0078125, "+1.007812e+00   "},
        {record_format::signed_scientific, -1e-300, "-1.000000e-300   "},
        {record_format::signed_scientific, 4.9e-324, "+4.940656e-324   "},
        {record_format::signed_scientific, 123456.0, "+1.234560e+05   "},
        {record_format::signed_scientific, std::numeric_limits<double>::infinity(), "+inf   "},
    };
    for (const known& c : cases) EXPECT_EQ(appended(c.append, c.value), c.text) << exact(c.value);
    EXPECT_EQ(speed_text(0.015625, 0x1p-11), "0.01562     0.0004882812");  // both ties, both stay
    EXPECT_EQ(speed_text(-0.0, 1e-11), "-0.00000     0.0000000000");
}

// Every exact tie at N decimals is an odd multiple of 2^-(N+1); at seven significant digits with
// decimal exponent k, an odd multiple of 2^(k-7) times 5^(k-6) for k >= 6, of 2^(k-7) below.
TEST(record_format, exact_ties_round_half_to_even) {
    std::mt19937_64 random(7);
    const double integer_parts[] = {0.0, 1.0, 2.0, 7.0, 99.0, 12345.0, 345600.0, 6378137.0};
    for (int decimals : {5, 6, 10, 12}) {
        const double step = std::ldexp(1.0, -(decimals + 1));
        for (double integer_part : integer_parts) {
            for (int i = 0; i < 40; ++i) {
                const std::uint64_t odd = 2 * (random() % (std::uint64_t{1} << decimals)) + 1;
                const double v = integer_part + static_cast<double>(odd) * step;
                expect_like_printf(v);
                expect_like_printf(-v);
            }
        }
    }
    for (int k = -4; k <= 15; ++k) {
        for (int i = 0; i < 40; ++i) {
            // a random tie R + 1/2 at this exponent, R of seven digits
            const std::uint64_t r = 1000000 + random() % 9000000;
            double v;
            if (k >= 6) {
                v = static_cast<double>(2 * r + 1) * std::pow(10.0, k - 6) / 2;  // exact below 2^53
            } else {
                // (2R + 1) * 10^(k-6) / 2 is dyadic only when 5^(6-k) divides 2R + 1: take the nearest such
                std::uint64_t five_power = 1;
                for (int j = 0; j < 6 - k; ++j) five_power *= 5;
                std::uint64_t odd = (2 * r + 1) / five_power;
                if (odd % 2 == 0) ++odd;
                v = std::ldexp(static_cast<double>(odd), k - 7);
            }
            expect_like_printf(v);
            expect_like_printf(-v);
        }
    }
}

// The exact path takes the magnitudes it promises and declines the rest without writing anything.
TEST(record_format, exact_path_range) {
    fmt::memory_buffer line;
    const double taken_by_both[] = {0.0, -0.0, 1e-20, 0.5, 6378137.0, 1.8e19, -1.8e19};
    for (double v : taken_by_both) {
        EXPECT_TRUE(exact_fixed<12>(line, v)) << exact(v);
        EXPECT_TRUE(exact_signed_scientific(line, v)) << exact(v);
    }
    EXPECT_TRUE(exact_fixed<6>(line, 4.9e-324));
    EXPECT_TRUE(exact_signed_scientific(line, 1.7e38));
    line.clear();
    const double declined_by_both[] = {std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(), 1e300, 1e39};
    for (double v : declined_by_both) {
        EXPECT_FALSE(exact_fixed<12>(line, v)) << exact(v);
        EXPECT_FALSE(exact_signed_scientific(line, v)) << exact(v);
    }
    EXPECT_FALSE(exact_fixed<6>(line, 18446744073709551616.0));  // 2^64
    EXPECT_FALSE(exact_signed_scientific(line, 1e-30));
    EXPECT_FALSE(exact_signed_scientific(line, 4.9e-324));
    EXPECT_EQ(line.size(), 0u);
}

// One format per value in turn; the exact path must take every value and agree with printf on all.
class sweep {
public:
    void check(double v) {
        using exact_appender = bool (*)(fmt::memory_buffer&, double);
        static const struct {
            const char* c_format;
            exact_appender append;
        } formats[] = {{"%.5f", exact_fixed<5>},
                       {"%.6f", exact_fixed<6>},
                       {"%.10f", exact_fixed<10>},
                       {"%.12f", exact_fixed<12>},
                       {"%+e", exact_signed_scientific}};
        const auto& format = formats[turn_++ % 5];
        line_.clear();
        const bool taken = format.append(line_, v);
        const std::string expected = c_text(format.c_format, v);
        if (!taken || std::string_view(line_.data(), line_.size()) != expected) {
            if (++differences_ <= 10) {
                ADD_FAILURE() << format.c_format << " of " << exact(v) << ": "
                              << (taken ? fmt::to_string(line_) : std::string("declined")) << " instead of "
                              << expected;
            }
        }
    }
    int differences() const { return differences_; }

private:
    fmt::memory_buffer line_;
    unsigned turn_ = 0;
    int differences_ = 0;
};

TEST(record_format, random_bit_patterns_match_printf) {
    // random significands and signs with binary exponents -60..60
    std::mt19937_64 random(20240601);
    sweep s;
    const int count = 1500000 / sweep_scale;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t bits = random();
        const std::uint64_t biased_exponent = 1023 - 60 + bits % 121;
        s.check(from_bits((bits & 0x800fffffffffffffull) | (biased_exponent << 52)));
    }
    EXPECT_EQ(s.differences(), 0);
}

TEST(record_format, random_record_values_match_printf) {
    // uniform values over the ranges record columns take: coordinates, times of week, velocities,
    // angles, small differences and standard deviations
    std::mt19937_64 random(99);
    const double ranges[] = {1e7, 1e6, 360.0, 100.0, 1.0, 1e-3, 1e-6};
    sweep s;
    const int count = 1500000 / sweep_scale;
    for (int i = 0; i < count; ++i) {
        const double range = ranges[i % 7];
        s.check(std::uniform_real_distribution<double>(-range, range)(random));
    }
    EXPECT_EQ(s.differences(), 0);
}

}  // namespace

// The digits of a fraction come eight at a time from one multiplication and three more; every eight-digit
// group (every one of them, or every tenth under the address sanitizer) against the digit-pair division.
TEST(record_format, every_eight_digit_group_is_written_as_by_division) {
    char fast[8];
    char divided[8];
    for (std::uint32_t n = 0; n < 100000000; n += sweep_scale) {
        fixed_format::detail::write_8_digits(fast, n);
        fixed_format::detail::write_digits(divided + 8, n, 8);
        if (std::memcmp(fast, divided, 8) != 0) {
            FAIL() << n << ": " << std::string(fast, 8) << " instead of " << std::string(divided, 8);
        }
    }
}
