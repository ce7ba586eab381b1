/*
 * Draws the sample apps' icons pixel by pixel and returns them as PNG bytes. Shapes are signed
 * distances in pixels, negative inside; Cover turns a distance into an opacity and Mix lays the
 * shape's colour over what is already there. DrawIcon takes the background from BaseColour, asks
 * Paint for each pixel's colour and cuts the tile's outline through alpha. Later shapes cover
 * earlier ones, so the order of the Mix calls in Paint matters.
 */
#include "SampleIcons.h"

#include <algorithm>
#include <cmath>

#include "platform/render/PngWriter.h"

namespace {

struct Rgb {
    float r, g, b;
};

// Linear blend: t = 0 gives a, t = 1 gives b.
Rgb Mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// 1 inside, 0 outside, with a one-pixel soft edge, for a signed distance in pixels.
float Cover(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

float Circle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

// Outside, the first term is the distance to the nearest edge or corner; inside, the second is
// minus the distance to the nearest edge. With half sizes 10 and 5, a point 13 and 9 from the
// centre gives hypot(3, 4) = 5, and the centre itself gives -5.
float Box(float x, float y, float cx, float cy, float hw, float hh) {
    float dx = std::abs(x - cx) - hw, dy = std::abs(y - cy) - hh;
    return std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f)) + std::min(std::max(dx, dy), 0.0f);
}

// One picture per app, in unit coordinates (0..1) scaled to pixels by `s`.
Rgb Paint(const std::string& key, float x, float y, float s, Rgb base) {
    Rgb c = base;
    Rgb light{1, 0.95f, 0.8f};
    if (key == "moonhop") {
        c = Mix(c, {1, 0.88f, 0.35f}, Cover(Circle(x, y, 0.5f * s, 0.45f * s, 0.26f * s)));
        // Painting the background colour over part of the disc leaves a crescent, which is why
        // Paint needs `base` as well as the running colour.
        c = Mix(c, base, Cover(Circle(x, y, 0.62f * s, 0.38f * s, 0.22f * s)));
        c = Mix(c, light, Cover(Box(x, y, 0.5f * s, 0.82f * s, 0.3f * s, 0.04f * s)));
    } else if (key == "drumkit") {
        c = Mix(c, {0.95f, 0.9f, 0.85f}, Cover(Box(x, y, 0.5f * s, 0.58f * s, 0.28f * s, 0.16f * s)));
        // An ellipse with half axes 0.28 s and 0.09 s, centred on the upper edge of the box above.
        // Dividing by the axes stretches the distance, so the next line multiplies by 0.09 to get
        // pixels back in the vertical direction; at the left and right ends the edge comes out
        // softer.
        float top = std::hypot((x - 0.5f * s) / 0.28f, (y - 0.42f * s) / 0.09f) - s;
        c = Mix(c, {1, 1, 1}, Cover(top * 0.09f));
        c = Mix(c, {0.4f, 0.25f, 0.1f}, Cover(Box(x, y, 0.3f * s, 0.22f * s, 0.03f * s, 0.14f * s)));
        c = Mix(c, {0.4f, 0.25f, 0.1f}, Cover(Box(x, y, 0.7f * s, 0.22f * s, 0.03f * s, 0.14f * s)));
    } else if (key == "tidepool") {
        for (int wave = 0; wave < 3; ++wave) {
            // The bands' middle lines lie at 0.35, 0.52 and 0.69 of the height and swing by 0.05.
            // Adding `wave` shifts the phase so that they do not run parallel.
            float cy = (0.35f + 0.17f * wave) * s + 0.05f * s * std::sin(x / s * 12.0f + wave);
            c = Mix(c, Mix(light, {0.6f, 0.95f, 1}, wave / 2.0f), Cover(std::abs(y - cy) - 0.035f * s));
        }
    } else if (key == "pixelgarden") {
        for (int i = 0; i < 3; ++i) {
            float cx = (0.25f + 0.25f * i) * s;
            c = Mix(c, {0.2f, 0.5f, 0.15f}, Cover(Box(x, y, cx, 0.66f * s, 0.025f * s, 0.16f * s)));
            Rgb petal = i == 1 ? Rgb{1, 0.85f, 0.2f} : Rgb{1, 0.45f, 0.6f};
            // The petal square ends at 0.42 + 0.08 = 0.5 of the height, just where the stem begins
            // (0.66 - 0.16).
            c = Mix(c, petal, Cover(Box(x, y, cx, 0.42f * s, 0.08f * s, 0.08f * s)));
        }
    } else {  // catstage: a cat's head
        Rgb fur{0.2f, 0.12f, 0.25f};
        float head = Circle(x, y, 0.5f * s, 0.56f * s, 0.27f * s);
        float earL = Box(x, y, 0.32f * s, 0.32f * s, 0.08f * s, 0.1f * s);
        float earR = Box(x, y, 0.68f * s, 0.32f * s, 0.08f * s, 0.1f * s);
        // The smallest of the distances is the union of the shapes, so head and ears are filled as
        // one without seams between them.
        c = Mix(c, fur, Cover(std::min({head, earL, earR})));
        c = Mix(c, {1, 0.9f, 0.3f}, Cover(Circle(x, y, 0.4f * s, 0.53f * s, 0.05f * s)));
        c = Mix(c, {1, 0.9f, 0.3f}, Cover(Circle(x, y, 0.6f * s, 0.53f * s, 0.05f * s)));
    }
    return c;
}

