// Generates a vehicle drive for trying pathscore out: the true motion (speed changes, stops, turns, road
// grade, body roll in curves), a GNSS/INS estimate of it and a reference.
//
// The estimate follows a 20-minute scenario, stretched or shrunk to the length of the run:
//   - open sky: decimetre-level errors, time-correlated, matching the standard deviations and correlations
//     the estimate reports (these vary slowly with the satellite geometry);
//   - 300 s to 400 s: an urban canyon, where the reported standard deviations rise to about 0.6 m
//     (horizontal) and 0.9 m (vertical) and the errors with them;
//   - 700 s to 790 s: a GNSS outage (a long tunnel). The estimate coasts on its inertial sensors: its
//     reported standard deviations grow slowly at first, but its real errors grow faster (an uncalibrated
//     sensor bias), to about 15 m North, 11 m East and 12 m in height, so that the error first outgrows the
//     protection level and then the alarm limit before the reported uncertainty catches up;
//   - 790 s to 830 s: GNSS back in a float solution (errors pulled back within seconds, standard deviations
//     near 0.55 m horizontally and 0.8 m vertically), then converging to open-sky quality;
//   - three short logging drop-outs (data gaps) of 1.5 s, 3 s and 0.8 s, at 150 s, 490 s and 1000 s.
// The reference is the truth plus millimetre noise, by default at the estimate's rate and halfway between
// its epochs, so that every estimated epoch is interpolated between two reference epochs.
//
// Files written into the output folder:
//   trajectory.txt / trajectory.meta   estimate, general text, 28 columns in epoch field order, LPH_ENU_HPR
//   reference.txt  / reference.meta    reference, general text, 11 columns with a status word, one footer row
//   trajectory.lumoto                  the same estimate in the 19-column LUMOto text layout (with --lumoto)
//
// Usage: generate_trajectory [--epochs N] [--rate HZ] [--reference-rate HZ] [--out FOLDER] [--seed S]
//                            [--gaps yes|no] [--lumoto yes|no]
// --epochs counts the epochs of the span, before the data gaps take theirs out.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;
constexpr double wgs84_a = 6378137.0;
constexpr double wgs84_e2 = 0.006694379990197619;

double meters_per_degree_latitude(double lat_deg) {
    const double s = std::sin(lat_deg * deg);
    return pi * wgs84_a * (1.0 - wgs84_e2) / (180.0 * std::pow(1.0 - wgs84_e2 * s * s, 1.5));
}

double meters_per_degree_longitude(double lat_deg) {
    const double s = std::sin(lat_deg * deg);
    return pi * wgs84_a * std::cos(lat_deg * deg) / (180.0 * std::sqrt(1.0 - wgs84_e2 * s * s));
}

struct settings {
    int epochs = 12001;
    double rate = 10.0;
    double reference_rate = 0.0;  // 0: the estimate's rate
    std::string out = ".";
    unsigned seed = 1;
    bool gaps = true;
    bool lumoto = false;
};

// One sample of the motion: time (s), latitude/longitude (deg), height (m), ENU velocity (m/s),
// heading/pitch/roll (deg).
struct state {
    double time, lat, lon, h;
    double vel_enu[3];
    double hpr[3];
};

// Standard deviations (metres, m/s, degrees) and correlations reported with an estimated epoch.
struct quality {
    double sd_pos_m[3];  // north, east, up
    double cor_pos[3];   // (lat, lon), (lat, h), (lon, h)
    double sd_vel[3];    // east, north, up
    double cor_vel[3];
    double sd_att[3];    // heading, pitch, roll
    double cor_att[3];
};

// Systematic errors of the estimate on top of its noise: position north, east, up (m), velocity east, north,
// up (m/s), heading, pitch, roll (deg).
struct bias {
    double pos_neu[3] = {0.0, 0.0, 0.0};
    double vel_enu[3] = {0.0, 0.0, 0.0};
    double att[3] = {0.0, 0.0, 0.0};
};

