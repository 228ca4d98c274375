#include "input/pathscore_frame_converter.h"

#include <Eigen/Core>
#include <cmath>

#include "angles.h"
#include "contract.h"
#include "e_any.h"
#include "local_axes.h"
#include "plan/run_plan.h"

namespace {


using map3 = Eigen::Map<Eigen::Matrix3d>;
using vmap3 = Eigen::Map<Eigen::Vector3d>;

map3 fixed(matrix_base& m) { return map3(m.eigen().data()); }
vmap3 fixed(vector_d& v) { return vmap3(v.eigen().data()); }

// A boresight counts as set when any angle differs from 0.0; a NaN angle counts as set.
bool is_set(const double (&angles)[3]) { return !(angles[0] == 0.0 && angles[1] == 0.0 && angles[2] == 0.0); }

// Covariance (indexed 1..3, starting at row/column first) from σ and the correlations of the pairs
// (1,2), (1,3), (2,3).
void fill_covariance(const double* sd, const double* cor, matrix_sy& P, int first = 1) {
    const int i1 = first, i2 = first + 1, i3 = first + 2;
    P(i1, i1) = sd[0] * sd[0];
    P(i2, i2) = sd[1] * sd[1];
    P(i3, i3) = sd[2] * sd[2];
    P(i1, i2) = P(i2, i1) = cor[0] * sd[0] * sd[1];
    P(i1, i3) = P(i3, i1) = cor[1] * sd[0] * sd[2];
    P(i2, i3) = P(i3, i2) = cor[2] * sd[1] * sd[2];
}

// Correlation coefficient of a covariance term; 0 when either standard deviation is 0 (no 0/0).
double correlation(double p_ij, double s_i, double s_j) {
    const double d = s_i * s_j;
    return d > 0.0 ? p_ij / d : 0.0;
}

// σ and the correlations (1,2), (1,3), (2,3) of a 3×3 covariance.
void extract_std_cor(const matrix_sy& P, double* sd, double* cor) {
    const double s1 = std::sqrt(P(1, 1)), s2 = std::sqrt(P(2, 2)), s3 = std::sqrt(P(3, 3));
    sd[0] = s1;
    sd[1] = s2;
    sd[2] = s3;
    cor[0] = correlation(P(1, 2), s1, s2);
    cor[1] = correlation(P(1, 3), s1, s3);
    cor[2] = correlation(P(2, 3), s2, s3);
}

void clear(double* values, int n) {
    for (int i = 0; i < n; ++i) values[i] = 0.0;
}

// Every standard deviation and correlation of an epoch (fields 10..27).
void clear_statistics(tPVA_epoch& e) {
    for (int k = 10; k < tPVA_epoch::field_count; ++k) e.field(k) = 0.0;
}

}  // namespace

pathscore_frame_converter::pathscore_frame_converter() : a_(wgs84::a), b_(wgs84::b), e2_(wgs84::e2) {}

void pathscore_frame_converter::set_plan(const run_plan& plan, source which) {
    const run_plan::conversion& c = plan.conversion_of(which == source::reference);
    settings s;
    s.output = plan.output_frame();
    if (s.output != frame_code::LPH_ENU_HPR && s.output != frame_code::NED_NED_HPR)
        throw e_any("Invalid output CRF. Output frame: \"" + plan.options().get_output_CRF() + "\"");
    s.is_reference = c.is_reference;
    s.input = c.input;
    for (int i = 0; i < 3; ++i) s.boresight[i] = c.boresight[i];
    s.velocity_on = c.velocity;
    s.attitude_on = c.attitude;
    s.with_covariance = c.covariance;
    for (int i = 0; i < 3; ++i) s.lever_arm[i] = c.lever_arm[i];
    s.with_lever_arm = c.has_lever_arm();
    s.ned_from_file = ned_from_axes(c.axes);
    s.on_local_axes = plan.on_local_axes();
    // Local axes placed nowhere on the Earth have no latitude and longitude to give.
    if (s.on_local_axes && s.output != frame_code::NED_NED_HPR)
        throw e_any("Invalid output CRF. A run on local axes with no local origin writes NED_NED_HPR, not \"" +
                    plan.options().get_output_CRF() + "\"");
    settings_ = s;
    origin_ = plan.options().get_local_xyz_origin();
    origin_frame_valid_ = false;
    set_up_ = true;
}

