#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

/// A PNG file decoded by libpng into 8-bit RGB pixels, rows from the top. Empty (0 × 0) when the file is
/// not a PNG image that libpng can read.
struct png_image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width × height × 3

    static png_image read(const std::string& path);

    bool empty() const { return width == 0 || height == 0; }
    /// The pixel at column x, row y (from the top): red, green, blue.
    const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

}  // namespace test_support
