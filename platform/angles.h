#pragma once

/// Angle units and longitude differences: the one home of π, of the degree and of the wrap at ±180°.
namespace angles {

/// π.
constexpr double pi = 3.14159265358979323846;
/// Radians in one degree, π/180 (the value of GeographicLib's Math::degree()).
constexpr double degree = pi / 180.0;

/// The angle in radians of `degrees` degrees.
constexpr double to_radians(double degrees) { return degrees * degree; }
/// The angle in degrees of `radians` radians (1/degree is 180/π to the last bit).
constexpr double to_degrees(double radians) { return radians * (1.0 / degree); }

/// The step from longitude from_deg to longitude to_deg (degrees), to_deg − from_deg reduced to
/// [−180, 180] (GeographicLib's Math::AngDiff): the short way round, across the antimeridian if need be.
double longitude_difference(double from_deg, double to_deg);

}  // namespace angles