// A driving pattern chosen piece by piece: a target speed and a path curvature held for a while.
class driver_model {
public:
    explicit driver_model(std::mt19937_64& rng) : rng_(rng) {}

    void next_segment() {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const double pick = u(rng_);
        duration_ = 4.0 + 12.0 * u(rng_);
        if (pick < 0.08) {
            target_speed_ = 0.0;  // a stop
            curvature_ = 0.0;
        } else if (pick < 0.45) {
            target_speed_ = 8.0 + 14.0 * u(rng_);
            curvature_ = 0.0;
        } else {
            const double radius = 25.0 + 150.0 * u(rng_);
            // Slow enough to keep the lateral acceleration within 3 m/s².
            target_speed_ = std::min(5.0 + 9.0 * u(rng_), std::sqrt(3.0 * radius));
            curvature_ = (u(rng_) < 0.5 ? -1.0 : 1.0) / radius;
        }
        elapsed_ = 0.0;
    }

    void step(double dt) {
        if (elapsed_ >= duration_) next_segment();
        elapsed_ += dt;
    }

    double target_speed() const { return target_speed_; }
    double curvature() const { return curvature_; }

private:
    std::mt19937_64& rng_;
    double duration_ = 0.0;
    double elapsed_ = 0.0;
    double target_speed_ = 10.0;
    double curvature_ = 0.0;
};

// Correlated Gaussian draw with σ and pair correlations (1,2), (1,3), (2,3), by a Cholesky factor.
void correlated_normal(std::mt19937_64& rng, const double sd[3], const double cor[3], double out[3]) {
    std::normal_distribution<double> n(0.0, 1.0);
    const double c12 = cor[0], c13 = cor[1], c23 = cor[2];
    const double l21 = c12, l22 = std::sqrt(1.0 - c12 * c12);
    const double l31 = c13, l32 = (c23 - c13 * c12) / l22;
    const double l33 = std::sqrt(std::max(0.0, 1.0 - l31 * l31 - l32 * l32));
    const double z1 = n(rng), z2 = n(rng), z3 = n(rng);
    out[0] = sd[0] * z1;
    out[1] = sd[1] * (l21 * z1 + l22 * z2);
    out[2] = sd[2] * (l31 * z1 + l32 * z2 + l33 * z3);
}

// First-order Gauss-Markov error whose stationary covariance follows the reported one.
class correlated_error {
public:
    explicit correlated_error(double tau) : tau_(tau) {}

    void step(std::mt19937_64& rng, double dt, const double sd[3], const double cor[3]) {
        const double phi = std::exp(-dt / tau_);
        double w[3];
        correlated_normal(rng, sd, cor, w);
        for (int i = 0; i < 3; ++i) value[i] = first_ ? w[i] : phi * value[i] + std::sqrt(1.0 - phi * phi) * w[i];
        first_ = false;
    }

    double value[3] = {0.0, 0.0, 0.0};

private:
    double tau_;
    bool first_ = true;
};

// The 20-minute scenario of the file comment. Times u are scenario seconds: the run's elapsed time stretched
// to 1200 s, so that a shorter or longer run goes through the same events.
class drive_scenario {
public:
    static constexpr double length = 1200.0;
    static constexpr double canyon_first = 300.0, canyon_last = 400.0;
    static constexpr double outage_first = 700.0, outage_last = 790.0;
    static constexpr double float_last = 830.0;

    /// duration: elapsed time (s) from the first to the last epoch of the run.
    explicit drive_scenario(double duration) : scale_(length / std::max(duration, 1e-9)) {}

    /// Scenario seconds at an elapsed time t (s).
    double scenario_time(double t) const { return t * scale_; }
    /// Elapsed time (s) of a scenario time u.
    double elapsed_time(double u) const { return u / scale_; }

