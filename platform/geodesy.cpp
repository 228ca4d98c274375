#include "geodesy.h"

#include <Eigen/Geometry>
#include <GeographicLib/Geocentric.hpp>
#include <cmath>

#include "angles.h"
#include "contract.h"

namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;
using Matrix9d = Eigen::Matrix<double, 9, 9>;
using Vector9d = Eigen::Matrix<double, 9, 1>;

// The ellipsoid is fixed by a and e²; b is redundant with them and only passed for the callers' symmetry.
GeographicLib::Geocentric ellipsoid(double a, double e2) { return {a, 1.0 - std::sqrt(1.0 - e2)}; }

void store(const Matrix3d& m, matrix_ge& R) {
    if (R.rows() != 3 || R.cols() != 3) R = matrix_ge(1, 3, 1, 3);
    R.eigen() = m;
}

void store(const Vector3d& v, vector_d& out) {
    if (out.size() != 3) out = vector_d(1, 3);
    out.eigen() = v;
}

Matrix3d skew(const Vector3d& v) {
    Matrix3d k;
    k << 0.0, -v.z(), v.y(), v.z(), 0.0, -v.x(), -v.y(), v.x(), 0.0;
    return k;
}

// Columns: East, North, Up unit vectors in ECEF components.
Matrix3d ecef_from_enu(double lambda, double phi) {
    const double sl = std::sin(lambda), cl = std::cos(lambda), sp = std::sin(phi), cp = std::cos(phi);
    Matrix3d R;
    R << -sl, -sp * cl, cp * cl,  //
        cl, -sp * sl, cp * sl,    //
        0.0, cp, sp;
    return R;
}

Matrix3d ned_from_body(double heading, double pitch, double roll) {
    return (Eigen::AngleAxisd(heading, Vector3d::UnitZ()) * Eigen::AngleAxisd(pitch, Vector3d::UnitY()) *
            Eigen::AngleAxisd(roll, Vector3d::UnitX()))
        .toRotationMatrix();
}

// atan2 gives −π for a −0 sine; the documented range is (−π, π].
double half_open(double angle) { return angle == -angles::pi ? angles::pi : angle; }

Vector3d hpr_of(const Matrix3d& R_ned_from_body) {
    const Matrix3d& R = R_ned_from_body;
    const double cos_pitch = std::hypot(R(0, 0), R(1, 0));
    // At pitch ±90° only heading ∓ roll is defined: the heading then takes it all, with roll zero.
    const double heading = cos_pitch < 1e-12 ? std::atan2(-R(0, 1), R(1, 1)) : std::atan2(R(1, 0), R(0, 0));
    // Roll from Rz(heading)ᵀ·R = Ry(pitch)·Rx(roll), whose second row (0, cos r, −sin r) is well conditioned
    // and consistent with the heading chosen, even close to the vertical.
    const double sh = std::sin(heading), ch = std::cos(heading);
    const double roll = std::atan2(sh * R(0, 2) - ch * R(1, 2), ch * R(1, 1) - sh * R(0, 1));
    return {half_open(heading), std::atan2(-R(2, 0), cos_pitch), half_open(roll)};
}

Matrix3d exp_so3(const Vector3d& rotation_vector) {
    const double angle = rotation_vector.norm();
    if (angle == 0.0) return Matrix3d::Identity();
    return Eigen::AngleAxisd(angle, rotation_vector / angle).toRotationMatrix();
}

// Left Jacobian of the rotation exponential: exp(r + dr) ≈ exp(J_l(r)·dr)·exp(r).
Matrix3d left_jacobian(const Vector3d& r) {
    const double angle = r.norm();
    const Matrix3d K = skew(r);
    if (angle < 1e-4) return Matrix3d::Identity() + 0.5 * K + (1.0 / 6.0 - angle * angle / 120.0) * K * K;
    const double half_sine = std::sin(0.5 * angle);
    return Matrix3d::Identity() + (2.0 * half_sine * half_sine / (angle * angle)) * K +
           ((angle - std::sin(angle)) / (angle * angle * angle)) * K * K;
}

