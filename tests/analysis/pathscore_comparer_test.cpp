/*
 * Tests pathscore_comparer by building small tPVA_epoch values by hand: an estimate E and two
 * reference epochs R1 and R2 that bracket it in time. Each test sets up pathscore_options, builds
 * a run_plan, and must call initialize before compare. It then checks the per-epoch result and the
 * comparer's statistics accumulators against hand-worked numbers or against GeographicLib and
 * Eigen. Most tests use a fresh comparer for each case, so an accumulator's mean equals that
 * single epoch's value. Global operator new is replaced so one test can count heap allocations
 * made during compare.
 */
#include "analysis/pathscore_comparer.h"

#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>
#include <Eigen/Geometry>
#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "e_any.h"
#include "options/pathscore_options.h"
#include "output/pathscore_record_file_writer.h"
#include "plan/run_plan.h"
#include "temp_dir.h"

// Heap allocations are counted while `counting_allocations` is set, to check the per-epoch path. The
// replacement pair malloc/free is matched; GCC only sees the builtin new beside free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
// Shared by the whole test binary, because the replaced operator new reads it. Only the allocation
// test sets it, and it must be cleared again, or every later allocation in any test would be
// counted.
bool counting_allocations = false;
// Reset to zero by the allocation test before each counted stretch. It is never reset anywhere
// else.
long allocation_count = 0;
}  // namespace

// Replaces the global throwing operator new for every test in this executable. A size of zero is
// turned into one, because operator new must return a distinct non-null pointer even for empty
// requests. When malloc fails it throws std::bad_alloc, as the standard contract requires.
void* operator new(std::size_t size) {
    if (counting_allocations) ++allocation_count;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The nothrow form counts in the same way but returns null on failure instead of throwing. Both
// forms share the counter, so either kind of allocation makes the zero-allocation test fail.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting_allocations) ++allocation_count;
    return std::malloc(size == 0 ? 1 : size);
}
// Every delete overload forwards to free, matching the malloc in the replaced new forms. The array
// forms are not replaced; their default versions forward to these, so array allocations are
// counted too.
void operator delete(void* p) noexcept { std::free(p); }
// The sized overload ignores the size, because free needs no size.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Used only to convert between degrees and radians when building expected values.
constexpr double pi = 3.14159265358979323846;

// Holds three axis values in the epoch's own order. The same type is used for positions,
// velocities, attitudes, sigmas and correlations.
struct triple {
    double x1, x2, x3;
};

// Velocity and attitude default to zero, and the standard deviations are left as tPVA_epoch sets
// them, so a position-only epoch needs one argument. The comma operator keeps each vector's three
// assignments on one line.
tPVA_epoch make_epoch(double time, triple pos, triple vel = {0, 0, 0}, triple att = {0, 0, 0}) {
    tPVA_epoch e;
    e.time = time;
    e.pos[0] = pos.x1, e.pos[1] = pos.x2, e.pos[2] = pos.x3;
    e.vel[0] = vel.x1, e.vel[1] = vel.x2, e.vel[2] = vel.x3;
    e.att[0] = att.x1, e.att[1] = att.x2, e.att[2] = att.x3;
    return e;
}

// The correlation triple is read pairwise, and the G matrix built in the correlated availability
// test fixes the order. x1 is the axis 1–2 (north–east) correlation, x2 is axis 1–3 and x3 is axis
// 2–3.
void set_std_pos(tPVA_epoch& e, triple sigma, triple correlation = {0, 0, 0}) {
    e.std_pos[0] = sigma.x1, e.std_pos[1] = sigma.x2, e.std_pos[2] = sigma.x3;
    e.cor_pos[0] = correlation.x1, e.cor_pos[1] = correlation.x2, e.cor_pos[2] = correlation.x3;
}

// Uses 1-based indices 1..3 on both dimensions, like the comparer's matrices. Only the diagonal is
// written.
matrix_ge diagonal(double a, double b, double c) {
    matrix_ge m(1, 3, 1, 3);
    m(1, 1) = a, m(2, 2) = b, m(3, 3) = c;
    return m;
}

// Reads exactly nine values in row-major order and does not check the count or the symmetry.
// Callers must pass nine values.
matrix_sy symmetric(std::initializer_list<double> row_major) {
    matrix_sy m(1, 3, 1, 3);
    auto it = row_major.begin();
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) m(r, c) = *it++;
    return m;
}

// NED output with position, velocity and attitude differences on; nothing else.
pathscore_options ned_options() {
    // The alarm limit is the identity, and alarm_limit_provided_ marks it as given. Tests that
    // need other limits overwrite it with set_alarm_limit_matrix after calling this.
    pathscore_options options;
    options.set_output_CRF("NED_NED_HPR");
    options.external_assessment_ON_ = true;
    options.ext_position_stat_ON_ = true;
    options.ext_velocity_stat_ON_ = true;
    options.ext_attitude_stat_ON_ = true;
    options.set_alarm_limit_matrix(diagonal(1, 1, 1));
    options.alarm_limit_provided_ = true;
    return options;
}

// Checks every per-axis accumulator and all three distance accumulators for finiteness. A single
// NaN epoch would otherwise poison their means for the rest of a run.
void expect_accumulators_finite(const pathscore_comparer& c) {
    for (int k = 1; k <= 3; ++k) {
        for (const statistics_accumulator& a :
             {c.get_position_difference(k), c.get_velocity_difference(k), c.get_attitude_difference(k)}) {
            EXPECT_TRUE(std::isfinite(a.get_mean()) && std::isfinite(a.get_variance()));
            EXPECT_TRUE(std::isfinite(a.get_max()) && std::isfinite(a.get_min()));
        }
    }
    for (const statistics_accumulator& a : {c.get_DIST_POS(), c.get_DIST_VEL(), c.get_DIST_ATT()})
        EXPECT_TRUE(std::isfinite(a.get_mean()) && std::isfinite(a.get_max()));
}

// Last line of a text file that is not a comment or blank, split at white space into numbers.
std::vector<double> last_record(const std::string& path) {
    // The whole file is read into memory first. Blank lines and lines starting with '#' are
    // skipped, so the last data record is the one kept.
    std::istringstream lines(test_support::read_text(path));
    std::string line, last;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] != '#') last = line;
    std::istringstream fields(last);
    std::vector<double> values;
    // Parsing stops at the first field that is not a number. A record with no data gives an empty
    // vector, which the size assertions in the callers then catch.
    for (double v; fields >> v;) values.push_back(v);
    return values;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Interpolation of the reference