void pathscore_frame_converter::convert_epoch(const tPVA_epoch& in, tPVA_epoch& out) {
    PS_REQUIRE(set_up_);
    const settings& s = settings_;
    const double(&bs)[3] = s.boresight;
    const bool to_ned = s.output == frame_code::NED_NED_HPR;
    frame_code from = s.input;
    tPVA_epoch src = in;  // `in` and `out` may be the same record
    if (is_local(from) && s.on_local_axes) {
        out = src;
        if (is_set(bs)) apply_boresight(src, out, bs[0], bs[1], bs[2]);
        local_to_ned(src, out);
        out.quality = in.quality;
        if (s.with_lever_arm) apply_lever_arm(out, 0.0, 0.0);
        return;
    }
    if (is_local(from)) {
        local_to_lph(in, src);
        from = frame_code::LPH_ENU_HPR;
    }

    // The epoch's geodetic place, for the lever arm.
    double lat_deg = 0.0, lon_deg = 0.0;
    if (from == frame_code::LPH_ENU_HPR) {
        out = src;
        lat_deg = src.pos[0];
        lon_deg = src.pos[1];
        if (is_set(bs)) apply_boresight(src, out, bs[0], bs[1], bs[2]);
        if (to_ned) lph_to_ned(src, out);
    } else if (from == frame_code::ECEF_ECEF_EXP) {
        if (s.is_reference) {
            // From a cleared record, so that nothing of an earlier epoch stays behind.
            tPVA_epoch lph{};
            ecef_to_lph(src, lph);
            out = lph;
            lat_deg = lph.pos[0];
            lon_deg = lph.pos[1];
            if (to_ned) lph_to_ned(lph, out);
        } else if (to_ned || s.with_covariance) {
            // A NED output always goes through the covariance path: its positions need the geodetic ones.
            tPVA_epoch lph{};
            ecef_to_lph_with_covariance(src, lph);
            out = lph;
            lat_deg = lph.pos[0];
            lon_deg = lph.pos[1];
            if (to_ned) lph_to_ned(lph, out);
            if (is_set(bs)) {
                const tPVA_epoch turned = out;
                apply_boresight(turned, out, bs[0], bs[1], bs[2]);
            }
        } else {
            out = src;
            ecef_to_lph(src, out);
            lat_deg = out.pos[0];
            lon_deg = out.pos[1];
        }
    } else {
        return;
    }
    out.quality = in.quality;
    if (s.with_lever_arm) apply_lever_arm(out, lat_deg, lon_deg);
}

void pathscore_frame_converter::apply_lever_arm(tPVA_epoch& out, double lat_deg, double lon_deg) {
    for (int i = 0; i < 3; ++i) hpr_(i + 1) = angles::to_radians(out.att[i]);
    geodesy_.hpr_to_Lned_r_Bfrd(hpr_, R_in_);
    const Eigen::Vector3d arm(settings_.lever_arm[0], settings_.lever_arm[1], settings_.lever_arm[2]);
    const Eigen::Vector3d ned = fixed(R_in_) * arm;  // on the epoch's own North, East, Down axes
    if (settings_.output == frame_code::LPH_ENU_HPR) {
        const wgs84::metres_per_degree metres = wgs84::metres_per_degree_at(out.pos[0], out.pos[2]);
        out.pos[0] += ned(0) / metres.latitude;
        out.pos[1] += ned(1) / metres.longitude;
        out.pos[2] -= ned(2);
        return;
    }
    // NED positions lie on the origin's tangent-plane axes (position_axes): turn the step onto them.
    const bool origin_on_earth = fixed(origin_).norm() > 1.0e6;
    Eigen::Vector3d step = ned;
    if (origin_on_earth) {
        origin_axes();
        geodesy_.lp_to_ECEF_r_Lned(angles::to_radians(lon_deg), angles::to_radians(lat_deg), R_e_);
        step = fixed(R_origin_).transpose() * (fixed(R_e_) * ned);
    }
    for (int i = 0; i < 3; ++i) out.pos[i] += step(i);
}

