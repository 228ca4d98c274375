#pragma once

#include <Eigen/Core>

#include "matrix.h"
#include "wgs84.h"

/// Stateless geodetic conversions and rotations. Angles in radians, lengths in metres; geodetic triples are
/// ordered (longitude λ, latitude φ, ellipsoidal height h). Rotation matrices are 3×3 `matrix_ge` indexed 1..3.
class geodesy {
public:
    /// Earth-centred Cartesian position (m) to (λ, φ, h), in closed form (exact to round-off). R receives the
    /// Jacobian of (λ, φ, h) with respect to (X, Y, Z). False when the result is not finite.
    bool xyz_to_lph(double a, double e2, const vector_d& xyz, vector_d& lph, matrix_ge& R) const;

    /// (λ, φ, h) to Earth-centred Cartesian position (m). R receives the Jacobian ∂(X, Y, Z)/∂(λ, φ, h).
    bool lph_to_xyz(double a, double b, double e2, const vector_d& lph, vector_d& xyz, matrix_ge& R) const;

    /// Rotation from local North-East-Down axes at (λ, φ) to Earth-centred Earth-fixed axes.
    void lp_to_ECEF_r_Lned(double lambda, double phi, matrix_ge& R) const;
    /// Rotation from local East-North-Up axes at (λ, φ) to Earth-centred Earth-fixed axes.
    void lp_to_ECEF_r_Lenu(double lambda, double phi, matrix_ge& R) const;
    /// The fixed rotation taking North-East-Down components to East-North-Up components.
    void Lenu_r_Lned(matrix_ge& R) const;

    /// Rotation from body axes (forward, right, down) to local North-East-Down for heading, pitch, roll.
    void hpr_to_Lned_r_Bfrd(double heading, double pitch, double roll, matrix_ge& R) const;
    /// The same with (heading, pitch, roll) in a vector indexed 1..3.
    void hpr_to_Lned_r_Bfrd(const vector_d& hpr, matrix_ge& R) const;
    /// Heading in (−π, π], pitch in [−π/2, π/2], roll in (−π, π] of a body-to-NED rotation.
    void Lned_r_Bfrd_to_hpr(const matrix_ge& R, vector_d& hpr) const;

    /// Rotation matrix of a rotation vector (axis times angle).
    void exponential(const vector_d& rotation_vector, matrix_ge& R) const;
    /// Rotation vector (angle in [0, π]) of a rotation matrix.
    void logarithm(const matrix_ge& R, vector_d& rotation_vector) const;

    /// Maps (ECEF position, ECEF velocity, rotation vector of body-to-ECEF) with its 9×9 covariance to
    /// (λ, φ, h, vE, vN, vU, heading, pitch, roll) with the covariance propagated through the Jacobian.
    void XYZ_vXYZ_exp_to_LPh_vENh_hpr(double a, double b, double e2, const random_var& in, random_var& out) const;
};

/// Rotation from local East-North-Up axes to North-East-Down: East and North swap, Up turns to Down. Its
/// own inverse (ENU from NED).
Eigen::Matrix3d ned_from_enu_rotation();

/// Rotation from body axes (forward, right, down) to local North-East-Down for heading, pitch, roll
/// (radians): the rotation of geodesy::hpr_to_Lned_r_Bfrd, as an Eigen matrix (nothing allocated).
Eigen::Matrix3d ned_from_body_rotation(double heading, double pitch, double roll);