TEST(pathscore_comparer_interpolation, weights_follow_the_position_of_E_between_R1_and_R2) {
    // R1 at t = 10 s, R2 at t = 12 s; E at the origin, so the result is minus the interpolated reference.
    const tPVA_epoch R1 = make_epoch(10.0, {10, 20, 30}, {1, 2, 3});
    // Worked example for t = 10.5: the weight on R2 is (10.5 − 10)/(12 − 10) = 0.25. North is 10 +
    // 0.25·4 = 11 and down is 30 + 0.25·(−8) = 28; down velocity is 3 + 0.25·(−4) = 2.
    const tPVA_epoch R2 = make_epoch(12.0, {14, 24, 22}, {3, 2, -1});
    struct row {
        double t;
        triple pos, vel;  // interpolated by hand
    };
    // The rows include both ends of the interval. At the ends, weights 0 and 1 must give R1 and R2
    // exactly within 1e-12.
    const row rows[] = {
        {10.0, {10, 20, 30}, {1, 2, 3}},    // weight 0 on R2
        {10.5, {11, 21, 28}, {1.5, 2, 2}},  // 0.25
        {11.0, {12, 22, 26}, {2, 2, 1}},    // 0.5
        {12.0, {14, 24, 22}, {3, 2, -1}},   // 1
    };
    const pathscore_options options = ned_options();
    for (const row& r : rows) {
        SCOPED_TRACE(r.t);
        // A new comparer for each row, so the statistics of one time do not mix with another's.
        pathscore_comparer comparer;
        comparer.initialize(run_plan(options));
        tPVA_epoch result;
        comparer.compare(make_epoch(r.t, {0, 0, 0}), R1, R2, result);
        // The result carries E's time, not the time of either reference epoch.
        EXPECT_EQ(result.time, r.t);
        EXPECT_NEAR(result.pos[0], -r.pos.x1, 1e-12);
        EXPECT_NEAR(result.pos[1], -r.pos.x2, 1e-12);
        EXPECT_NEAR(result.pos[2], -r.pos.x3, 1e-12);
        EXPECT_NEAR(result.vel[0], -r.vel.x1, 1e-12);
        EXPECT_NEAR(result.vel[1], -r.vel.x2, 1e-12);
        EXPECT_NEAR(result.vel[2], -r.vel.x3, 1e-12);
    }
}

// E lies exactly at R1's time, so the weight on R2 is zero. The comparison uses exact equality,
// not a tolerance, so R1's values must pass through with no rounding from the interpolation.
TEST(pathscore_comparer_interpolation, epoch_at_R1_uses_R1_values_unchanged) {
    const tPVA_epoch R1 = make_epoch(0.1, {0.3, 0.7, -1.9}, {0.1, 0.2, 0.3});
    const tPVA_epoch R2 = make_epoch(0.3, {5.0, 6.0, 7.0}, {8.0, 9.0, 10.0});
    const pathscore_options options = ned_options();
    pathscore_comparer comparer;
    comparer.initialize(run_plan(options));
    tPVA_epoch result;
    comparer.compare(make_epoch(0.1, {0, 0, 0}), R1, R2, result);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(result.pos[i], -R1.pos[i]);
        EXPECT_EQ(result.vel[i], -R1.vel[i]);
    }
}

// Regression: a repeated reference epoch bracketing E divided by zero and put NaN into the statistics.
TEST(pathscore_comparer_interpolation, reference_epochs_with_equal_times_give_R1_values_without_NaN) {
    // R1 and R2 share t = 5 s while holding very different values. The expected result is E − R1
    // throughout, so R2 must be ignored completely.
    const tPVA_epoch R1 = make_epoch(5.0, {1, 2, 3}, {0.5, 0.25, 0.125}, {30, 0, 0});
    const tPVA_epoch R2 = make_epoch(5.0, {100, 200, 300}, {9, 9, 9}, {90, 20, 10});
    const tPVA_epoch E = make_epoch(5.0, {2, 4, 6}, {1, 1, 1}, {31, 0, 0});
    const pathscore_options options = ned_options();
    pathscore_comparer comparer;
    comparer.initialize(run_plan(options));
    tPVA_epoch result;
    comparer.compare(E, R1, R2, result);

    // Position (2−1, 4−2, 6−3) = (1, 2, 3). Velocity (1−0.5, 1−0.25, 1−0.125) = (0.5, 0.75,
    // 0.875). Heading 31 − 30 = 1°.
    EXPECT_NEAR(result.pos[0], 1.0, 1e-12);
    EXPECT_NEAR(result.pos[1], 2.0, 1e-12);
    EXPECT_NEAR(result.pos[2], 3.0, 1e-12);
    EXPECT_NEAR(result.vel[0], 0.5, 1e-12);
    EXPECT_NEAR(result.vel[1], 0.75, 1e-12);
    EXPECT_NEAR(result.vel[2], 0.875, 1e-12);
    EXPECT_NEAR(result.att[0], 1.0, 1e-9);
    EXPECT_NEAR(result.att[1], 0.0, 1e-9);
    EXPECT_NEAR(result.att[2], 0.0, 1e-9);
    // Walks every field through field(k), up to field_count, so a NaN in any output column is
    // caught, not just in the columns checked above.
    for (int k = 0; k < tPVA_epoch::field_count; ++k) EXPECT_FALSE(std::isnan(result.field(k))) << k;
    expect_accumulators_finite(comparer);
}

// ---------------------------------------------------------------------------------------------------------
// Position differences in the LPH_ENU_HPR frame

TEST(pathscore_comparer_LPH, latitude_and_longitude_steps_are_metres_at_the_input_latitude) {
    // Truth: the meridian arc from GeographicLib's geodesic, and the radius of the parallel from its
    // geocentric conversion, both on WGS84.
    const GeographicLib::Geodesic& geodesic = GeographicLib::Geodesic::WGS84();
    const GeographicLib::Geocentric& geocentric = GeographicLib::Geocentric::WGS84();
    pathscore_options options;
    options.set_output_CRF("LPH_ENU_HPR");
    options.ext_position_stat_ON_ = true;

    // A tenth of a millidegree north and twice that east, plus a 10 m height step (100 versus 90).
    // The steps are small enough that the comparer's local metre conversion should match the
    // geodesic truth to 1e-5 m.
    const double d_lat = 1e-4, d_lon = 2e-4;  // degrees
    for (const double lat : {0.0, 45.0, -60.0, 80.0}) {
        SCOPED_TRACE(lat);
        const double lon = 7.5;
        // In LPH the position triple is latitude and longitude in degrees, then height.
        const tPVA_epoch R = make_epoch(1.0, {lat, lon, 90.0});
        const tPVA_epoch E = make_epoch(1.0, {lat + d_lat, lon + d_lon, 100.0});
        pathscore_comparer comparer;
        comparer.initialize(run_plan(options));
        tPVA_epoch result;
        // R is passed as both R1 and R2, so the interpolation cannot change the reference.
        comparer.compare(E, R, R, result);

        double meridian_arc;
        // A geodesic along one meridian, at fixed longitude, gives the north distance for the
        // latitude step.
        geodesic.Inverse(lat, lon, lat + d_lat, lon, meridian_arc);
        double X, Y, Z;
        // The distance from the polar axis of a point at height 0 is the radius of the parallel.
        // It is taken at E's latitude, lat + d_lat, which is the latitude the test name requires.
        geocentric.Forward(lat + d_lat, 0.0, 0.0, X, Y, Z);
        // Arc length along the parallel is radius times the longitude step in radians.
        const double parallel_arc = std::hypot(X, Y) * d_lon * pi / 180.0;

        EXPECT_NEAR(result.pos[0], meridian_arc, 1e-5);
        EXPECT_NEAR(result.pos[1], parallel_arc, 1e-5);
        EXPECT_NEAR(result.pos[2], 10.0, 1e-9);
        // The 3D distance includes the 10 m height difference, whose square is the 100.0.
        EXPECT_NEAR(comparer.get_DIST_POS().get_mean(),
                    std::sqrt(meridian_arc * meridian_arc + parallel_arc * parallel_arc + 100.0), 1e-5);
    }
}