void pathscore_frame_converter::apply_boresight(const tPVA_epoch& in, tPVA_epoch& out, double bh, double bp,
                                                double br) {
    for (int i = 0; i < 3; ++i) hpr_(i + 1) = angles::to_radians(in.att[i]);
    geodesy_.hpr_to_Lned_r_Bfrd(hpr_, R_in_);
    geodesy_.hpr_to_Lned_r_Bfrd(angles::to_radians(bh), angles::to_radians(bp), angles::to_radians(br), R_);
    R_b_ = R_;
    R_b_.transpose();  // body-from-boresighted-body
    R_ = R_in_ * R_b_;
    geodesy_.Lned_r_Bfrd_to_hpr(R_, hpr_);

    fill_covariance(in.std_att, in.cor_att, P_in_);
    BLAS_g().propagate_covariance(R_b_, P_in_, P_out_);

    for (int i = 0; i < 3; ++i) out.att[i] = angles::to_degrees(hpr_(i + 1));
    if (P_out_(1, 1) > 1e-10 && P_out_(2, 2) > 1e-10 && P_out_(3, 3) > 1e-10)
        extract_std_cor(P_out_, out.std_att, out.cor_att);
}

void pathscore_frame_converter::ecef_to_lph(const tPVA_epoch& in, tPVA_epoch& out) {
    const double t = in.time;
    for (int i = 0; i < 3; ++i) {
        xyz_(i + 1) = in.pos[i];
        vec_in_(i + 1) = in.vel[i];
        rotation_vector_(i + 1) = in.att[i];
    }
    geodesy_.xyz_to_lph(a_, e2_, xyz_, lph_, J_);
    const double lambda = lph_(1), phi = lph_(2), h = lph_(3);

    out.time = t;
    out.pos[0] = angles::to_degrees(phi);
    out.pos[1] = angles::to_degrees(lambda);
    out.pos[2] = h;

    if (settings_.velocity_on) {
        geodesy_.lp_to_ECEF_r_Lenu(lambda, phi, R_);
        R_.transpose_times(vec_in_, vec_out_);
        for (int i = 0; i < 3; ++i) out.vel[i] = vec_out_(i + 1);
    }

    if (settings_.attitude_on) {
        const double(&bs)[3] = settings_.boresight;
        geodesy_.exponential(rotation_vector_, R_e_);  // ECEF-from-body
        geodesy_.lp_to_ECEF_r_Lned(lambda, phi, R_n_);
        A_ = R_n_;
        A_.transpose();
        R_ = A_ * R_e_;  // NED-from-body
        geodesy_.hpr_to_Lned_r_Bfrd(angles::to_radians(bs[0]), angles::to_radians(bs[1]),
                                    angles::to_radians(bs[2]), R_in_);
        R_b_ = R_in_;
        R_b_.transpose();
        A_ = R_ * R_b_;
        geodesy_.Lned_r_Bfrd_to_hpr(A_, hpr_);
        for (int i = 0; i < 3; ++i) out.att[i] = angles::to_degrees(hpr_(i + 1));
    }

    // Nothing here propagates the covariance.
    clear_statistics(out);
}