// ∂(λ, φ, h)/∂(X, Y, Z): East, North and Up rows divided by the parallel and meridian radii (plus height).
Matrix3d lph_from_xyz_jacobian(double a, double e2, double lambda, double phi, double h) {
    const double sp = std::sin(phi);
    const double w2 = 1.0 - e2 * sp * sp;
    const double N = a / std::sqrt(w2);
    const double M = a * (1.0 - e2) / (w2 * std::sqrt(w2));
    const Matrix3d E = ecef_from_enu(lambda, phi);
    Matrix3d J;
    const double parallel_radius = (N + h) * std::cos(phi);
    // λ is undefined on the polar axis; its row is left at zero there rather than infinite.
    J.row(0) = E.col(0).transpose() / (parallel_radius == 0.0 ? HUGE_VAL : parallel_radius);
    J.row(1) = E.col(1).transpose() / (M + h);
    J.row(2) = E.col(2).transpose();
    return J;
}

struct geodetic_state {
    Vector3d lph;
    Vector3d vel_enu;
    Vector3d hpr;
    Matrix3d R_ecef_from_enu;
    Matrix3d R_ned_from_body;
};

geodetic_state to_geodetic(const GeographicLib::Geocentric& earth, const Vector9d& x) {
    geodetic_state s;
    double lat = 0.0, lon = 0.0, h = 0.0;
    earth.Reverse(x(0), x(1), x(2), lat, lon, h);
    s.lph = {angles::to_radians(lon), angles::to_radians(lat), h};
    s.R_ecef_from_enu = ecef_from_enu(s.lph(0), s.lph(1));
    s.vel_enu = s.R_ecef_from_enu.transpose() * x.segment<3>(3);
    const Matrix3d R_ecef_from_ned = s.R_ecef_from_enu * ned_from_enu_rotation().transpose();
    s.R_ned_from_body = R_ecef_from_ned.transpose() * exp_so3(x.segment<3>(6));
    s.hpr = hpr_of(s.R_ned_from_body);
    return s;
}

}  // namespace

bool geodesy::xyz_to_lph(double a, double e2, const vector_d& xyz, vector_d& lph, matrix_ge& R) const {
    double lat = 0.0, lon = 0.0, h = 0.0;
    ellipsoid(a, e2).Reverse(xyz(xyz.first()), xyz(xyz.first() + 1), xyz(xyz.first() + 2), lat, lon, h);
    const Vector3d result(angles::to_radians(lon), angles::to_radians(lat), h);
    store(result, lph);
    store(lph_from_xyz_jacobian(a, e2, result(0), result(1), result(2)), R);
    return result.allFinite();
}

bool geodesy::lph_to_xyz(double a, double /*b*/, double e2, const vector_d& lph, vector_d& xyz,
                         matrix_ge& R) const {
    const double lambda = lph(lph.first()), phi = lph(lph.first() + 1), h = lph(lph.first() + 2);
    Vector3d result;
    // Degrees as the positions have always been computed: radians divided by the degree (a multiplication
    // by 180/π moves the last bit of some latitudes, a nanometre on the ground).
    ellipsoid(a, e2).Forward(phi / angles::degree, lambda / angles::degree, h, result(0), result(1), result(2));
    store(result, xyz);

    // Columns ∂/∂λ = (N + h)·cosφ·East, ∂/∂φ = (M + h)·North, ∂/∂h = Up; M + h already holds dN/dφ.
    const double sp = std::sin(phi);
    const double w2 = 1.0 - e2 * sp * sp;
    const double N = a / std::sqrt(w2);
    const double M = a * (1.0 - e2) / (w2 * std::sqrt(w2));
    Matrix3d J = ecef_from_enu(lambda, phi);
    J.col(0) *= (N + h) * std::cos(phi);
    J.col(1) *= M + h;
    store(J, R);
    return result.allFinite();
}

void geodesy::lp_to_ECEF_r_Lned(double lambda, double phi, matrix_ge& R) const {
    store(ecef_from_enu(lambda, phi) * ned_from_enu_rotation().transpose(), R);
}

void geodesy::lp_to_ECEF_r_Lenu(double lambda, double phi, matrix_ge& R) const {
    store(ecef_from_enu(lambda, phi), R);
}

void geodesy::Lenu_r_Lned(matrix_ge& R) const { store(ned_from_enu_rotation().transpose(), R); }

Eigen::Matrix3d ned_from_enu_rotation() {
    Matrix3d R;
    R << 0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, -1.0;
    return R;
}