TEST(pathscore_comparer_LPH, equator_factors_match_the_ellipsoid_axes) {
    // One degree at the equator: π·a/180 along the equator, π·a·(1−e²)/180 along the meridian.
    pathscore_options options;
    options.set_output_CRF("LPH_ENU_HPR");
    options.ext_position_stat_ON_ = true;
    pathscore_comparer comparer;
    comparer.initialize(run_plan(options));
    tPVA_epoch result;
    // The reference sits at latitude 0, longitude 0, so the east step from one degree of longitude
    // uses the equatorial radius.
    const tPVA_epoch R = make_epoch(0.0, {0.0, 0.0, 0.0});
    comparer.compare(make_epoch(0.0, {0.0, 1.0, 0.0}), R, R, result);
    EXPECT_NEAR(result.pos[1], 111319.49079327357, 1e-6);
    // A latitude step of 1e-9° keeps the north distance in the linear range of the meridian radius
    // at the equator. The expected value and the tolerance are scaled by the same factor.
    comparer.compare(make_epoch(0.0, {1e-9, 0.0, 0.0}), R, R, result);
    EXPECT_NEAR(result.pos[0], 110574.2758215881 * 1e-9, 1e-12);
}

// Regression: across the antimeridian the longitude step was taken the long way round the Earth.
TEST(pathscore_comparer_LPH, longitude_steps_across_the_antimeridian_stay_short) {
    pathscore_options options;
    options.set_output_CRF("LPH_ENU_HPR");
    options.ext_position_stat_ON_ = true;
    pathscore_comparer comparer;
    comparer.initialize(run_plan(options));
    tPVA_epoch result;
    // The references sit 0.0001° on either side of the antimeridian, at t = 0 and t = 2. At t = 1
    // the short-way interpolation gives ±180°.
    const tPVA_epoch R1 = make_epoch(0.0, {0.0, 179.9999, 0.0});
    const tPVA_epoch R2 = make_epoch(2.0, {0.0, -179.9999, 0.0});
    // E at 180° coincides with the interpolated reference, so the east difference must be zero,
    // not about a full circumference.
    comparer.compare(make_epoch(1.0, {0.0, 180.0, 0.0}), R1, R2, result);
    EXPECT_NEAR(result.pos[1], 0.0, 1e-6);
    // −179.99995° lies 0.00005° east of 180°, so the expected east difference is positive: 0.00005
    // times the metres per degree at the equator.
    comparer.compare(make_epoch(1.0, {0.0, -179.99995, 0.0}), R1, R2, result);
    EXPECT_NEAR(result.pos[1], 0.00005 * 111319.49079327357, 1e-6);
}

// ---------------------------------------------------------------------------------------------------------
// Normalized differences

TEST(pathscore_comparer_normalized, H_and_G_normalized_values_of_a_hand_built_epoch) {
    pathscore_options options = ned_options();
    // A diagonal H makes the H-normalized difference a plain division. For E = (2, −3, 8), the
    // values are 2/4 = 0.5, −3/9 = −1/3 and 8/16 = 0.5.
    options.set_alarm_limit_matrix(diagonal(4, 9, 16));
    options.integrity_risk_ = 0.05;
    options.normalized_differences_H_ON_ = true;
    options.normalized_differences_G_ON_ = true;
    pathscore_comparer comparer;
    comparer.initialize(run_plan(options));
    // integrity_factor takes the dimension. With integrity_risk_ = 0.05 the 3D factor is the 0.95
    // χ² quantile, which scales the covariance into G.
    const double f3 = comparer.integrity_factor(3);
    ASSERT_NEAR(f3, 7.814727903, 1e-3);  // χ²₃ quantile at 0.95

    // Uncorrelated: G = f3·diag(1, 4, 0.25).
    const tPVA_epoch R = make_epoch(0.0, {0, 0, 0});
    tPVA_epoch E = make_epoch(0.0, {2, -3, 8});
    // Cov = diag(1, 4, 0.25), so G⁻¹·d = (2, −3/4, 8/0.25)/f3 = (2, −0.75, 32)/f3. The distance is
    // the norm of that vector.
    set_std_pos(E, {1, 2, 0.5});
    tPVA_epoch result;
    comparer.compare(E, R, R, result);
    EXPECT_NEAR(comparer.get_normalized_H_difference(1).get_mean(), 0.5, 1e-12);
    EXPECT_NEAR(comparer.get_normalized_H_difference(2).get_mean(), -1.0 / 3.0, 1e-12);
    EXPECT_NEAR(comparer.get_normalized_H_difference(3).get_mean(), 0.5, 1e-12);
    EXPECT_NEAR(comparer.get_normalized_H_distance().get_mean(), std::sqrt(0.25 + 1.0 / 9.0 + 0.25), 1e-12);
    EXPECT_NEAR(comparer.get_normalized_G_difference(1).get_mean(), 2.0 / f3, 1e-12);
    EXPECT_NEAR(comparer.get_normalized_G_difference(2).get_mean(), -0.75 / f3, 1e-12);
    EXPECT_NEAR(comparer.get_normalized_G_difference(3).get_mean(), 32.0 / f3, 1e-12);
    EXPECT_NEAR(comparer.get_normalized_G_distance().get_mean(), std::sqrt(4.0 + 0.5625 + 1024.0) / f3, 1e-12);

    // Correlated North-East: Cov = [[1, .5, 0], [.5, 1, 0], [0, 0, 1]], Cov⁻¹·(3, 0, 1) = (4, −2, 1).
    pathscore_comparer correlated;
    correlated.initialize(run_plan(options));
    E = make_epoch(0.0, {3, 0, 1});
    set_std_pos(E, {1, 1, 1}, {0.5, 0, 0});
    correlated.compare(E, R, R, result);
    EXPECT_NEAR(correlated.get_normalized_G_difference(1).get_mean(), 4.0 / f3, 1e-12);
    EXPECT_NEAR(correlated.get_normalized_G_difference(2).get_mean(), -2.0 / f3, 1e-12);
    EXPECT_NEAR(correlated.get_normalized_G_difference(3).get_mean(), 1.0 / f3, 1e-12);
    // The norm of (4, −2, 1) is √(16 + 4 + 1) = √21, again divided by the factor.
    EXPECT_NEAR(correlated.get_normalized_G_distance().get_mean(), std::sqrt(21.0) / f3, 1e-12);
}

TEST(pathscore_comparer_normalized, G_alone_still_accumulates_both_normalizations) {
    pathscore_options options = ned_options();
    // An alarm limit of 2 on each axis, so the H-normalized north value of an error of 1 m is 1/2
    // = 0.5.
    options.set_alarm_limit_matrix(diagonal(2, 2, 2));
    options.normalized_differences_G_ON_ = true;
    pathscore_comparer comparer;
    comparer.initialize(run_plan(options));
    tPVA_epoch E = make_epoch(0.0, {1, 0, 0});
    set_std_pos(E, {1, 1, 1});
    tPVA_epoch result;
    comparer.compare(E, make_epoch(0.0, {0, 0, 0}), make_epoch(0.0, {0, 0, 0}), result);
    // Only G was switched on, yet the H accumulator holds a value. Enabling G also fills H.
    EXPECT_NEAR(comparer.get_normalized_H_difference(1).get_mean(), 0.5, 1e-12);
    EXPECT_GT(comparer.get_normalized_G_difference(1).get_mean(), 0.0);
}

TEST(pathscore_comparer_normalized, not_computed_in_the_LPH_frame) {
    pathscore_options options = ned_options();
    options.set_output_CRF("LPH_ENU_HPR");
    options.normalized_differences_H_ON_ = true;
    options.normalized_differences_G_ON_ = true;
    pathscore_comparer comparer;
    comparer.initialize(run_plan(options));
    // In LPH the position is in degrees, so a 1e-3° step is a non-zero error. The normalized
    // accumulators must still stay empty.
    tPVA_epoch E = make_epoch(0.0, {1e-3, 0, 0});
    set_std_pos(E, {1, 1, 1});
    tPVA_epoch result;
    comparer.compare(E, make_epoch(0.0, {0, 0, 0}), make_epoch(0.0, {0, 0, 0}), result);
    EXPECT_TRUE(comparer.get_normalized_H_distance().is_empty());
    EXPECT_TRUE(comparer.get_normalized_G_distance().is_empty());
}