void pathscore_frame_converter::ecef_to_lph_with_covariance(const tPVA_epoch& in, tPVA_epoch& out) {
    vector_d& mean_in = rv_in_.mean;
    matrix_sy& cov_in = rv_in_.covariance;
    for (int i = 0; i < 3; ++i) {
        mean_in(1 + i) = in.pos[i];
        mean_in(4 + i) = in.vel[i];
        mean_in(7 + i) = in.att[i];
    }
    cov_in.eigen().setZero();
    fill_covariance(in.std_pos, in.cor_pos, cov_in, 1);
    fill_covariance(in.std_vel, in.cor_vel, cov_in, 4);
    fill_covariance(in.std_att, in.cor_att, cov_in, 7);
    const double t = in.time;

    geodesy_.XYZ_vXYZ_exp_to_LPh_vENh_hpr(a_, b_, e2_, rv_in_, rv_out_);
    const vector_d& m = rv_out_.mean;
    const matrix_sy& P = rv_out_.covariance;

    double s[10];  // s[i] = √P(i,i), in the units of the output vector (radians for the angles)
    for (int i = 1; i <= 9; ++i) s[i] = std::sqrt(P(i, i));

    out.time = t;
    out.pos[0] = angles::to_degrees(m(2));
    out.pos[1] = angles::to_degrees(m(1));
    out.pos[2] = m(3);
    out.std_pos[0] = angles::to_degrees(s[2]);
    out.std_pos[1] = angles::to_degrees(s[1]);
    out.std_pos[2] = s[3];
    out.cor_pos[0] = correlation(P(1, 2), s[1], s[2]);  // latitude-longitude
    out.cor_pos[1] = correlation(P(2, 3), s[2], s[3]);  // latitude-height
    out.cor_pos[2] = correlation(P(1, 3), s[1], s[3]);  // longitude-height

    for (int i = 0; i < 3; ++i) {
        out.vel[i] = m(4 + i);
        out.std_vel[i] = s[4 + i];
        out.att[i] = angles::to_degrees(m(7 + i));
        out.std_att[i] = angles::to_degrees(s[7 + i]);
    }
    out.cor_vel[0] = correlation(P(4, 5), s[4], s[5]);
    out.cor_vel[1] = correlation(P(4, 6), s[4], s[6]);
    out.cor_vel[2] = correlation(P(5, 6), s[5], s[6]);
    out.cor_att[0] = correlation(P(7, 8), s[7], s[8]);
    out.cor_att[1] = correlation(P(7, 9), s[7], s[9]);
    out.cor_att[2] = correlation(P(8, 9), s[8], s[9]);

    if (!settings_.velocity_on) {
        clear(out.vel, 3);
        clear(out.std_vel, 3);
        clear(out.cor_vel, 3);
    }
    if (!settings_.attitude_on) {
        clear(out.att, 3);
        clear(out.std_att, 3);
        clear(out.cor_att, 3);
    }
}

void pathscore_frame_converter::origin_axes() {
    if (origin_frame_valid_) return;
    geodesy_.xyz_to_lph(a_, e2_, origin_, vec_out_, A_);
    geodesy_.lp_to_ECEF_r_Lned(vec_out_(1), vec_out_(2), R_origin_);
    origin_frame_valid_ = true;
}

void pathscore_frame_converter::local_to_ned(const tPVA_epoch& in, tPVA_epoch& out) {
    const Eigen::Matrix3d& C = settings_.ned_from_file;
    const Eigen::Vector3d pos_ned = C * Eigen::Vector3d(in.pos[0], in.pos[1], in.pos[2]);
    for (int i = 0; i < 3; ++i) out.pos[i] = pos_ned(i);
    if (settings_.velocity_on) {
        const Eigen::Vector3d vel_ned = C * Eigen::Vector3d(in.vel[0], in.vel[1], in.vel[2]);
        for (int i = 0; i < 3; ++i) out.vel[i] = vel_ned(i);
    }
    if (settings_.with_covariance) {
        fill_covariance(in.std_pos, in.cor_pos, P_in_);
        fixed(P_out_) = C * fixed(P_in_) * C.transpose();
        extract_std_cor(P_out_, out.std_pos, out.cor_pos);
        fill_covariance(in.std_vel, in.cor_vel, P_in_);
        fixed(P_out_) = C * fixed(P_in_) * C.transpose();
        extract_std_cor(P_out_, out.std_vel, out.cor_vel);
    } else {
        clear_statistics(out);
    }
    if (!settings_.is_reference && !settings_.attitude_on) {
        clear(out.att, 3);
        clear(out.std_att, 3);
        clear(out.cor_att, 3);
    }
}

