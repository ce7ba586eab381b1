/*
 * Recognises PNG, JPEG and SVG by their leading bytes and reads the declared size of the first two
 * without decoding. ProbeImageHeader picks one probe by the first byte, and that probe sets the
 * format as soon as the signature matches, even if the rest of the header then fails.
 * CheckUntrustedImage relies on this to tell an unknown format from a broken header. Reads are
 * preceded by a check against the byte count.
 */
#include "platform/render/ImageProbe.h"

#include <cstring>
#include <string_view>

namespace platform {
namespace {

// The bytes are widened to unsigned first: as an int, a top byte of 0x80 or more shifted by 24
// would not fit.
std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
int BigEndian16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }

bool ProbePng(const std::uint8_t* data, std::size_t size, ImageHeader& header) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return false;
    header.format = ImageFormat::Png;
    // The first chunk must be IHDR: length 13, then width and height as 32-bit big-endian numbers.
    if (size < 24 || BigEndian32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
    std::uint32_t width = BigEndian32(data + 16);
    std::uint32_t height = BigEndian32(data + 20);
    // Sizes above the int range are cut to its maximum, so they stay positive and still fail a
    // side limit.
    const std::uint32_t kLimit = 0x7fffffff;
    header.widthPixels = static_cast<int>(width > kLimit ? kLimit : width);
    header.heightPixels = static_cast<int>(height > kLimit ? kLimit : height);
    return true;
}

// Walks the JPEG segments until a frame header gives the size.
bool ProbeJpeg(const std::uint8_t* data, std::size_t size, ImageHeader& header) {
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return false;
    header.format = ImageFormat::Jpeg;
    // Starts at the first marker after the two bytes of the start-of-image marker.
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return false;
        std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;  // markers without a length
            continue;
        }
        int length = BigEndian16(data + at + 2);
        if (length < 2) return false;
        // 0xC4, 0xC8 and 0xCC lie in the same range but are not frame headers.
        bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            // Marker, length and precision take five bytes, then height and width two each: nine
            // in all.
            if (at + 9 > size) return false;
            header.heightPixels = BigEndian16(data + at + 5);
            header.widthPixels = BigEndian16(data + at + 7);
            return true;
        }
        if (marker == 0xDA || marker == 0xD9) return false;  // image data before any frame header
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // leads to 20.
        at += 2 + static_cast<std::size_t>(length);
    }
    return false;
}

// Looks for the tag in the first 1024 bytes only, so a longer preamble hides it. The size stays 0.
bool ProbeSvg(const std::uint8_t* data, std::size_t size, ImageHeader& header) {
    std::string_view text(reinterpret_cast<const char*>(data), size < 1024 ? size : 1024);
    // White space and the bytes of a UTF-8 byte order mark may precede the first tag.
    std::size_t start = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (start == std::string_view::npos || text[start] != '<') return false;
    if (text.find("<svg") == std::string_view::npos) return false;
    header.format = ImageFormat::Svg;
    return true;
}

}  // namespace

bool ProbeImageHeader(const std::uint8_t* data, std::size_t size, ImageHeader& header) {
    header = {};
    if (!data || size == 0) return false;
    if (size >= 8 && data[0] == 0x89) return ProbePng(data, size, header);
    if (data[0] == 0xFF) return ProbeJpeg(data, size, header);
    return ProbeSvg(data, size, header);
}

bool CheckUntrustedImage(const std::uint8_t* data, std::size_t size, int maxSidePixels, std::string& reason) {
    ImageHeader header;
    bool complete = ProbeImageHeader(data, size, header);
    if (header.format != ImageFormat::Png && header.format != ImageFormat::Jpeg) {
        reason = "not a PNG or JPEG picture";
        return false;
    }
    if (!complete) {
        reason = "picture header is truncated or malformed";
        return false;
    }
    // The limits are inclusive: with a maximum of 1024, a side of 1024 passes and 1025 is refused.
    if (header.widthPixels < 1 || header.heightPixels < 1 || header.widthPixels > maxSidePixels ||
        header.heightPixels > maxSidePixels) {
        reason = "picture size " + std::to_string(header.widthPixels) + "x" +
                 std::to_string(header.heightPixels) + " is outside 1.." + std::to_string(maxSidePixels);
        return false;
    }
    return true;
}

}  // namespace platform