Eigen::Matrix3d ned_from_body_rotation(double heading, double pitch, double roll) {
    return ned_from_body(heading, pitch, roll);
}

void geodesy::hpr_to_Lned_r_Bfrd(double heading, double pitch, double roll, matrix_ge& R) const {
    store(ned_from_body(heading, pitch, roll), R);
}

void geodesy::hpr_to_Lned_r_Bfrd(const vector_d& hpr, matrix_ge& R) const {
    const int i = hpr.first();
    hpr_to_Lned_r_Bfrd(hpr(i), hpr(i + 1), hpr(i + 2), R);
}

void geodesy::Lned_r_Bfrd_to_hpr(const matrix_ge& R, vector_d& hpr) const { store(hpr_of(R.eigen()), hpr); }

void geodesy::exponential(const vector_d& rotation_vector, matrix_ge& R) const {
    store(exp_so3(rotation_vector.eigen()), R);
}

void geodesy::logarithm(const matrix_ge& R, vector_d& rotation_vector) const {
    // Eigen goes through the quaternion (Shepperd's pivoting, angle = 2·atan2(|q_v|, |q_w|)), which stays
    // accurate both for tiny angles and near π.
    const Eigen::AngleAxisd axis_angle{Matrix3d(R.eigen())};
    store(axis_angle.angle() * axis_angle.axis(), rotation_vector);
}

void geodesy::XYZ_vXYZ_exp_to_LPh_vENh_hpr(double a, double /*b*/, double e2, const random_var& in,
                                           random_var& out) const {
    PS_REQUIRE(in.mean.size() == 9 && in.covariance.rows() == 9 && in.covariance.cols() == 9);
    const Vector9d x = in.mean.eigen();
    const geodetic_state s = to_geodetic(ellipsoid(a, e2), x);

    // Analytic Jacobian. A position change dp turns the local frame by ω = ẑ·dλ − East·dφ (ECEF axes);
    // the attitude is linearised as a small rotation on the left of R_ned_from_body.
    const Matrix3d J_lph = lph_from_xyz_jacobian(a, e2, s.lph(0), s.lph(1), s.lph(2));
    Matrix3d W = Matrix3d::Zero();
    W.col(0) = Vector3d::UnitZ();
    W.col(1) = -s.R_ecef_from_enu.col(0);
    const Matrix3d omega_from_xyz = W * J_lph;

    const Matrix3d R_enu_from_ecef = s.R_ecef_from_enu.transpose();
    const Matrix3d R_ned_from_ecef = ned_from_enu_rotation() * R_enu_from_ecef;
    // Small NED rotation δ = ẑ·dψ + Rz(ψ)·ŷ·dθ + Rz(ψ)·Ry(θ)·x̂·dφ for heading ψ, pitch θ, roll φ.
    const Matrix3d Rz = Eigen::AngleAxisd(s.hpr(0), Vector3d::UnitZ()).toRotationMatrix();
    Matrix3d B;
    B.col(0) = Vector3d::UnitZ();
    B.col(1) = Rz.col(1);
    B.col(2) = Rz * Eigen::AngleAxisd(s.hpr(1), Vector3d::UnitY()).toRotationMatrix().col(0);
    const Matrix3d hpr_from_ned_rotation = B.inverse();

    Matrix9d J = Matrix9d::Zero();
    J.block<3, 3>(0, 0) = J_lph;
    J.block<3, 3>(3, 0) = R_enu_from_ecef * skew(x.segment<3>(3)) * omega_from_xyz;
    J.block<3, 3>(3, 3) = R_enu_from_ecef;
    J.block<3, 3>(6, 0) = -hpr_from_ned_rotation * R_ned_from_ecef * omega_from_xyz;
    J.block<3, 3>(6, 6) = hpr_from_ned_rotation * R_ned_from_ecef * left_jacobian(x.segment<3>(6));

    if (out.mean.size() != 9 || out.covariance.rows() != 9) out = random_var(1, 9);
    out.mean.eigen() << s.lph, s.vel_enu, s.hpr;
    const Matrix9d P = J * Matrix9d(in.covariance.eigen()) * J.transpose();
    out.covariance.eigen() = 0.5 * (P + P.transpose());
}