// A key without an entry gets the last colour, matching the final branch of Paint; a new app needs
// an entry in both.
Rgb BaseColour(const std::string& key) {
    if (key == "moonhop") return {0.15f, 0.2f, 0.5f};
    if (key == "drumkit") return {0.75f, 0.2f, 0.2f};
    if (key == "tidepool") return {0.1f, 0.55f, 0.6f};
    if (key == "pixelgarden") return {0.55f, 0.8f, 0.4f};
    return {0.98f, 0.6f, 0.2f};
}

}  // namespace

const std::vector<SampleApp>& SampleApps() {
    static const std::vector<SampleApp> apps = {
        {"Moon Hop", "moonhop", "moonhop.png"},
        {"Drum Kit Zoo", "drumkit", "drumkit.png"},
        {"Cat Stage", "catstage", "catstage.png"},
        {"Tide Pool", "tidepool", "tidepool.png"},
        {"Pixel Garden", "pixelgarden", "pixelgarden.png"},
    };
    return apps;
}

// The outline is a box shrunk by 0.12 s on each side and grown again by the same radius, which
// rounds its corners. At side 192 the radius is 23.04: the corner pixel lies about 8.8 pixels
// outside and gets alpha 0, while a pixel in the middle of an edge lies 0.5 inside and gets 255.
std::vector<std::uint8_t> DrawIcon(const std::string& key, int side) {
    platform::DecodedImage image;
    image.widthPixels = side;
    image.heightPixels = side;
    image.rgba.resize(static_cast<size_t>(side) * side * 4);
    float s = static_cast<float>(side);
    Rgb base = BaseColour(key);
    for (int py = 0; py < side; ++py)
        for (int px = 0; px < side; ++px) {
            // Samples at the pixel's centre, which keeps the drawing symmetric about the middle of
            // the tile.
            float x = px + 0.5f, y = py + 0.5f;
            Rgb c = Paint(key, x, y, s, base);
            // A rounded tile: transparent outside its corners.
            float alpha =
                Cover(Box(x, y, 0.5f * s, 0.5f * s, 0.5f * s - 0.12f * s, 0.5f * s - 0.12f * s) - 0.12f * s);
            auto* p = &image.rgba[(static_cast<size_t>(py) * side + px) * 4];
            p[0] = static_cast<std::uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255);
            p[1] = static_cast<std::uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255);
            p[2] = static_cast<std::uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255);
            p[3] = static_cast<std::uint8_t>(alpha * 255);
        }
    std::vector<std::uint8_t> png;
    platform::EncodePng(image, png);
    return png;
}