// ---------------------------------------------------------------------------------------------------------
// Dominant eigenvalue ratio and χ² quantile

TEST(pathscore_comparer_eigenvalues, dominant_eigenvalue_ratio_of_hand_built_matrices) {
    // A takes the role of the numerator and B the denominator. n picks the leading n×n block, so
    // the "2×2 blocks only" row ignores the third diagonal pair (100 versus 1).
    struct row {
        const char* what;
        matrix_sy A, B;
        int n;
        double expected;
    };
    // For diagonal matrices the ratio is the largest of A(i,i)/B(i,i). For example 2/1, 8/4 and
    // 3/9 give 2.
    const row rows[] = {
        {"Dx = 0.5·I inside identity H", symmetric({0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5}),
         symmetric({1, 0, 0, 0, 1, 0, 0, 0, 1}), 3, 0.5},
        {"diagonal: K = diag(2, 2, 1/3)", symmetric({2, 0, 0, 0, 8, 0, 0, 0, 3}),
         symmetric({1, 0, 0, 0, 4, 0, 0, 0, 9}), 3, 2.0},
        // Eigenvalues 1 and 3: (1, 1, 1) is an eigenvector of the smaller one, where an iteration started
        // from it stopped at once with 1.
        {"start vector on the smaller eigenvalue", symmetric({2, -1, 0, -1, 2, 0, 0, 0, 1}),
         symmetric({1, 0, 0, 0, 1, 0, 0, 0, 1}), 3, 3.0},
        {"correlated B, A = B", symmetric({4, 2, 0, 2, 2, 0, 0, 0, 1}), symmetric({4, 2, 0, 2, 2, 0, 0, 0, 1}), 3,
         1.0},
        {"2×2 blocks only", symmetric({2, 0, 0, 0, 8, 0, 0, 0, 100}), symmetric({1, 0, 0, 0, 4, 0, 0, 0, 1}), 2,
         2.0},
        {"B not positive definite: undetected, zero", symmetric({1, 0, 0, 0, 1, 0, 0, 0, 1}),
         symmetric({0, 0, 0, 0, 0, 0, 0, 0, 0}), 3, 0.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The result is an optional. value() would throw if none were returned, so each row here
        // also asserts that a value exists.
        EXPECT_NEAR(pathscore_comparer::dominant_eigenvalue_ratio(r.A, r.B, r.n).value(), r.expected, 1e-12);
    }
    // The scalar overload is the plain quotient 3/4.
    EXPECT_NEAR(pathscore_comparer::dominant_eigenvalue_ratio(3.0, 4.0), 0.75, 1e-15);
    // The dominant eigenvalue is the largest in absolute value.
    EXPECT_NEAR(pathscore_comparer::dominant_eigenvalue(symmetric({-5, 0, 0, 0, 2, 0, 0, 0, 1}), 3).value(), 5.0,
                1e-12);
}

TEST(pathscore_comparer_eigenvalues, dominant_eigenvalue_matches_an_independent_solver) {
    // Symmetric matrices Q·diag(l)·Qᵀ with known eigenvalues l: distinct, repeated (the hard case for
    // closed forms), of mixed sign, over a wide dynamic range, and nearly diagonal.
    std::srand(2024);
    const auto uniform = [](double low, double high) {
        return low + (high - low) * (static_cast<double>(std::rand()) / RAND_MAX);
    };
    const double spectra[][3] = {{3, 2, 1},   {5, 5, 1},     {1, 1, 1},        {-7, 2, 2},
                                 {1e6, 1, 1e-6}, {0.3, 0.3, 0.3}, {2.5, 1e-12, 0}, {-1, -1, 0.5}};
    for (const auto& l : spectra) {
        for (int trial = 0; trial < 50; ++trial) {
            const Eigen::Quaterniond q =
                Eigen::Quaterniond(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)).normalized();
            // Trial 0 keeps the matrix exactly diagonal. The other trials rotate it with a
            // normalized random quaternion, which leaves the eigenvalues unchanged.
            const Eigen::Matrix3d Q = trial == 0 ? Eigen::Matrix3d::Identity() : q.toRotationMatrix();
            matrix_sy K(1, 3, 1, 3);
            K.eigen() = Q * Eigen::Vector3d(l[0], l[1], l[2]).asDiagonal() * Q.transpose();
            // Averaging with the transpose removes the rounding asymmetry of the triple product,
            // so K is symmetric to the last bit.
            K.eigen() = 0.5 * (K.eigen() + K.eigen().transpose()).eval();
            // The dominant eigenvalue is the largest magnitude. For {−7, 2, 2} it is 7.
            const double expected = std::max({std::fabs(l[0]), std::fabs(l[1]), std::fabs(l[2])});
            EXPECT_NEAR(pathscore_comparer::dominant_eigenvalue(K, 3).value(), expected, 1e-14 * expected)
                << l[0] << " " << l[1] << " " << l[2] << " trial " << trial;
            // The 2×2 block against the eigenvalues Eigen's own solver finds for it.
            const Eigen::Matrix2d block = K.eigen().topLeftCorner<2, 2>();
            const Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d> solver(block, Eigen::EigenvaluesOnly);
            const double expected_2 = solver.eigenvalues().cwiseAbs().maxCoeff();
            // The tolerance is relative to the 3×3 dominant eigenvalue, because the block's
            // entries are bounded by it.
            EXPECT_NEAR(pathscore_comparer::dominant_eigenvalue(K, 2).value(), expected_2,
                        1e-14 * expected + 1e-300);
        }
    }
    // What is not a number has no eigenvalue.
    matrix_sy K = symmetric({1, 0, 0, 0, std::nan(""), 0, 0, 0, 1});
    EXPECT_EQ(pathscore_comparer::dominant_eigenvalue(K, 3), std::nullopt);
    K = symmetric({1, std::nan(""), 0, std::nan(""), 1, 0, 0, 0, 1});
    EXPECT_EQ(pathscore_comparer::dominant_eigenvalue(K, 3), std::nullopt);
}

TEST(pathscore_comparer_chi_square, quantiles_match_the_tables) {
    struct row {
        double p;
        int n;
        double expected;
    };
    // Tolerance 0.001. For n = 2 the quantile has the closed form −2·ln(1 − p): −2·ln 0.05 ≈ 5.99
    // and −2·ln 0.5 = 2·ln 2.
    const row rows[] = {
        {0.95, 2, 5.991464547},   // −2·ln 0.05
        {0.95, 1, 3.841458821},   // tables
        {0.95, 3, 7.814727903},   // tables
        {0.5, 2, 1.386294361},    // 2·ln 2
        {0.999, 3, 16.26623615},  // tables
    };
    for (const row& r : rows) {
        // SCOPED_TRACE takes a testing::Message here, so both p and n appear in any failure.
        SCOPED_TRACE(testing::Message() << r.p << ", " << r.n);
        EXPECT_NEAR(pathscore_comparer::chi_square_quantile(r.p, r.n).value(), r.expected, 0.001);
    }
}

