// Encodes pixels in memory as a PNG file's bytes (icons drawn by tools and tests).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/render/ImageStore.h"

namespace platform {

// False when the image is empty or the encoder fails.
bool EncodePng(const DecodedImage& image, std::vector<std::uint8_t>& pngBytes);

}  // namespace platform
