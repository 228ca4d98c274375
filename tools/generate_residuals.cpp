// Writes example inputs of the residuals and redundancies analyses as an estimator would produce them:
// a GNSS/INS filter taking position updates (North, East, Down, or more components), once per record.
//
//   generate_residuals <residuals file> <redundancies file> [parameters] [records] [first time s] [rate Hz]
//                      [outage first s] [outage last s]
//
// Defaults: 3 parameters, 1201 records, first time 345600 s, 1 Hz, no outage: one update per second over the
// 20 minutes of the example drive of generate_trajectory, which starts at 345600 s of the week. With an
// outage, the records whose time t has outage first <= t < outage last are left out (the filter takes no
// position update without GNSS), so that the files keep fewer records than asked for. Both files are text,
// one record per line: the time (s) then one value per parameter; no header. For update i the filter's
// redundancy number is r = R/(H·P·Hᵀ + R): low while the filter converges after start-up and again after the
// outage, near 0.9 once it has, with a slow variation as the satellite geometry changes; the vertical
// component is weaker. Its residual is white noise of variance r·σ², σ the update's standard deviation, with
// one outlier in the last parameter at the middle record. The generator is deterministic (fixed seed,
// portable transforms), so the files are reproducible.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr double pi = 3.14159265358979323846;

/// Standard normal samples from a Mersenne twister (exactly specified), through Box-Muller.
class normal_source {
public:
    explicit normal_source(std::uint32_t seed) : engine_(seed) {}

    double next() {
        if (has_spare_) {
            has_spare_ = false;
            return spare_;
        }
        const double u1 = uniform();
        const double u2 = uniform();
        const double radius = std::sqrt(-2.0 * std::log(u1));
        spare_ = radius * std::sin(2.0 * pi * u2);
        has_spare_ = true;
        return radius * std::cos(2.0 * pi * u2);
    }

private:
    /// Uniform in (0, 1), never 0.
    double uniform() { return (static_cast<double>(engine_()) + 0.5) / 4294967296.0; }

    std::mt19937 engine_;
    double spare_ = 0.0;
    bool has_spare_ = false;
};

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool parse_int(const char* text, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 0 || v > 10000000) return false;
    value = static_cast<int>(v);
    return true;
}

bool parse_double(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value);
}

int usage() {
    std::fprintf(stderr,
                 "usage: generate_residuals <residuals file> <redundancies file> [parameters] [records] "
                 "[first time s] [rate Hz] [outage first s] [outage last s]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 9 || argc == 8) return usage();
    int parameters = 3;
    int records = 1201;
    double first_time = 345600.0;
    double rate = 1.0;
    double outage_first = 0.0, outage_last = 0.0;  // empty: no outage
    if ((argc > 3 && !parse_int(argv[3], parameters)) || (argc > 4 && !parse_int(argv[4], records)) ||
        (argc > 5 && !parse_double(argv[5], first_time)) || (argc > 6 && !parse_double(argv[6], rate)) ||
        (argc > 8 && (!parse_double(argv[7], outage_first) || !parse_double(argv[8], outage_last))) ||
        rate <= 0.0 || outage_last < outage_first) {
        return usage();
    }

    std::FILE* residuals_raw = std::fopen(argv[1], "w");
    if (!residuals_raw) {
        std::perror(argv[1]);
        return 1;
    }
    const std::unique_ptr<std::FILE, file_closer> residuals(residuals_raw);
    std::FILE* redundancies_raw = std::fopen(argv[2], "w");
    if (!redundancies_raw) {
        std::perror(argv[2]);
        return 1;
    }
    const std::unique_ptr<std::FILE, file_closer> redundancies(redundancies_raw);

    normal_source noise(20240514u);
    const int outlier_record = records / 2;
    double restart = first_time;  // time of the filter's last (re)start of updates
    for (int k = 0; k < records; ++k) {
        const double time = first_time + k / rate;
        if (time >= outage_first && time < outage_last) {
            restart = outage_last;
            continue;
        }
        const double elapsed = time - first_time;
        const double converging = time - restart;
        std::fprintf(residuals.get(), "%.3f", time);
        std::fprintf(redundancies.get(), "%.3f", time);
        for (int i = 0; i < parameters; ++i) {
            const bool vertical = i % 3 == 2;
            const double sigma = vertical ? 0.25 : 0.15;  // m
            const double steady = vertical ? 0.75 : 0.9;
            // Convergence after start-up and after the outage, then a slow geometry-driven variation.
            const double redundancy =
                steady - 0.5 * std::exp(-converging / 15.0) + 0.05 * std::sin(2.0 * pi * elapsed / 300.0 + 1.3 * i);
            double residual = std::sqrt(redundancy) * sigma * noise.next();
            if (k == outlier_record && i == parameters - 1) residual += 8.0 * sigma;
            std::fprintf(residuals.get(), " %+.6f", residual);
            std::fprintf(redundancies.get(), " %.6f", redundancy);
        }
        std::fputc('\n', residuals.get());
        std::fputc('\n', redundancies.get());
    }
    if (std::ferror(residuals.get()) || std::ferror(redundancies.get())) {
        std::fprintf(stderr, "generate_residuals: write error\n");
        return 1;
    }
    return 0;
}