    /// True when an epoch at elapsed time t (s) is lost in a logging drop-out. The drop-outs keep their
    /// length in seconds whatever the run's length.
    bool in_gap(double t) const {
        constexpr double starts[3] = {150.0, 490.0, 1000.0};
        constexpr double lengths[3] = {1.5, 3.0, 0.8};
        for (int i = 0; i < 3; ++i) {
            const double first = elapsed_time(starts[i]);
            if (t >= first - 1e-6 && t < first + lengths[i] - 1e-6) return true;
        }
        return false;
    }

    /// Reported quality at elapsed time t (s).
    quality quality_at(double t) const {
        const double u = scenario_time(t);
        // Open sky, with a slow swing as the satellite geometry changes.
        const double geometry = 1.0 + 0.15 * std::sin(2.0 * pi * u / 400.0);
        double sd_pos[3] = {0.12 * geometry, 0.13 * geometry, 0.20 * geometry};
        const double dynamics = 1.0 + 0.1 * std::sin(2.0 * pi * u / 300.0 + 0.5);
        double sd_vel[3] = {0.02 * dynamics, 0.02 * dynamics, 0.03 * dynamics};
        double sd_att[3] = {0.10 * (1.0 + 0.2 * std::sin(2.0 * pi * u / 250.0 + 1.0)),
                            0.03 * (1.0 + 0.1 * std::sin(2.0 * pi * u / 350.0 + 2.0)),
                            0.03 * (1.0 + 0.1 * std::sin(2.0 * pi * u / 350.0 + 3.0))};

        if (u > canyon_first && u < canyon_last) {
            const double b = std::sin(pi * (u - canyon_first) / (canyon_last - canyon_first));
            const double add_pos[3] = {0.5 * b, 0.5 * b, 0.7 * b};
            for (int i = 0; i < 3; ++i) {
                sd_pos[i] += add_pos[i];
                sd_vel[i] += 0.05 * b;
            }
            sd_att[0] += 0.1 * b;
        } else if (u >= outage_first && u < outage_last) {
            // The filter believes in its sensors: its uncertainty grows late in the outage.
            const double s = (u - outage_first) / (outage_last - outage_first);
            const double s4 = s * s * s * s;
            const double add_pos[3] = {1.4 * s4, 1.2 * s4, 2.0 * s4};
            for (int i = 0; i < 3; ++i) {
                sd_pos[i] += add_pos[i];
                sd_vel[i] += 0.25 * s * s;
            }
            sd_att[0] += 0.3 * s * s;
            sd_att[1] += 0.02 * s * s;
            sd_att[2] += 0.02 * s * s;
        } else if (u >= outage_last) {
            // Float solution for a while, then convergence; the outage's uncertainty falls off in seconds.
            const double r = u - outage_last;
            const double float_weight = u < float_last ? 1.0 : std::exp(-(u - float_last) / 10.0);
            const double quick = std::exp(-r / 2.0);
            const double float_pos[3] = {0.55, 0.55, 0.8};
            const double end_pos[3] = {sd_pos[0] + 1.4, sd_pos[1] + 1.2, sd_pos[2] + 2.0};
            for (int i = 0; i < 3; ++i) {
                const double nominal = sd_pos[i];
                sd_pos[i] = nominal + (float_pos[i] - nominal) * float_weight + (end_pos[i] - float_pos[i]) * quick;
                sd_vel[i] += 0.04 * float_weight + 0.25 * quick;
            }
            sd_att[0] += 0.05 * float_weight + 0.3 * quick;
            sd_att[1] += 0.02 * quick;
            sd_att[2] += 0.02 * quick;
        }
        return {{sd_pos[0], sd_pos[1], sd_pos[2]}, {0.12, -0.05, 0.04},
                {sd_vel[0], sd_vel[1], sd_vel[2]}, {0.1, 0.02, -0.03},
                {sd_att[0], sd_att[1], sd_att[2]}, {0.05, -0.02, 0.15}};
    }