TEST(pathscore_comparer_chi_square, no_sign_change_gives_no_quantile_and_no_protection_level) {
    for (int n = 1; n <= 3; ++n) {
        // p = 0 and p = 1 lie at the ends of the χ² range, and the test expects no value for them.
        EXPECT_EQ(pathscore_comparer::chi_square_quantile(0.0, n), std::nullopt);
        EXPECT_EQ(pathscore_comparer::chi_square_quantile(1.0, n), std::nullopt);
    }
    for (const double risk : {0.0, 1.0}) {
        pathscore_options options = ned_options();
        options.integrity_risk_ = risk;
        options.availability_test_ON_ = true;
        pathscore_comparer comparer;
        comparer.initialize(run_plan(options));
        // An integrity risk of 0 or 1 gives a factor of 0.0 for every dimension, not an error.
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(comparer.integrity_factor(n), 0.0) << risk << " " << n;
        // A factor that does not exist leaves the epoch without protection levels.
        tPVA_epoch E = make_epoch(0.0, {1, 0, 0});
        set_std_pos(E, {1, 1, 1});
        tPVA_epoch result;
        // compare returns a value whose levels pointer is null when no protection levels were
        // formed for the epoch.
        EXPECT_EQ(comparer.compare(E, make_epoch(0.0, {0, 0, 0}), make_epoch(0.0, {0, 0, 0}), result).levels,
                  nullptr)
            << risk;
    }
}

TEST(pathscore_comparer_chi_square, probability_outside_0_1_violates_the_precondition) {
    // Turns the thrown contract text into a string, so the test can tell which bound failed.
    const auto contract_of = [](double p) {
        try {
            pathscore_comparer::chi_square_quantile(p, 2);
        } catch (const e_bs_precondition_violation& v) {
            return v._contract();
        }
        return std::string("no violation");
    };
    // The message names the bound that was broken: the lower bound for a negative p, the upper one
    // for p above 1.
    EXPECT_EQ(contract_of(-0.1), "0 <= prob");
    EXPECT_EQ(contract_of(1.5), "prob <= 1.0");

    // An integrity risk out of range only fails when a comparison needs the factors.
    pathscore_options options = ned_options();
    options.integrity_risk_ = 2.0;
    pathscore_comparer comparer;
    // initialize accepts a risk of 2.0. Only compare, which uses the factors, raises the
    // precondition violation.
    EXPECT_NO_THROW(comparer.initialize(run_plan(options)));
    tPVA_epoch result;
    const tPVA_epoch R = make_epoch(0.0, {0, 0, 0});
    EXPECT_THROW(comparer.compare(R, R, R, result), e_bs_precondition_violation);
}

// ---------------------------------------------------------------------------------------------------------
// Availability categories