void pathscore_frame_converter::local_to_lph(const tPVA_epoch& in, tPVA_epoch& out) {
    origin_axes();
    const Eigen::Matrix3d R0 = fixed(R_origin_);  // ECEF from the origin's NED axes
    // The file's axes to the origin's NED axes (for ENU: East and North swap, Up turns).
    const Eigen::Matrix3d& ned_from_file = settings_.ned_from_file;

    const Eigen::Vector3d pos_ned = ned_from_file * Eigen::Vector3d(in.pos[0], in.pos[1], in.pos[2]);
    fixed(xyz_) = fixed(origin_) + R0 * pos_ned;
    geodesy_.xyz_to_lph(a_, e2_, xyz_, lph_, J_);
    const double lambda = lph_(1), phi = lph_(2);
    geodesy_.lp_to_ECEF_r_Lned(lambda, phi, R_n_);
    // The epoch's own NED axes from the file's axes: both are fixed to the Earth, so this is a rotation.
    const Eigen::Matrix3d C = fixed(R_n_).transpose() * R0 * ned_from_file;
    // The epoch's ENU components from its NED components.
    const Eigen::Matrix3d enu_from_ned = ned_from_enu_rotation();

    out = in;
    out.pos[0] = angles::to_degrees(phi);
    out.pos[1] = angles::to_degrees(lambda);
    out.pos[2] = lph_(3);
    const Eigen::Vector3d vel_enu = enu_from_ned * C * Eigen::Vector3d(in.vel[0], in.vel[1], in.vel[2]);
    for (int i = 0; i < 3; ++i) out.vel[i] = vel_enu(i);

    // Heading, pitch, roll relative to the origin's NED axes (whatever the file's position axes), turned to
    // the epoch's own NED axes.
    for (int i = 0; i < 3; ++i) hpr_(i + 1) = angles::to_radians(in.att[i]);
    geodesy_.hpr_to_Lned_r_Bfrd(hpr_, R_in_);
    fixed(R_) = fixed(R_n_).transpose() * R0 * fixed(R_in_);
    geodesy_.Lned_r_Bfrd_to_hpr(R_, hpr_);
    for (int i = 0; i < 3; ++i) out.att[i] = angles::to_degrees(hpr_(i + 1));

    // Position covariance on the epoch's NED axes, then latitude and longitude in degrees and height up.
    fill_covariance(in.std_pos, in.cor_pos, P_in_);
    fixed(P_out_) = C * fixed(P_in_) * C.transpose();
    const double sn = std::sqrt(P_out_(1, 1)), se = std::sqrt(P_out_(2, 2)), sd = std::sqrt(P_out_(3, 3));
    const wgs84::metres_per_degree metres = wgs84::metres_per_degree_at(out.pos[0], out.pos[2]);
    out.std_pos[0] = sn / metres.latitude;
    out.std_pos[1] = se / metres.longitude;
    out.std_pos[2] = sd;
    out.cor_pos[0] = correlation(P_out_(1, 2), sn, se);
    out.cor_pos[1] = -correlation(P_out_(1, 3), sn, sd);  // latitude-height: height is up, Down is down
    out.cor_pos[2] = -correlation(P_out_(2, 3), se, sd);

    fill_covariance(in.std_vel, in.cor_vel, P_in_);
    fixed(P_out_) = enu_from_ned * C * fixed(P_in_) * (enu_from_ned * C).transpose();
    extract_std_cor(P_out_, out.std_vel, out.cor_vel);
    // The attitude statistics stay as given: the origin's and the epoch's axes differ by the angle the
    // offset subtends at the Earth's centre (0.009 deg at 1 km).
}

