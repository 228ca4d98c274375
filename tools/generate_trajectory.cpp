// Generates a vehicle drive for trying pathscore out: the true motion (speed changes, stops, turns, road
// grade, body roll in curves), an estimate of it with time-correlated errors matching the standard
// deviations and correlations it reports (with a stretch of degraded positioning), and a reference that is
// the truth plus millimetre noise at twice the rate.
//
// Files written into the output folder:
//   trajectory.txt / trajectory.meta   estimate, general text, 28 columns in epoch field order, LPH_ENU_HPR
//   reference.txt  / reference.meta    reference, general text, 11 columns with a status word, one footer row
//   trajectory.lumoto                  the same estimate in the 19-column LUMOto text layout
//
// Usage: generate_trajectory [--epochs N] [--rate HZ] [--out FOLDER] [--seed S]

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    int epochs = 1200;
    double rate = 10.0;
    std::string out = ".";
    unsigned seed = 1;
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
    double sd_att[3];
    double cor_att[3];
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
            target_speed_ = 5.0 + 9.0 * u(rng_);
            const double radius = 25.0 + 150.0 * u(rng_);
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

std::vector<state> simulate_truth(const settings& s, std::mt19937_64& rng, int lead_in, int samples) {
    const double dt = 1.0 / (2.0 * s.rate);
    driver_model model(rng);
    model.next_segment();
    std::vector<state> truth;
    truth.reserve(static_cast<std::size_t>(samples));

    double lat = 41.38790, lon = 2.16992, h = 120.0;
    double speed = 0.0, heading = 35.0 * deg, previous_speed = 0.0;
    const double t0 = 345600.0 - lead_in * dt;  // the estimate starts at 345600 s of the week
    const double grade_phase = std::uniform_real_distribution<double>(0.0, 2.0 * pi)(rng);
    for (int k = 0; k < samples; ++k) {
        const double t = t0 + k * dt;
        model.step(dt);
        const double max_accel = 2.0 * dt;
        speed += std::clamp(model.target_speed() - speed, -1.5 * max_accel, max_accel);
        const double accel = (speed - previous_speed) / dt;
        previous_speed = speed;
        const double yaw_rate = speed * model.curvature();
        heading = std::remainder(heading + yaw_rate * dt, 2.0 * pi);

        const double grade = 0.03 * std::sin(2.0 * pi * (t - t0) / 90.0 + grade_phase);  // ±1.7°
        const double pitch = std::atan(grade) - 0.004 * accel;                           // squat when accelerating
        const double roll = 0.01 * speed * yaw_rate;                                     // leaning out of curves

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

// Quality of the estimate at fraction f of the run: precise, with a stretch of degraded positioning
// (as under trees or between buildings) in the middle.
quality quality_at(double f) {
    double degrade = 0.0;
    if (f > 0.45 && f < 0.65) degrade = std::sin(pi * (f - 0.45) / 0.20);
    const double sd_h = 0.02 + 0.9 * degrade;
    return {{sd_h, sd_h * 1.1, 0.035 + 1.4 * degrade},
            {0.12, -0.05, 0.04},
            {0.015 + 0.08 * degrade, 0.015 + 0.08 * degrade, 0.02 + 0.1 * degrade},
            {0.1, 0.02, -0.03},
            {0.08 + 0.25 * degrade, 0.02 + 0.03 * degrade, 0.02 + 0.03 * degrade},
            {0.05, -0.02, 0.15}};
}

void write_file(const std::string& path, const fmt::memory_buffer& text) {
    std::ofstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot write " + path);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void append_number(fmt::memory_buffer& b, double v, int decimals) {
    fmt::format_to(std::back_inserter(b), " {:.{}f}", v, decimals);
}
void append_small(fmt::memory_buffer& b, double v) { fmt::format_to(std::back_inserter(b), " {:.4e}", v); }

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
        else if (arg == "--out")
            s.out = value;
        else if (arg == "--seed")
            s.seed = static_cast<unsigned>(std::stoul(value));
        else
            throw std::runtime_error("unknown option " + arg);
    }
    if (s.epochs < 2) throw std::runtime_error("--epochs must be at least 2");
    if (!(s.rate > 0.0)) throw std::runtime_error("--rate must be positive");
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    settings s;
    try {
        s = parse_arguments(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "generate_trajectory: %s\n", e.what());
        std::fprintf(stderr, "Usage: generate_trajectory [--epochs N] [--rate HZ] [--out FOLDER] [--seed S]\n");
        return 1;
    }

    std::mt19937_64 rng(s.seed);
    // The truth runs at twice the estimate's rate, from about a second before its first epoch to about a
    // second after its last, so that the reference brackets every estimated epoch.
    const int lead_in = 2 * static_cast<int>(std::ceil(s.rate));
    const int samples = lead_in + 2 * (s.epochs - 1) + 1 + lead_in;
    const std::vector<state> truth = simulate_truth(s, rng, lead_in, samples);

    fmt::memory_buffer trajectory, lumoto, reference;
    auto out = [](fmt::memory_buffer& b) { return std::back_inserter(b); };
    fmt::format_to(out(trajectory), "# vehicle drive estimate, seed {}, {} epochs at {} Hz\n", s.seed, s.epochs,
                   s.rate);
    fmt::format_to(
        out(trajectory),
        "time lat lon h vE vN vU heading pitch roll sd_lat sd_lon sd_h sd_vE sd_vN sd_vU sd_heading sd_pitch "
        "sd_roll cor_lat_lon cor_lat_h cor_lon_h cor_vE_vN cor_vE_vU cor_vN_vU cor_h_p cor_h_r cor_p_r\n");

    correlated_error pos_error(10.0), vel_error(2.0), att_error(20.0);
    const double dt = 1.0 / s.rate;
    for (int k = 0; k < s.epochs; ++k) {
        const state& t = truth[static_cast<std::size_t>(lead_in + 2 * k)];
        const quality q = quality_at(static_cast<double>(k) / (s.epochs - 1));
        const double m_lat = meters_per_degree_latitude(t.lat), m_lon = meters_per_degree_longitude(t.lat);

        // Position errors drawn in metres (north, east, up), reported in degrees, degrees, metres.
        pos_error.step(rng, dt, q.sd_pos_m, q.cor_pos);
        vel_error.step(rng, dt, q.sd_vel, q.cor_vel);
        att_error.step(rng, dt, q.sd_att, q.cor_att);
        const double est[9] = {t.lat + pos_error.value[0] / m_lat,
                               t.lon + pos_error.value[1] / m_lon,
                               t.h + pos_error.value[2],
                               t.vel_enu[0] + vel_error.value[0],
                               t.vel_enu[1] + vel_error.value[1],
                               t.vel_enu[2] + vel_error.value[2],
                               std::fmod(t.hpr[0] + att_error.value[0] + 360.0, 360.0),
                               t.hpr[1] + att_error.value[1],
                               t.hpr[2] + att_error.value[2]};
        const double sd[9] = {q.sd_pos_m[0] / m_lat, q.sd_pos_m[1] / m_lon, q.sd_pos_m[2],
                              q.sd_vel[0],           q.sd_vel[1],           q.sd_vel[2],
                              q.sd_att[0],           q.sd_att[1],           q.sd_att[2]};
        const int decimals[9] = {10, 10, 4, 4, 4, 4, 4, 4, 4};

        for (fmt::memory_buffer* b : {&trajectory, &lumoto}) {
            fmt::format_to(out(*b), "{:.3f}", t.time);
            for (int i = 0; i < 9; ++i) append_number(*b, est[i], decimals[i]);
            for (int i = 0; i < 9; ++i) append_small(*b, sd[i]);
        }
        for (const double* cor : {q.cor_pos, q.cor_vel, q.cor_att})
            for (int i = 0; i < 3; ++i) append_number(trajectory, cor[i], 3);
        trajectory.push_back('\n');
        lumoto.push_back('\n');
    }

    // Reference: truth plus millimetre-level noise, every sample of the truth.
    std::normal_distribution<double> noise(0.0, 1.0);
    fmt::format_to(out(reference), "time status lat lon h vE vN vU heading pitch roll\n");
    for (const state& t : truth) {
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
    }
    fmt::format_to(out(reference), "END {} records\n", truth.size());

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
        write_file(folder + "trajectory.lumoto", lumoto);
        write_file(folder + "reference.txt", reference);
        write_file(folder + "reference.meta", reference_meta);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "generate_trajectory: %s\n", e.what());
        return 1;
    }
    std::printf("generate_trajectory: %d epochs at %g Hz and %zu reference samples written to %s\n", s.epochs,
                s.rate, truth.size(), s.out.c_str());
    return 0;
}
