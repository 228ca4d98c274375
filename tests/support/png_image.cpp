/*
 * Decodes a PNG file with libpng's simplified reading calls into packed 8-bit RGB. Any failure to
 * open or decode the file returns the default, empty image.
 */
#include "png_image.h"

#include <png.h>

#include <cstring>

namespace test_support {

png_image png_image::read(const std::string& path) {
    png_image result;
    ::png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return result;
    // Asking for RGB makes libpng convert any source format, so the buffer below holds width ×
    // height × 3 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return result;
    }
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    result.rgb = std::move(pixels);
    return result;
}

}  // namespace test_support