void pathscore_frame_converter::position_axes(double lambda, double phi) {
    fixed(offset_) = fixed(xyz_) - fixed(origin_);
    // Positions are offsets on one fixed set of axes, those of the origin's tangent plane, so that the
    // NED positions form a Cartesian grid (axes taken at each epoch would tilt by the angle the offset
    // subtends at the Earth's centre: 0.16 m of Down at 1 km, 16 m at 10 km).
    const bool origin_on_earth = fixed(origin_).norm() > 1.0e6;
    if (!origin_on_earth) {
        geodesy_.lp_to_ECEF_r_Lned(lambda, phi, R_n_);
        return;
    }
    origin_axes();
    fixed(R_n_) = fixed(R_origin_);
}

void pathscore_frame_converter::lph_to_ned(const tPVA_epoch& in, tPVA_epoch& out) {
    const bool with_covariance = settings_.with_covariance;
    const double t = in.time;
    const double phi = angles::to_radians(in.pos[0]), lambda = angles::to_radians(in.pos[1]);
    lph_(1) = lambda;
    lph_(2) = phi;
    lph_(3) = in.pos[2];
    for (int i = 0; i < 3; ++i) vec_in_(i + 1) = in.vel[i];

    geodesy_.lph_to_xyz(a_, b_, e2_, lph_, xyz_, J_);  // J_ = ∂(X, Y, Z)/∂(λ, φ, h)
    position_axes(lambda, phi);
    R_n_.transpose_times(offset_, vec_out_);

    double std_pos_ned[3], cor_pos_ned[3];
    if (with_covariance) {
        // The epoch's position covariance is ordered (latitude, longitude, height) in degrees and metres:
        // express it in radians and reorder the Jacobian's columns to match, then go to NED axes.
        const double std_rad[3] = {angles::to_radians(in.std_pos[0]), angles::to_radians(in.std_pos[1]),
                                   in.std_pos[2]};
        fill_covariance(std_rad, in.cor_pos, P_in_);
        auto j = fixed(J_);
        Eigen::Matrix3d J_lat_lon_h;
        J_lat_lon_h.col(0) = j.col(1);
        J_lat_lon_h.col(1) = j.col(0);
        J_lat_lon_h.col(2) = j.col(2);
        fixed(A_) = fixed(R_n_).transpose() * J_lat_lon_h;
        BLAS_g().propagate_covariance(A_, P_in_, P_out_);
        extract_std_cor(P_out_, std_pos_ned, cor_pos_ned);
    }

    out.time = t;
    for (int i = 0; i < 3; ++i) out.pos[i] = vec_out_(i + 1);
    if (with_covariance) {
        for (int i = 0; i < 3; ++i) {
            out.std_pos[i] = std_pos_ned[i];
            out.cor_pos[i] = cor_pos_ned[i];
        }
    }

    if (settings_.velocity_on) {
        geodesy_.Lenu_r_Lned(R_);
        R_.transpose_times(vec_in_, vec_out_);
        if (with_covariance) {
            fill_covariance(in.std_vel, in.cor_vel, P_in_);
            A_ = R_;
            A_.transpose();
            BLAS_g().propagate_covariance(A_, P_in_, P_out_);
        }
        for (int i = 0; i < 3; ++i) out.vel[i] = vec_out_(i + 1);
        if (with_covariance) extract_std_cor(P_out_, out.std_vel, out.cor_vel);
    }

    // The reference keeps its attitude as read.
    if (!settings_.is_reference && !settings_.attitude_on) {
        clear(out.att, 3);
        clear(out.std_att, 3);
        clear(out.cor_att, 3);
    }
    if (!with_covariance) clear_statistics(out);
}
