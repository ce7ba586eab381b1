/*
 * Captures an X display by running xwd into a file, then turns that dump into tightly packed RGBA.
 * The dump starts with big-endian header fields, which give the pixel layout, the row length and a
 * mask for each colour. The header is checked against the real file size before a pixel is read,
 * and the caller's image is changed only after those checks, so a failed grab leaves it as it was.
 */
#include "support/ScreenGrab.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testing_support {

namespace {

// Needs four bytes from `at` on. Going through unsigned char stops bytes from 0x80 up from being
// sign-extended: 00 00 07 80 gives 1920.
std::uint32_t Big32(const std::string& bytes, size_t at) {
    auto b = [&](size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

}  // namespace

bool HasScreenGrabber() { return std::system("command -v xwd > /dev/null 2>&1") == 0; }

bool GrabScreen(const std::string& display, const std::string& dumpPath, platform::DecodedImage& image,
                std::string& error) {
    // Display names and the paths given here are the caller's own (":N" and a temporary folder).
    std::string command = "xwd -display '" + display + "' -root -silent -out '" + dumpPath + "'";
    if (std::system(command.c_str()) != 0) {
        error = "xwd failed";
        return false;
    }
    std::ifstream in(dumpPath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The dump is already in memory, so it is removed before the checks and does not stay behind
    // when the picture is rejected.
    std::filesystem::remove(dumpPath);
    // The last header field read below ends at byte 80, so this minimum keeps those reads inside
    // the string. A dump that could not be opened reads as empty and ends here too.
    if (bytes.size() < 100) {
        error = "xwd wrote no picture";
        return false;
    }
    std::uint32_t header = Big32(bytes, 0), format = Big32(bytes, 8), width = Big32(bytes, 16),
                  height = Big32(bytes, 20), byteOrder = Big32(bytes, 28), bits = Big32(bytes, 44),
                  line = Big32(bytes, 48), redMask = Big32(bytes, 56), greenMask = Big32(bytes, 60),
                  blueMask = Big32(bytes, 64), colours = Big32(bytes, 76);
    // The colour table, 12 bytes an entry, lies between the header and the pixels.
    size_t pixels = static_cast<size_t>(header) + static_cast<size_t>(colours) * 12;
    // Pixels of 3 or 4 bytes (the server packs them in 3 once a client has asked for a 24-bit format), in
    // rows that may be longer than the pixels need.
    size_t size = bits / 8;
    // These bounds keep the loop below inside `bytes`: a row must hold its pixels (1920 pixels of
    // 32 bits need at least 7680 bytes) and all the rows must fit in the file.
    if (format != 2 || (bits != 24 && bits != 32) || static_cast<size_t>(line) < size * width ||
        pixels + static_cast<size_t>(line) * height > bytes.size()) {
        error = "xwd wrote a picture in a form this reader does not read (format " + std::to_string(format) +
                ", " + std::to_string(bits) + " bits a pixel, " + std::to_string(line) + " bytes a row)";
        return false;
    }
    // Moves the masked bits down and stretches them to 0..255. With mask 0xF800 the shift is 11
    // and the largest value 31, so 16 becomes 16 * 255 / 31 = 131. An empty mask has no bit for
    // the loop to find and would divide by zero, hence the early 0.
    auto channel = [](std::uint32_t pixel, std::uint32_t mask) {
        if (mask == 0) return std::uint8_t{0};
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / (mask >> shift));
    };
    image.widthPixels = static_cast<int>(width);
    image.heightPixels = static_cast<int>(height);
    image.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto* at = reinterpret_cast<const unsigned char*>(bytes.data()) + pixels +
                             static_cast<size_t>(y) * line + static_cast<size_t>(x) * size;
            std::uint32_t pixel = 0;
            for (size_t i = 0; i < size; ++i) {
                // Byte order 0: the least significant byte first.
                size_t shift = byteOrder == 0 ? i : size - 1 - i;
                // The bytes 10 20 30 (hex) become 0x302010 with byte order 0 and 0x102030
                // otherwise.
                pixel |= static_cast<std::uint32_t>(at[i]) << (8 * shift);
            }
            std::uint8_t* out = &image.rgba[(static_cast<size_t>(y) * width + x) * 4];
            out[0] = channel(pixel, redMask);
            out[1] = channel(pixel, greenMask);
            out[2] = channel(pixel, blueMask);
            out[3] = 255;
        }
    return true;
}

}  // namespace testing_support
