/*
 * Writes text and numbers to a buffered file. Each number is formatted with a printf conversion
 * chosen from notation_, showpos_ and precision_; this state persists across writes until changed,
 * and open resets it. Every numeric operator turns its number into text and hands it to the
 * string_view operator, the only one that writes to the file.
 */
#include "output/report_text_stream.h"

#include <cstdio>

#include "contract.h"

void report_text_stream::open(const std::string& path) {
    file_.open(path);
    notation_ = notation::general;
    showpos_ = false;
    precision_ = 6;
}

report_text_stream& report_text_stream::precision(int digits) {
    // printf would treat a negative precision given through ".*" as if no precision were given.
    PS_REQUIRE(digits >= 0);
    precision_ = digits;
    return *this;
}

report_text_stream& report_text_stream::operator<<(std::string_view text) {
    file_.write(text);
    return *this;
}

namespace {

// printf conversion of a double for each notation, without and with the explicit plus sign.
const char* conversion_of(report_text_stream::notation n, bool showpos) {
    switch (n) {
        case report_text_stream::notation::fixed:
            return showpos ? "%+.*f" : "%.*f";
        case report_text_stream::notation::scientific:
            return showpos ? "%+.*e" : "%.*e";
        case report_text_stream::notation::general:
            break;
    }
    // Reached for general and for any other value of the enum.
    return showpos ? "%+.*g" : "%.*g";
}

}  // namespace

std::string report_text_stream::format(double value, notation n, bool showpos, int precision) {
    const char* conversion = conversion_of(n, showpos);
    // %f of a large double has up to 309 integer digits before the decimals: ask for the exact size then.
    char small[64];
    // snprintf returns the length the full text needs, without the terminating null, even when it
    // truncates. For example, 1e300 in fixed notation with 6 decimals needs 308 characters, so the
    // second call prints it into 309 and the resize drops the null.
    const int size = std::snprintf(small, sizeof small, conversion, precision, value);
    if (size < 0) return std::string();
    if (static_cast<std::size_t>(size) < sizeof small) return std::string(small, static_cast<std::size_t>(size));
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), conversion, precision, value);
    text.resize(static_cast<std::size_t>(size));
    return text;
}

report_text_stream& report_text_stream::operator<<(double value) {
    return *this << std::string_view(format(value, notation_, showpos_, precision_));
}

report_text_stream& report_text_stream::operator<<(long long value) {
    char text[32];
    const int size = std::snprintf(text, sizeof text, showpos_ ? "%+lld" : "%lld", value);
    return *this << std::string_view(text, static_cast<std::size_t>(size));
}

report_text_stream& report_text_stream::operator<<(unsigned value) {
    char text[32];
    // showpos_ is not consulted here, so an unsigned value never gets a plus sign.
    const int size = std::snprintf(text, sizeof text, "%u", value);
    return *this << std::string_view(text, static_cast<std::size_t>(size));
}