TEST(pathscore_comparer_availability, each_row_of_the_category_table) {
    // Isotropic matrices: G = g·I and H = h·I in square metres, an error of D metres along North, so that
    // λGH = g/h, λDG = D²/g, λDH = D²/h.
    struct row {
        const char* what;
        double g, h, D;
        // The expected 0 or 1 for each category. After one epoch each mean is exactly that
        // indicator.
        double loss_of_integrity, false_alarm, missed_detection, normal_operation, fault_detection;
    };
    // The second row: g = 2, h = 1, D = 3 gives λDG = 9/2, λDH = 9 and λGH = 2, all above 1, which
    // is loss of integrity plus fault detection.
    const row rows[] = {
        {"DG > 1, DH > 1, GH <= 1", 1, 2, 3, 1, 0, 1, 0, 0},   {"DG > 1, DH > 1, GH > 1", 2, 1, 3, 1, 0, 0, 0, 1},
        {"DG > 1, DH <= 1", 1, 4, 1.5, 1, 0, 0, 0, 0},         {"DG <= 1, GH <= 1", 2, 4, 1, 0, 0, 0, 1, 0},
        {"DG <= 1, GH > 1, DH > 1", 4, 2, 1.8, 0, 0, 0, 0, 1}, {"DG <= 1, GH > 1, DH <= 1", 4, 2, 1, 0, 1, 0, 0, 0},
        // An error of 1.5 m lies outside a protection level of √2 m: comparing metres with square metres
        // (1.5 < 2) called it contained.
        {"1.5 m outside a protection level of 1.41 m", 2, 4, 1.5, 1, 0, 0, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        pathscore_options options = ned_options();
        options.availability_test_ON_ = true;
        options.set_alarm_limit_matrix(diagonal(r.h, r.h, r.h));
        pathscore_comparer comparer;
        comparer.initialize(run_plan(options));
        // G is the integrity factor times σ², so σ = √(g/k3) makes G = g·I.
        const double sigma = std::sqrt(r.g / comparer.integrity_factor(3));
        tPVA_epoch E = make_epoch(0.0, {r.D, 0, 0});
        set_std_pos(E, {sigma, sigma, sigma});
        tPVA_epoch result;
        comparer.compare(E, make_epoch(0.0, {0, 0, 0}), make_epoch(0.0, {0, 0, 0}), result);

        EXPECT_EQ(comparer.get_loss_of_integrity().get_mean(), r.loss_of_integrity);
        EXPECT_EQ(comparer.get_false_alarm().get_mean(), r.false_alarm);
        EXPECT_EQ(comparer.get_missed_detection().get_mean(), r.missed_detection);
        EXPECT_EQ(comparer.get_normal_operation().get_mean(), r.normal_operation);
        EXPECT_EQ(comparer.get_fault_detection().get_mean(), r.fault_detection);
        // All five accumulators take a sample every epoch, zero or one, so each count is 1 even
        // where the mean is 0.
        for (const statistics_accumulator& a :
             {comparer.get_loss_of_integrity(), comparer.get_false_alarm(), comparer.get_missed_detection(),
              comparer.get_normal_operation(), comparer.get_fault_detection()})
            EXPECT_EQ(a.get_count(), 1);
    }
}

TEST(pathscore_comparer_availability, rates_are_fractions_of_the_compared_epochs) {
    pathscore_options options = ned_options();
    options.availability_test_ON_ = true;
    options.set_alarm_limit_matrix(diagonal(4, 4, 4));
    pathscore_comparer comparer;
    comparer.initialize(run_plan(options));
    const double sigma = std::sqrt(2.0 / comparer.integrity_factor(3));  // G = 2·I inside H = 4·I
    const tPVA_epoch R = make_epoch(0.0, {0, 0, 0});
    tPVA_epoch result;
    for (const double D : {1.0, 1.0, 1.0, 1.6}) {  // three normal operations, one loss of integrity
        // This time the error lies along the second axis, East.
        tPVA_epoch E = make_epoch(0.0, {0, D, 0});
        set_std_pos(E, {sigma, sigma, sigma});
        comparer.compare(E, R, R, result);
    }
    // Means are taken over the compared epochs: 3/4 normal operation and 1/4 loss of integrity.
    EXPECT_EQ(comparer.get_compared_epochs(), 4);
    EXPECT_DOUBLE_EQ(comparer.get_normal_operation().get_mean(), 0.75);
    EXPECT_DOUBLE_EQ(comparer.get_loss_of_integrity().get_mean(), 0.25);
    EXPECT_DOUBLE_EQ(comparer.get_missed_detection().get_mean(), 0.0);
}

TEST(pathscore_comparer_availability, categories_agree_with_the_eigenvalue_ratios_on_correlated_matrices) {
    // Correlated covariances, an alarm-limit matrix with off-diagonal terms and errors scattered around
    // both boundaries: each epoch's category must be the one the three comparisons of diag(d²), G and H
    // give. A beyond B (B positive definite) is worked out here without the comparer's eigenvalue ratio: some
    // direction x has xᵀAx > xᵀBx, i.e. A − B has a positive eigenvalue.
    pathscore_options options = ned_options();
    options.availability_test_ON_ = true;
    matrix_ge alarm_limits(1, 3, 1, 3);
    // A symmetric alarm-limit matrix with off-diagonal terms, copied into the general matrix type
    // that set_alarm_limit_matrix takes.
    alarm_limits.eigen() = symmetric({9, 2, -1, 2, 6, 0.5, -1, 0.5, 16}).eigen();
    options.set_alarm_limit_matrix(alarm_limits);
    pathscore_comparer comparer;
    comparer.initialize(run_plan(options));
    // Read back from the options, so the independent check uses exactly the matrix the comparer
    // sees.
    const matrix_ge H = options.get_alarm_limit_matrix();
    const double k3 = comparer.integrity_factor(3);

    std::srand(12345);
    const auto uniform = [](double low, double high) {
        return low + (high - low) * (static_cast<double>(std::rand()) / RAND_MAX);
    };
    const tPVA_epoch R = make_epoch(0.0, {0, 0, 0});
    tPVA_epoch result;
    // Running totals of each category, rebuilt from mean × epoch count after every epoch. The
    // rounding keeps floating-point drift from turning into a false increment.
    double previous[5] = {0, 0, 0, 0, 0};
    int seen[5] = {0, 0, 0, 0, 0};
    int without_protection_level = 0;
    for (int epoch = 1; epoch <= 2000; ++epoch) {
        // Protection levels from well inside to well outside the alarm limits.
        const double unit_sigma = std::sqrt(6.0 / k3);
        const triple sigma{unit_sigma * uniform(0.3, 1.6), unit_sigma * uniform(0.3, 1.6),
                           unit_sigma * uniform(0.4, 2.2)};
        // The north–east correlation reaches ±0.95, so some draws give a covariance that is not
        // positive definite.
        const triple correlation{uniform(-0.95, 0.95), uniform(-0.5, 0.5), uniform(-0.5, 0.5)};
        const triple d{uniform(-6, 6), uniform(-6, 6), uniform(-8, 8)};
        tPVA_epoch E = make_epoch(0.0, d);
        set_std_pos(E, sigma, correlation);

        matrix_sy G(1, 3, 1, 3);
        const double s[3] = {sigma.x1, sigma.x2, sigma.x3};
        const double c[3] = {correlation.x1, correlation.x2, correlation.x3};
        // Built the same way as the comparer's G: the integrity factor times the covariance, with
        // the off-diagonal pairs in set_std_pos's order.
        for (int i = 1; i <= 3; ++i) G(i, i) = k3 * s[i - 1] * s[i - 1];
        G(1, 2) = G(2, 1) = k3 * c[0] * s[0] * s[1];
        G(1, 3) = G(3, 1) = k3 * c[1] * s[0] * s[2];
        G(2, 3) = G(3, 2) = k3 * c[2] * s[1] * s[2];
        // The diagonal of squared errors. "D beyond B" then means xᵀDx > xᵀBx for some direction
        // x.
        const matrix_sy D = symmetric({d.x1 * d.x1, 0, 0, 0, d.x2 * d.x2, 0, 0, 0, d.x3 * d.x3});
        // Correlations drawn one by one need not form a positive definite covariance: such an epoch has
        // no protection level, which counts as zero (inside H, and every error not zero outside it).
        const bool has_protection_level =
            Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(G.eigen()).eigenvalues().minCoeff() > 1e-9;
        if (!has_protection_level) ++without_protection_level;
        const auto beyond = [](const auto& A, const auto& B) {
            const Eigen::Matrix3d difference = Eigen::Matrix3d(A.eigen()) - Eigen::Matrix3d(B.eigen());
            return Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(difference).eigenvalues().maxCoeff() > 0.0;
        };
        // Without a protection level, G acts as zero: every non-zero error lies beyond it, and it
        // lies beyond no alarm limit.
        const bool DG = has_protection_level ? beyond(D, G) : true;
        const bool DH = beyond(D, H);
        const bool GH = has_protection_level && beyond(G, H);
        // The categories by error beyond the protection level (DG), error beyond the alarm limit (DH) and
        // protection level beyond the alarm limit (GH): 0 loss of integrity alone, 1 false alarm, 2 missed
        // detection, 3 normal operation, 4 fault detection.
        const int category_of[2][2][2] = {
            // DG false: DH false {GH false, true}, DH true {GH false, true}
            {{3, 1}, {3, 4}},
            // DG true
            {{0, 0}, {2, 4}},
        };
        const int expected = category_of[DG][DH][GH];

        comparer.compare(E, R, R, result);
        const double sums[5] = {
            comparer.get_loss_of_integrity().get_mean() * epoch, comparer.get_false_alarm().get_mean() * epoch,
            comparer.get_missed_detection().get_mean() * epoch, comparer.get_normal_operation().get_mean() * epoch,
            comparer.get_fault_detection().get_mean() * epoch};
        double added[5];
        for (int k = 0; k < 5; ++k) {
            // The increment of each category this epoch, as a whole number 0 or 1.
            added[k] = std::round(sums[k] - previous[k]);
            previous[k] = std::round(sums[k]);
        }
        // Loss of integrity goes with missed detection or fault detection, or stands alone.
        const int category = added[2] == 1 ? 2 : added[4] == 1 ? 4 : added[1] == 1 ? 1 : added[3] == 1 ? 3 : 0;
        // Loss of integrity must be counted exactly when the error lies beyond the protection
        // level.
        ASSERT_EQ(added[0] == 1, DG) << "epoch " << epoch;
        ASSERT_EQ(category, expected) << "epoch " << epoch;
        ++seen[category];
    }
    // With this seed and 2000 epochs every category occurs, so no branch of the table goes
    // untested.
    for (int k = 0; k < 5; ++k) EXPECT_GT(seen[k], 0) << "category " << k << " never reached";
    EXPECT_GT(without_protection_level, 0);
    // The comparer's count of epochs without a protection level must match the independent
    // eigenvalue test, epoch by epoch in total.
    EXPECT_EQ(comparer.get_no_protection_level_epochs(), without_protection_level);
}

TEST(pathscore_comparer_availability, protection_level_and_covariance_consistency_agree_for_small_sigma) {
    // Both ask whether the epoch's position covariance is positive definite: the protection level on
    // k·Cov, the accuracy summary on Cov itself (in LPH on axes rescaled to metres). Answered apart, they
    // disagreed for σ around 1e-4 m with a north-east correlation close to 1: the protection level's
    // absolute pivot bound refused a covariance whose NEES the summary then used.
    for (const char* frame : {"NED_NED_HPR", "LPH_ENU_HPR"}) {
        pathscore_options options = ned_options();
        options.set_output_CRF(frame);
        options.set_trajectory_input_CRF(frame);
        // Availability and G need the NED frame, because normalized differences are not formed in
        // LPH. In LPH only the covariance consistency is checked.
        options.availability_test_ON_ = std::string(frame) == "NED_NED_HPR";
        options.normalized_differences_G_ON_ = options.availability_test_ON_;
        // Turns on the accuracy summary whose consistency().not_positive_definite counter is read
        // below.
        options.Cxx_analysis_ON_ = true;
        pathscore_comparer comparer;
        comparer.initialize(run_plan(options));
        const tPVA_epoch R = make_epoch(0.0, {45.0, 7.0, 100.0});
        tPVA_epoch result;
        const struct {
            double sigma;        // m, all three axes (in LPH: degrees of 1e-4 m)
            double correlation;  // north-east
            bool positive_definite;
        } cases[] = {{1e-4, 0.0, true},           {1e-4, 0.9, true},      {1e-4, 0.999999, true},
                     {1e-4, 1.0 - 1e-9, true},    {1e-4, 1.0, false},     {1e-4, -1.0, false},
                     {1e-4, 1.0 - 1e-15, false},  {3e-5, 0.99999, true},  {0.0, 0.0, false}};
        int expected_refused = 0;
        for (const auto& c : cases) {
            // In LPH the two horizontal sigmas are given in degrees (see the sigma field comment),
            // so the metre values are rescaled. Height stays in metres.
            const double to_unit = std::string(frame) == "NED_NED_HPR" ? 1.0 : 1.0 / 111000.0;
            // A 2e-9 offset in the first coordinate gives every epoch a small non-zero error.
            tPVA_epoch E = make_epoch(0.0, {45.0 + 2e-9, 7.0, 100.0});
            set_std_pos(E, {c.sigma * to_unit, c.sigma * to_unit, c.sigma}, {c.correlation, 0.0, 0.0});
            // Counters are read before each comparison, so each case is judged by its own
            // increment on the shared comparer.
            const std::uint64_t refused_before = comparer.get_accuracy().consistency().not_positive_definite;
            const int without_before = comparer.get_no_protection_level_epochs();
            comparer.compare(E, R, R, result);
            const bool consistency_refused =
                comparer.get_accuracy().consistency().not_positive_definite > refused_before;
            EXPECT_EQ(!consistency_refused, c.positive_definite) << frame << " σ " << c.sigma << " ρ " << c.correlation;
            if (options.availability_test_ON_) {
                const bool without_protection_level = comparer.get_no_protection_level_epochs() > without_before;
                // The protection level is missing exactly when the consistency check refused the
                // same covariance.
                EXPECT_EQ(without_protection_level, consistency_refused) << "σ " << c.sigma << " ρ " << c.correlation;
            }
            if (!c.positive_definite) ++expected_refused;
        }
        // Totals over all cases for this frame, on this frame's own comparer.
        EXPECT_EQ(comparer.get_accuracy().consistency().not_positive_definite,
                  static_cast<std::uint64_t>(expected_refused));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Attitude differences

TEST(pathscore_comparer_attitude, differences_and_rotation_angle) {
    // Truth for DIST_ATT: the angle of R_refᵀ·R_in built with Eigen's own rotations.
    const auto R_ned_from_body = [](double h, double p, double r) {
        // Rotation from body to NED for heading about Z, pitch about Y and roll about X, applied
        // in that order. Angles are in degrees.
        const double k = pi / 180.0;
        return (Eigen::AngleAxisd(h * k, Eigen::Vector3d::UnitZ()) *
                Eigen::AngleAxisd(p * k, Eigen::Vector3d::UnitY()) *
                Eigen::AngleAxisd(r * k, Eigen::Vector3d::UnitX()))
            .toRotationMatrix();
    };
    struct row {
        triple ref, in;
        triple expected;  // heading, pitch, roll differences when the rotation is about one axis
    };
    // Each row rotates about one axis only, so the HPR difference equals the step: 3° of heading,
    // 4° of pitch, or none.
    const row rows[] = {
        {{7, 0, 0}, {10, 0, 0}, {3, 0, 0}},
        {{0, 0, 0}, {0, 4, 0}, {0, 4, 0}},
        {{120, 5, -3}, {120, 5, -3}, {0, 0, 0}},
    };
    const pathscore_options options = ned_options();
    for (const row& r : rows) {
        pathscore_comparer comparer;
        comparer.initialize(run_plan(options));
        tPVA_epoch result;
        const tPVA_epoch R = make_epoch(0.0, {0, 0, 0}, {0, 0, 0}, r.ref);
        comparer.compare(make_epoch(0.0, {0, 0, 0}, {0, 0, 0}, r.in), R, R, result);
        EXPECT_NEAR(result.att[0], r.expected.x1, 1e-9);
        EXPECT_NEAR(result.att[1], r.expected.x2, 1e-9);
        EXPECT_NEAR(result.att[2], r.expected.x3, 1e-9);
        // The angle of R_refᵀ·R_in is the size of the rotation from the reference attitude to the
        // input one.
        const Eigen::AngleAxisd truth(R_ned_from_body(r.ref.x1, r.ref.x2, r.ref.x3).transpose() *
                                      R_ned_from_body(r.in.x1, r.in.x2, r.in.x3));
        EXPECT_NEAR(comparer.get_DIST_ATT().get_mean(), truth.angle() * 180.0 / pi, 1e-9);
    }

    // A general pair: the distance is the angle of the relative rotation, not the norm of the HPR step.
    pathscore_comparer comparer;
    comparer.initialize(run_plan(options));
    tPVA_epoch result;
    const tPVA_epoch R = make_epoch(0.0, {0, 0, 0}, {0, 0, 0}, {30, 10, 5});
    comparer.compare(make_epoch(0.0, {0, 0, 0}, {0, 0, 0}, {33, 6, 9}), R, R, result);
    // Heading, pitch and roll all change here, so the rotation angle differs from the norm of (3,
    // −4, 4).
    const Eigen::AngleAxisd truth(R_ned_from_body(30, 10, 5).transpose() * R_ned_from_body(33, 6, 9));
    EXPECT_NEAR(comparer.get_DIST_ATT().get_mean(), truth.angle() * 180.0 / pi, 1e-9);
}

// Regression: rotation vectors interpolated across heading ±180° swept through heading 0.
TEST(pathscore_comparer_attitude, interpolation_across_heading_180_stays_near_180) {
    const pathscore_options options = ned_options();
    pathscore_comparer comparer;
    comparer.initialize(run_plan(options));
    tPVA_epoch result;
    const tPVA_epoch R1 = make_epoch(0.0, {0, 0, 0}, {0, 0, 0}, {179, 1, 2});
    // R1 heading 179° at t = 0 and R2 heading −179° at t = 2. The short way round, the
    // interpolated heading at t = 1 is 180°, equal to E's.
    const tPVA_epoch R2 = make_epoch(2.0, {0, 0, 0}, {0, 0, 0}, {-179, 1, 2});
    comparer.compare(make_epoch(1.0, {0, 0, 0}, {0, 0, 0}, {180, 1, 2}), R1, R2, result);
    EXPECT_LT(std::fabs(result.att[0]), 0.01);
    EXPECT_LT(comparer.get_DIST_ATT().get_mean(), 0.01);
}

// ---------------------------------------------------------------------------------------------------------
// Statistics, records, copies, allocation

TEST(pathscore_comparer_statistics, accumulators_use_the_compared_epochs_count) {
    const pathscore_options options = ned_options();
    pathscore_comparer comparer;
    comparer.initialize(run_plan(options));
    const tPVA_epoch R = make_epoch(0.0, {0, 0, 0});
    tPVA_epoch result;
    // North errors of 1 and 2 m give mean 1.5, max 2 and min 1. Velocity (3, 4, 0) has norm 5, and
    // the second epoch's is 0, so the mean is 2.5 and the max 5.
    comparer.compare(make_epoch(0.0, {1, 0, 0}, {3, 4, 0}), R, R, result);
    comparer.compare(make_epoch(0.0, {2, 0, 0}, {0, 0, 0}), R, R, result);
    const statistics_accumulator north = comparer.get_position_difference(1);
    EXPECT_DOUBLE_EQ(north.get_mean(), 1.5);
    EXPECT_DOUBLE_EQ(north.get_max(), 2.0);
    EXPECT_DOUBLE_EQ(north.get_min(), 1.0);
    EXPECT_EQ(comparer.get_DIST_VEL().get_count(), 2);
    EXPECT_DOUBLE_EQ(comparer.get_DIST_VEL().get_max(), 5.0);
    EXPECT_DOUBLE_EQ(comparer.get_DIST_VEL().get_mean(), 2.5);
    // Axis indices run from 1 to 3, so 4 breaks a precondition.
    EXPECT_THROW(comparer.get_velocity_difference(4), e_bs_precondition_violation);
}

TEST(pathscore_comparer_statistics, a_copy_keeps_its_statistics) {
    const pathscore_options options = ned_options();
    pathscore_comparer comparer;
    comparer.initialize(run_plan(options));
    const tPVA_epoch R = make_epoch(0.0, {0, 0, 0});
    tPVA_epoch result;
    comparer.compare(make_epoch(0.0, {1, 0, 0}), R, R, result);
    // The copy is taken after one epoch. The second comparison on the original must not reach it,
    // so the copy's statistics are its own.
    const pathscore_comparer copy = comparer;
    comparer.compare(make_epoch(0.0, {5, 0, 0}), R, R, result);
    EXPECT_EQ(copy.get_compared_epochs(), 1);
    EXPECT_DOUBLE_EQ(copy.get_position_difference(1).get_mean(), 1.0);
    EXPECT_EQ(comparer.get_compared_epochs(), 2);
}

TEST(pathscore_comparer_records, differences_normalized_and_integrity_records_are_written) {
    test_support::temp_dir dir;
    pathscore_options options = ned_options();
    // The text-file output type with base name "run". The writer makes run_DIFF.txt,
    // run_DIFF_NORM_H.txt, run_DIFF_NORM_G.txt and run_INTEGRITY.txt from it.
    options.set_output_type("PS_text_file");
    options.set_output_file(dir.file("run"));
    options.normalized_differences_H_ON_ = true;
    options.normalized_differences_G_ON_ = true;
    options.availability_test_ON_ = true;
    options.integrity_risk_ = 0.05;
    options.set_alarm_limit_matrix(diagonal(100, 100, 100));
    const run_plan plan(options);
    pathscore_record_file_writer writer;
    // The writer and the comparer are set up from the same run_plan, so the records match the
    // comparer's switches.
    writer.initialize(plan);
    pathscore_comparer comparer;
    comparer.initialize(plan);

    // σ = 1 m on each axis: eigenvalues χ²ₙ(0.95)/100 for n = 3, 2, 1.
    tPVA_epoch E = make_epoch(3.5, {3, -4, 12}, {1, 0, 0}, {10, 0, 0});
    set_std_pos(E, {1, 1, 1});
    tPVA_epoch result;
    // Both references lie at the origin, at t = 3 and t = 4, so the differences at t = 3.5 are E's
    // own values. compare's return value goes straight to the writer.
    writer.compared(comparer.compare(E, make_epoch(3.0, {0, 0, 0}), make_epoch(4.0, {0, 0, 0}), result));
    // Closed before the files are read back.
    writer.close();

    const std::vector<double> diff = last_record(dir.file("run_DIFF.txt"));
    // Time, three position, three velocity and three attitude differences, then three distances.
    // The position distance is √(9 + 16 + 144) = 13.
    ASSERT_EQ(diff.size(), 13u);
    EXPECT_DOUBLE_EQ(diff[0], 3.5);
    EXPECT_NEAR(diff[1], 3, 1e-12);
    EXPECT_NEAR(diff[2], -4, 1e-12);
    EXPECT_NEAR(diff[3], 12, 1e-12);
    EXPECT_NEAR(diff[4], 1, 1e-12);
    EXPECT_NEAR(diff[7], 10, 1e-9);
    EXPECT_NEAR(diff[10], 13, 1e-12);  // DIST_POS
    EXPECT_NEAR(diff[11], 1, 1e-12);   // DIST_VEL
    EXPECT_NEAR(diff[12], 10, 1e-9);   // DIST_ATT

    const std::vector<double> h = last_record(dir.file("run_DIFF_NORM_H.txt"));
    ASSERT_EQ(h.size(), 5u);
    // Each component is divided by the alarm limit of 100: 3/100, −4/100 and 12/100, and the
    // distance is 13/100.
    EXPECT_NEAR(h[1], 0.03, 1e-12);
    EXPECT_NEAR(h[2], -0.04, 1e-12);
    EXPECT_NEAR(h[3], 0.12, 1e-12);
    EXPECT_NEAR(h[4], 0.13, 1e-12);

    const std::vector<double> g = last_record(dir.file("run_DIFF_NORM_G.txt"));
    ASSERT_EQ(g.size(), 5u);
    EXPECT_NEAR(g[4], 13.0 / 7.814727903, 1e-3);

    const std::vector<double> integrity = last_record(dir.file("run_INTEGRITY.txt"));
    ASSERT_EQ(integrity.size(), 10u);
    // The eigenvalue ratios of G against H for 3D, horizontal and vertical. With σ = 1 m they
    // equal χ²ₙ(0.95)/100 for n = 3, 2 and 1.
    EXPECT_NEAR(integrity[1], 7.814727903 / 100, 2e-5);       // 3D
    EXPECT_NEAR(integrity[2], 5.991464547 / 100, 2e-5);       // horizontal
    EXPECT_NEAR(integrity[3], 3.841458821 / 100, 2e-5);       // vertical
    EXPECT_NEAR(integrity[4], std::sqrt(7.814727903), 1e-3);  // √G(1,1)
    EXPECT_NEAR(integrity[7], 3, 1e-12);                      // |N difference|
    EXPECT_NEAR(integrity[8], 4, 1e-12);
    EXPECT_NEAR(integrity[9], 12, 1e-12);
}

TEST(pathscore_comparer_statistics, a_comparison_allocates_nothing_on_the_heap) {
    // Every optional computation a comparison can do is switched on, so the allocation count
    // covers the full per-epoch path.
    pathscore_options options = ned_options();
    options.normalized_differences_H_ON_ = true;
    options.normalized_differences_G_ON_ = true;
    options.availability_test_ON_ = true;
    pathscore_comparer comparer;
    comparer.initialize(run_plan(options));
    tPVA_epoch E = make_epoch(1.0, {1, 2, 3}, {0.1, 0.2, 0.3}, {10, 2, 3});
    set_std_pos(E, {1, 2, 3}, {0.1, 0.2, 0.3});
    const tPVA_epoch R1 = make_epoch(0.0, {0, 0, 0}, {0, 0, 0}, {9, 2, 3});
    const tPVA_epoch R2 = make_epoch(2.0, {1, 1, 1}, {0, 0, 0}, {11, 2, 3});
    tPVA_epoch result;

    // The first sample of a quantile sketch allocates its buckets, once for the run; none is allocated after.
    comparer.compare(E, R1, R2, result);
    // Counting starts from zero, so any leftover count from earlier code cannot affect the result.
    allocation_count = 0;
    counting_allocations = true;
    for (int i = 0; i < 99; ++i) comparer.compare(E, R1, R2, result);
    counting_allocations = false;
    EXPECT_EQ(allocation_count, 0);
    // 1 uncounted and 99 counted comparisons.
    EXPECT_EQ(comparer.get_compared_epochs(), 100);

    // The counter itself sees a heap allocation.
    counting_allocations = true;
    // A vector of 100 doubles allocates exactly once. This shows the replaced operator new really
    // sees allocations, so the zero above is not a counter that never fires.
    std::vector<double> probe(100, 1.0);
    counting_allocations = false;
    // Reading an element through a volatile keeps the vector, and so its allocation, from being
    // optimized away.
    volatile double sink = probe[99];
    (void)sink;
    EXPECT_EQ(allocation_count, 1);
}
