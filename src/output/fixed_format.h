#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Exact decimal text of finite doubles in the two number notations of the record files, character for
// character what glibc printf gives in the default rounding mode ("%.Nf" and "%+e"), without going
// through the general float formatter.
//
// A finite double is m * 2^e exactly (m < 2^53), so its decimal digits follow from integer arithmetic
// on m: multiplying by a power of ten (or five) and shifting right, or dividing by a power of ten. The
// remainder of that step tells whether the discarded part lies below, exactly at or above half a unit
// of the last digit, which rounds half to even as printf does. Each function covers the magnitudes
// where this fits 128-bit integers and returns null, writing nothing, for everything else (NaN,
// infinities, magnitudes out of range); the caller then formats the value the general way.

namespace fixed_format {

#if defined(__SIZEOF_INT128__)

namespace detail {

__extension__ typedef unsigned __int128 uint128;

/// A finite double as sign, m and e with |v| = m * 2^e, m < 2^53.
struct binary_value {
    std::uint64_t m;
    int e;
    bool negative;
};

/// Splits v into sign, integer significand and binary exponent; false for NaN and infinities.
inline bool decompose(double v, binary_value& out) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased_exponent == 0x7ff) return false;
    out.negative = (bits >> 63) != 0;
    out.m = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased_exponent == 0) {
        out.e = -1074;  // zero and subnormals
    } else {
        out.m |= std::uint64_t{1} << 52;
        out.e = biased_exponent - 1075;
    }
    return true;
}

/// Powers of base from base^0 up to base^(count-1), computed at compile time.
template <typename T, unsigned base, int count>
struct power_table {
    T values[count];
    constexpr power_table() : values() {
        T p = 1;
        for (T& value : values) {
            value = p;
            p *= base;
        }
    }
    constexpr T operator[](int n) const { return values[n]; }
};

inline constexpr power_table<std::uint64_t, 10, 20> pow10_64{};  // up to 10^19, the last below 2^64
inline constexpr power_table<std::uint64_t, 5, 28> pow5_64{};    // up to 5^27, the last below 2^64
inline constexpr power_table<uint128, 10, 39> pow10_128{};       // up to 10^38, the last below 2^128

inline constexpr char digit_pairs[] =
    "00010203040506070809"
    "10111213141516171819"
    "20212223242526272829"
    "30313233343536373839"
    "40414243444546474849"
    "50515253545556575859"
    "60616263646566676869"
    "70717273747576777879"
    "80818283848586878889"
    "90919293949596979899";

/// Writes the count lowest decimal digits of n < 10^8, leading zeros included, so that they end just
/// before end.
inline void write_digits_32(char* end, std::uint32_t n, int count) {
    while (count >= 2) {
        end -= 2;
        std::memcpy(end, &digit_pairs[2 * (n % 100)], 2);
        n /= 100;
        count -= 2;
    }
    if (count != 0) *--end = static_cast<char>('0' + n % 10);
}

/// Writes the count lowest decimal digits of n, leading zeros included, so that they end just before end.
inline void write_digits(char* end, std::uint64_t n, int count) {
    // eight digits at a time in 32-bit arithmetic, independent of the digits above them
    while (count > 8) {
        write_digits_32(end, static_cast<std::uint32_t>(n % 100000000), 8);
        n /= 100000000;
        end -= 8;
        count -= 8;
    }
    write_digits_32(end, static_cast<std::uint32_t>(n), count);
}

/// Writes the eight decimal digits of n < 10^8, leading zeros included, at p. n * c / 2^47, c = 2^47 / 10^6
/// rounded up, is n / 10^6 with an error below n / 2^47 < 10^-6: the integer part is the first pair of
/// digits, and the fraction, multiplied by 100 three times, gives the others exactly.
inline void write_8_digits(char* p, std::uint32_t n) {
    constexpr int shift = 47;
    constexpr std::uint64_t mask = (std::uint64_t{1} << shift) - 1;
    std::uint64_t y = static_cast<std::uint64_t>(n) * 140737489u;
    std::memcpy(p, &digit_pairs[2 * (y >> shift)], 2);
    y = (y & mask) * 100;
    std::memcpy(p + 2, &digit_pairs[2 * (y >> shift)], 2);
    y = (y & mask) * 100;
    std::memcpy(p + 4, &digit_pairs[2 * (y >> shift)], 2);
    y = (y & mask) * 100;
    std::memcpy(p + 6, &digit_pairs[2 * (y >> shift)], 2);
}