    /// Systematic error at elapsed time t (s): the outage's drift, pulled back once GNSS returns. The
    /// velocity error is the rate of change of the position drift.
    bias bias_at(double t) const {
        bias b;
        // Fraction of the full drift at scenario time u: growing through the outage, then pulled back.
        const auto drift = [](double u) {
            if (u >= outage_first && u < outage_last) {
                const double s = (u - outage_first) / (outage_last - outage_first);
                return s * s;
            }
            return u >= outage_last ? std::exp(-(u - outage_last) / 2.5) : 0.0;
        };
        constexpr double full_neu[3] = {15.0, -11.0, -12.0};  // m
        const double u = scenario_time(t);
        const double f = drift(u);
        for (int i = 0; i < 3; ++i) b.pos_neu[i] = full_neu[i] * f;
        // Within the outage the velocity error is the drift's rate of change (per second of the run); the
        // first GNSS updates then correct it within seconds, like the position.
        const double outage = outage_last - outage_first;
        double rate = 0.0;
        if (u >= outage_first && u < outage_last)
            rate = 2.0 * (u - outage_first) / (outage * outage) * scenario_time(1.0);
        else if (u >= outage_last)
            rate = 2.0 / outage * scenario_time(1.0) * std::exp(-(u - outage_last) / 2.5);
        b.vel_enu[0] = full_neu[1] * rate;
        b.vel_enu[1] = full_neu[0] * rate;
        b.vel_enu[2] = full_neu[2] * rate;
        b.att[0] = 0.6 * f;
        b.att[1] = 0.05 * f;
        b.att[2] = -0.04 * f;
        return b;
    }

private:
    double scale_;
};

std::vector<state> simulate_truth(double truth_rate, std::mt19937_64& rng, int lead_in, int samples) {
    const double dt = 1.0 / truth_rate;
    driver_model model(rng);
    model.next_segment();
    std::vector<state> truth;
    truth.reserve(static_cast<std::size_t>(samples));

    double lat = 41.38790, lon = 2.16992, h = 120.0;
    double speed = 0.0, accel = 0.0, curvature = 0.0, heading = 35.0 * deg, squat = 0.0, lean = 0.0;
    const double t0 = 345600.0 - lead_in * dt;  // the estimate starts at 345600 s of the week
    const double grade_phase = std::uniform_real_distribution<double>(0.0, 2.0 * pi)(rng);
    for (int k = 0; k < samples; ++k) {
        const double t = t0 + k * dt;
        model.step(dt);
        // The driver eases into speed and steering changes, so that every quantity of the motion is smooth
        // (the reference is interpolated between its samples): acceleration follows the wish with a lag,
        // within +2 / -3 m/s²; the curvature turns at most 0.02 1/m per second.
        const double wished_accel = std::clamp(model.target_speed() - speed, -3.0, 2.0);
        accel += (wished_accel - accel) * dt / 0.7;
        if (speed <= 0.0 && accel < 0.0) accel = 0.0;
        speed = std::max(0.0, speed + accel * dt);
        curvature += std::clamp(model.curvature() - curvature, -0.02 * dt, 0.02 * dt);
        const double yaw_rate = speed * curvature;
        heading = std::remainder(heading + yaw_rate * dt, 2.0 * pi);

        const double grade = 0.03 * std::sin(2.0 * pi * (t - t0) / 90.0 + grade_phase);  // ±1.7°
        squat += (-0.004 * accel - squat) * dt / 0.3;  // rad; the suspension follows the acceleration
        const double pitch = std::atan(grade) + squat;
        lean += (0.01 * speed * yaw_rate - lean) * dt / 0.3;  // rad; leaning out of curves, through the suspension
        const double roll = lean;

        const double v_north = speed * std::cos(heading) * std::cos(grade);
        const double v_east = speed * std::sin(heading) * std::cos(grade);
        const double v_up = speed * std::sin(grade);
        lat += v_north * dt / meters_per_degree_latitude(lat);
        lon += v_east * dt / meters_per_degree_longitude(lat);
        h += v_up * dt;

        double heading_deg = heading / deg;
        if (heading_deg < 0.0) heading_deg += 360.0;
        truth.push_back({t, lat, lon, h, {v_east, v_north, v_up}, {heading_deg, pitch / deg, roll / deg}});
    }
    return truth;
}

