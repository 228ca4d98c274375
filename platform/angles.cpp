/*
 * Forwards longitude differences to GeographicLib's Math::AngDiff, wrapped at ±180°.
 */
#include "angles.h"

#include <GeographicLib/Math.hpp>

namespace angles {

double longitude_difference(double from_deg, double to_deg) {
    return GeographicLib::Math::AngDiff(from_deg, to_deg);
}

}  // namespace angles