/// Writes the count lowest decimal digits of n, leading zeros included, so that they end just before
/// end; the last eight by write_8_digits.
inline void write_digits_fast(char* end, std::uint64_t n, int count) {
    if (count < 8) {
        write_digits(end, n, count);
        return;
    }
    write_8_digits(end - 8, static_cast<std::uint32_t>(n % 100000000));
    if (count > 8) write_digits(end - 8, n / 100000000, count - 8);
}

/// Number of decimal digits of n (1 for 0).
inline int decimal_length(std::uint64_t n) {
    // floor(log10(2^bits)) by 1233 / 2^12, then one comparison for the power of ten within the octave
    const std::uint64_t nonzero = n | 1;  // 0 has one digit, as 1 has
    const int bits = 64 - __builtin_clzll(nonzero);
    const int guess = (bits * 1233) >> 12;
    return guess + (nonzero >= pow10_64[guess] ? 1 : 0);
}

/// Where the discarded part of a quotient lies against half a unit of its last place.
enum class remainder_vs_half { below, equal, above };

template <typename T>
inline remainder_vs_half compare_half(T remainder, T rest_to_next) {
    if (remainder < rest_to_next) return remainder_vs_half::below;
    return remainder == rest_to_next ? remainder_vs_half::equal : remainder_vs_half::above;
}

/// Rounds quotient half to even given where its remainder lies.
inline std::uint64_t round_half_even(std::uint64_t quotient, remainder_vs_half remainder) {
    const bool up =
        remainder == remainder_vs_half::above || (remainder == remainder_vs_half::equal && (quotient & 1) != 0);
    return quotient + (up ? 1 : 0);
}

/// Truncated m * 2^e / 10^d and where its remainder lies against half, for 10^(d+6) <= m * 2^e < 10^(d+8)
/// (a quotient of seven or eight digits); false where the exact computation does not fit 128 bits.
inline bool scaled_quotient(std::uint64_t m, int e, int d, std::uint64_t& quotient, remainder_vs_half& remainder) {
    if (d <= 0) {
        // m * 2^e * 10^j = m * 5^j * 2^(e + j), j = -d: a product, then an exact shift or a shift with rest.
        const int j = -d;
        if (j > 27) return false;
        const uint128 product = static_cast<uint128>(m) * pow5_64[j];
        const int shift = e + j;
        if (shift >= 0) {
            if (shift > 64) return false;  // cannot happen for a quotient below 10^8; keeps the shift defined
            quotient = static_cast<std::uint64_t>(product << shift);
            remainder = remainder_vs_half::below;
            return true;
        }
        const int s = -shift;
        if (s >= 128) return false;
        const uint128 q = product >> s;
        const uint128 rest = product - (q << s);
        const uint128 half = static_cast<uint128>(1) << (s - 1);
        quotient = static_cast<std::uint64_t>(q);
        remainder = compare_half(rest, half);
        return true;
    }
    // m * 2^e / 10^d as numerator / denominator, the power of two on whichever side it belongs.
    if (d > 38) return false;
    uint128 numerator = m;
    uint128 denominator = pow10_128[d];
    if (e >= 0) {
        if (e > 74) return false;  // m * 2^e would pass 2^127
        numerator <<= e;
    } else {
        if (-e > 63) return false;  // cannot happen: a 53-bit m gives a seven-digit quotient only for -e < 30
        denominator <<= -e;
    }
    if ((numerator >> 64) == 0 && (denominator >> 64) == 0) {
        const std::uint64_t n64 = static_cast<std::uint64_t>(numerator);
        const std::uint64_t d64 = static_cast<std::uint64_t>(denominator);
        quotient = n64 / d64;
        const std::uint64_t rest = n64 - quotient * d64;
        remainder = compare_half(rest, d64 - rest);
        return true;
    }
    const uint128 q = numerator / denominator;
    const uint128 rest = numerator - q * denominator;
    quotient = static_cast<std::uint64_t>(q);
    remainder = compare_half(rest, denominator - rest);
    return true;
}

}  // namespace detail

/// The most characters write_fixed<decimals> writes: a sign, 20 integer digits, the point, the decimals.
template <int decimals>
inline constexpr std::size_t max_fixed_length = 22 + decimals;