void write_file(const std::string& path, const fmt::memory_buffer& text) {
    std::ofstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot write " + path);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

void append_number(fmt::memory_buffer& b, double v, int decimals) {
    fmt::format_to(std::back_inserter(b), " {:.{}f}", v, decimals);
}
void append_small(fmt::memory_buffer& b, double v) { fmt::format_to(std::back_inserter(b), " {:.4e}", v); }

bool parse_switch(const std::string& option, const std::string& value) {
    if (value == "yes") return true;
    if (value == "no") return false;
    throw std::runtime_error(option + " takes yes or no, not " + value);
}

settings parse_arguments(int argc, char** argv) {
    settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) throw std::runtime_error("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--epochs")
            s.epochs = std::stoi(value);
        else if (arg == "--rate")
            s.rate = std::stod(value);
        else if (arg == "--reference-rate")
            s.reference_rate = std::stod(value);
        else if (arg == "--out")
            s.out = value;
        else if (arg == "--seed")
            s.seed = static_cast<unsigned>(std::stoul(value));
        else if (arg == "--gaps")
            s.gaps = parse_switch(arg, value);
        else if (arg == "--lumoto")
            s.lumoto = parse_switch(arg, value);
        else
            throw std::runtime_error("unknown option " + arg);
    }
    if (s.epochs < 2) throw std::runtime_error("--epochs must be at least 2");
    if (!(s.rate > 0.0)) throw std::runtime_error("--rate must be positive");
    if (s.reference_rate == 0.0) s.reference_rate = s.rate;
    // The truth runs at twice the estimate's rate; the reference takes every n-th sample of it.
    const double step = 2.0 * s.rate / s.reference_rate;
    if (!(s.reference_rate > 0.0) || step < 1.0 - 1e-9 || std::fabs(step - std::round(step)) > 1e-9)
        throw std::runtime_error("--reference-rate must be twice the rate divided by a whole number");
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    // The usage line under the name the program was started with (pathscore-generate when installed).
    const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "pathscore-generate";
    const auto print_usage = [&](std::FILE* to) {
        std::fprintf(to,
                     "Usage: %s [--epochs N] [--rate HZ] [--reference-rate HZ] [--out FOLDER] [--seed S] "
                     "[--gaps yes|no] [--lumoto yes|no]\n",
                     program.c_str());
    };
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        print_usage(stdout);
        std::printf(
            "\nWrites a simulated 20-minute vehicle drive, stretched or shrunk to --epochs epochs at --rate Hz\n"
            "(default 12001 at 10 Hz), into --out (default .): trajectory.txt and trajectory.meta (a GNSS/INS\n"
            "estimate in latitude, longitude, height with standard deviations: an urban canyon, a 90 s GNSS\n"
            "outage, a float solution and three logging drop-outs, which --gaps no leaves out), reference.txt and\n"
            "reference.meta (the true motion at --reference-rate Hz, halfway between the estimated epochs), and\n"
            "with --lumoto yes trajectory.lumoto (the estimate in the 19-number LUMOto layout). The same --seed\n"
            "writes the same files.\n");
        return 0;
    }
    settings s;
    try {
        s = parse_arguments(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
        print_usage(stderr);
        return 1;
    }

    std::mt19937_64 rng(s.seed);
    // The truth runs at twice the estimate's rate, from a little before its first epoch to a little after its
    // last, so that the reference brackets every estimated epoch. The reference takes every n-th truth sample,
    // the odd ones when n is even: halfway between two estimated epochs.
    const int reference_step = static_cast<int>(std::lround(2.0 * s.rate / s.reference_rate));
    const int lead_in = std::max(2 * static_cast<int>(std::ceil(s.rate)), 2 * reference_step);
    const int samples = lead_in + 2 * (s.epochs - 1) + 1 + lead_in;
    const std::vector<state> truth = simulate_truth(2.0 * s.rate, rng, lead_in, samples);

    const double dt = 1.0 / s.rate;
    const drive_scenario scenario((s.epochs - 1) * dt);
    const double first_time = truth[static_cast<std::size_t>(lead_in)].time;
    const double outage_first = first_time + scenario.elapsed_time(drive_scenario::outage_first);
    const double outage_last = first_time + scenario.elapsed_time(drive_scenario::outage_last);

    fmt::memory_buffer trajectory, lumoto, reference;
    auto out = [](fmt::memory_buffer& b) { return std::back_inserter(b); };
    fmt::format_to(out(trajectory),
                   "# vehicle drive estimate, seed {}, {} s at {} Hz, GNSS outage from {:.1f} s to {:.1f} s\n",
                   s.seed, (s.epochs - 1) * dt, s.rate, outage_first, outage_last);
    fmt::format_to(
        out(trajectory),
        "time lat lon h vE vN vU heading pitch roll sd_lat sd_lon sd_h sd_vE sd_vN sd_vU sd_heading sd_pitch "
        "sd_roll cor_lat_lon cor_lat_h cor_lon_h cor_vE_vN cor_vE_vU cor_vN_vU cor_h_p cor_h_r cor_p_r\n");

    correlated_error pos_error(10.0), vel_error(2.0), att_error(20.0);
    int written = 0;
    for (int k = 0; k < s.epochs; ++k) {
        const state& t = truth[static_cast<std::size_t>(lead_in + 2 * k)];
        const double elapsed = k * dt;
        const quality q = scenario.quality_at(elapsed);
        const bias b = scenario.bias_at(elapsed);
        const double m_lat = meters_per_degree_latitude(t.lat), m_lon = meters_per_degree_longitude(t.lat);

        // The errors evolve through the drop-outs too; only the records are lost.
        pos_error.step(rng, dt, q.sd_pos_m, q.cor_pos);
        vel_error.step(rng, dt, q.sd_vel, q.cor_vel);
        att_error.step(rng, dt, q.sd_att, q.cor_att);
        if (s.gaps && scenario.in_gap(elapsed)) continue;
        ++written;

        // Position errors in metres (north, east, up), reported in degrees, degrees, metres.
        const double est[9] = {t.lat + (pos_error.value[0] + b.pos_neu[0]) / m_lat,
                               t.lon + (pos_error.value[1] + b.pos_neu[1]) / m_lon,
                               t.h + pos_error.value[2] + b.pos_neu[2],
                               t.vel_enu[0] + vel_error.value[0] + b.vel_enu[0],
                               t.vel_enu[1] + vel_error.value[1] + b.vel_enu[1],
                               t.vel_enu[2] + vel_error.value[2] + b.vel_enu[2],
                               std::fmod(t.hpr[0] + att_error.value[0] + b.att[0] + 360.0, 360.0),
                               t.hpr[1] + att_error.value[1] + b.att[1],
                               t.hpr[2] + att_error.value[2] + b.att[2]};
        const double sd[9] = {q.sd_pos_m[0] / m_lat, q.sd_pos_m[1] / m_lon, q.sd_pos_m[2],
                              q.sd_vel[0],           q.sd_vel[1],           q.sd_vel[2],
                              q.sd_att[0],           q.sd_att[1],           q.sd_att[2]};
        const int decimals[9] = {10, 10, 4, 4, 4, 4, 4, 4, 4};

        for (fmt::memory_buffer* f : {&trajectory, &lumoto}) {
            if (f == &lumoto && !s.lumoto) continue;
            fmt::format_to(out(*f), "{:.3f}", t.time);
            for (int i = 0; i < 9; ++i) append_number(*f, est[i], decimals[i]);
            for (int i = 0; i < 9; ++i) append_small(*f, sd[i]);
        }
        for (const double* cor : {q.cor_pos, q.cor_vel, q.cor_att})
            for (int i = 0; i < 3; ++i) append_number(trajectory, cor[i], 2);
        trajectory.push_back('\n');
        if (s.lumoto) lumoto.push_back('\n');
    }

    // Reference: truth plus millimetre-level noise, every reference_step-th sample of the truth.
    std::normal_distribution<double> noise(0.0, 1.0);
    fmt::format_to(out(reference), "time status lat lon h vE vN vU heading pitch roll\n");
    std::size_t reference_samples = 0;
    for (std::size_t k = reference_step % 2 == 0 ? 1 : 0; k < truth.size(); k += reference_step) {
        const state& t = truth[k];
        const double m_lat = meters_per_degree_latitude(t.lat), m_lon = meters_per_degree_longitude(t.lat);
        fmt::format_to(out(reference), "{:.3f} FIX", t.time);
        append_number(reference, t.lat + 0.004 * noise(rng) / m_lat, 10);
        append_number(reference, t.lon + 0.004 * noise(rng) / m_lon, 10);
        append_number(reference, t.h + 0.008 * noise(rng), 4);
        for (double v : t.vel_enu) append_number(reference, v + 0.002 * noise(rng), 4);
        append_number(reference, std::fmod(t.hpr[0] + 0.01 * noise(rng) + 360.0, 360.0), 4);
        append_number(reference, t.hpr[1] + 0.005 * noise(rng), 4);
        append_number(reference, t.hpr[2] + 0.005 * noise(rng), 4);
        reference.push_back('\n');
        ++reference_samples;
    }
    fmt::format_to(out(reference), "END {} records\n", reference_samples);

    fmt::memory_buffer trajectory_meta, reference_meta;
    fmt::format_to(out(trajectory_meta),
                   "NO_HEADER_ROWS 2\nNO_FOOTER_ROWS 0\nNO_TOTAL_COLS 28\nCOL_TIME 1\n"
                   "COLS_POS 2 3 4\nCOLS_VEL 5 6 7\nCOLS_ATT 8 9 10\n"
                   "COLS_STD_POS 11 12 13\nCOLS_STD_VEL 14 15 16\nCOLS_STD_ATT 17 18 19\n"
                   "COLS_COR_POS 20 21 22\nCOLS_COR_VEL 23 24 25\nCOLS_COR_ATT 26 27 28\n"
                   "UNITS_TIME s\nUNITS_POS deg deg m\nUNITS_VEL m*s-1 m*s-1 m*s-1\nUNITS_ATT deg deg deg\n");
    fmt::format_to(out(reference_meta),
                   "NO_HEADER_ROWS 1\nNO_FOOTER_ROWS 1\nNO_TOTAL_COLS 11\nCOL_TIME 1\n"
                   "COLS_POS 3 4 5\nCOLS_VEL 6 7 8\nCOLS_ATT 9 10 11\n"
                   "UNITS_TIME s\nUNITS_POS deg deg m\nUNITS_VEL m*s-1 m*s-1 m*s-1\nUNITS_ATT deg deg deg\n");

    try {
        const std::string folder = s.out.empty() || s.out.back() == '/' ? s.out : s.out + "/";
        write_file(folder + "trajectory.txt", trajectory);
        write_file(folder + "trajectory.meta", trajectory_meta);
        if (s.lumoto) write_file(folder + "trajectory.lumoto", lumoto);
        write_file(folder + "reference.txt", reference);
        write_file(folder + "reference.meta", reference_meta);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "generate_trajectory: %s\n", e.what());
        return 1;
    }
    std::printf(
        "generate_trajectory: %d of %d epochs at %g Hz (GNSS outage %.1f s to %.1f s) and %zu reference samples at "
        "%g Hz written to %s\n",
        written, s.epochs, s.rate, outage_first, outage_last, reference_samples, s.reference_rate, s.out.c_str());
    return 0;
}
