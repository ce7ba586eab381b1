// Reads a picture's format and declared size from its first bytes, before anything decodes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class ImageFormat { Unknown, Png, Jpeg, Svg };

struct ImageHeader {
    ImageFormat format = ImageFormat::Unknown;
    int widthPixels = 0;  // 0 for SVG, whose size the drawing decides
    int heightPixels = 0;
};

// False when the bytes start no format we know or the header is cut short.
bool ProbeImageHeader(const std::uint8_t* data, std::size_t size, ImageHeader& header);

// A picture from outside (a download) is decoded only when it is a PNG or JPEG whose declared sides are each
// between 1 and maxSidePixels. False with the reason in English otherwise.
bool CheckUntrustedImage(const std::uint8_t* data, std::size_t size, int maxSidePixels, std::string& reason);

}  // namespace platform