/// Writes v at p as printf "%.<decimals>f" would write it and gives the end of the text, for finite
/// |v| < 2^64 (any fraction, subnormals included); gives null and writes nothing otherwise (NaN,
/// infinities, |v| >= 2^64). decimals in 1..19; p has room for max_fixed_length<decimals> characters.
template <int decimals>
inline char* write_fixed(char* p, double v) {
    static_assert(decimals >= 1 && decimals <= 19, "decimals must be 1..19");
    using namespace detail;
    binary_value b;
    if (!decompose(v, b)) return nullptr;
    constexpr std::uint64_t unit = pow10_64[decimals];

    std::uint64_t integer_part = 0;
    std::uint64_t fraction = 0;  // in units of 10^-decimals, below unit
    if (b.e >= 0) {
        if (b.e > 11) return nullptr;  // |v| >= 2^64
        integer_part = b.m << b.e;
    } else {
        const int s = -b.e;
        std::uint64_t fraction_bits = b.m;  // fraction = fraction_bits / 2^s
        if (s < 64) {
            integer_part = b.m >> s;
            fraction_bits = b.m & ((std::uint64_t{1} << s) - 1);
        }
        // fraction_bits * 10^decimals < 2^(53 + 64): exact in 128 bits; for s >= 128 it is below half of 2^s,
        // so the fraction rounds to zero.
        if (s < 128) {
            const uint128 product = static_cast<uint128>(fraction_bits) * unit;
            const uint128 q = product >> s;
            const uint128 rest = product - (q << s);
            const uint128 half = static_cast<uint128>(1) << (s - 1);
            // unit is even, so the parity of the whole rounded number is that of its fraction digits
            fraction = round_half_even(static_cast<std::uint64_t>(q), compare_half(rest, half));
            if (fraction == unit) {
                fraction = 0;
                ++integer_part;
            }
        }
    }

    const int integer_length = decimal_length(integer_part);
    if (b.negative) *p++ = '-';  // printf keeps the sign of values that round to zero, and of -0
    write_digits(p + integer_length, integer_part, integer_length);
    p += integer_length;
    *p++ = '.';
    write_digits_fast(p + decimals, fraction, decimals);
    return p + decimals;
}

/// The most characters write_signed_scientific writes: sign, digit, point, six digits, "e", sign, three
/// exponent digits.
inline constexpr std::size_t max_signed_scientific_length = 14;

/// Writes v at p as printf "%+e" would write it (sign always, one digit, point, six digits, exponent of
/// at least two digits) and gives the end of the text, for v zero or 1e-20 <= |v| < 2^127 (about 1.7e38);
/// gives null otherwise (NaN, infinities, subnormals and other magnitudes out of that range). p has room
/// for max_signed_scientific_length characters.
inline char* write_signed_scientific(char* p, double v) {
    using namespace detail;
    binary_value b;
    if (!decompose(v, b)) return nullptr;

    std::uint64_t digits = 0;  // seven significant digits, 10^6 <= digits < 10^7 (0 for zero)
    int exponent = 0;
    if (b.m != 0) {
        // 2^x <= |v| < 2^(x+1); then 10^k <= |v| < 10^(k+2) for k = floor(x * log10(2)), the factor
        // 315653 / 2^20 giving that floor exactly for |x| <= 2620 (the shift rounds towards minus infinity).
        const int x = b.e + 63 - __builtin_clzll(b.m);
        int k = (x * 315653) >> 20;
        std::uint64_t quotient;
        remainder_vs_half remainder;
        if (!scaled_quotient(b.m, b.e, k - 6, quotient, remainder)) return nullptr;
        if (quotient >= 10000000) {  // |v| >= 10^(k+1)
            ++k;
            if (!scaled_quotient(b.m, b.e, k - 6, quotient, remainder)) return nullptr;
        }
        digits = round_half_even(quotient, remainder);
        if (digits == 10000000) {  // 9.9999995 and the like carry into a new digit
            digits = 1000000;
            ++k;
        }
        exponent = k;
    }

    // the seven digits as eight with a leading zero, the point moved in after the first
    char eight[8];
    write_8_digits(eight, static_cast<std::uint32_t>(digits));
    *p++ = b.negative ? '-' : '+';
    *p++ = eight[1];
    *p++ = '.';
    std::memcpy(p, eight + 2, 6);
    p += 6;
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    const int exponent_length = magnitude >= 100 ? 3 : 2;
    write_digits(p + exponent_length, static_cast<std::uint64_t>(magnitude), exponent_length);
    return p + exponent_length;
}

#else  // no 128-bit integers: everything goes the general way

template <int decimals>
inline constexpr std::size_t max_fixed_length = 22 + decimals;
inline constexpr std::size_t max_signed_scientific_length = 14;

template <int decimals>
inline char* write_fixed(char*, double) {
    return nullptr;
}

inline char* write_signed_scientific(char*, double) { return nullptr; }

#endif

}  // namespace fixed_format
