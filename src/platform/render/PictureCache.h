// Textures of the pictures that UI images show: files (PNG, JPEG; SVG rasterised at the drawn size) and
// decoded pictures of the ImageStore. Each texture is made once and released when unused for a while.
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/render/DrawList.h"
#include "platform/services/AssetFolder.h"

namespace platform {

class ImageStore;

class PictureCache {
  public:
    struct Picture {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        std::uint64_t revision = 0;
        std::uint64_t lastUsed = 0;
        std::uint64_t serial = 0;  // this texture's own number (NewPictureSerial)
        // One of the many sizes of an animated picture (a squashing cat): a turned drawing of it hardly ever
        // meets the same size and angle twice.
        bool manySizes = false;
        bool opaque = false;  // every pixel fully opaque: drawn without blending when not faded
        // The smallest rectangle of the picture's own pixels that holds every pixel not fully transparent
        // (all of it when opaque; empty when nothing shows): copied at its own size, nothing else is drawn.
        SDL_Rect content{0, 0, 0, 0};
        // ARGB8888 pixels kept beside the texture when not opaque: turned and scaled drawing and shadows read
        // them.
        SDL_Surface* pixels = nullptr;
        // Those pixels premultiplied and bordered, made when first drawn scaled or turned (Padded()).
        mutable PaddedTexels padded;
        const PaddedTexels& Padded() const {
            if (padded.texels.empty() && pixels) padded.Make(*pixels);
            return padded;
        }
    };

    PictureCache() = default;
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;
    ~PictureCache() { Clear(); }

    // What a Find answered, kept by a caller that asks about the same sprite frame after frame (a widget).
    // While the cache and the store hold what they held then (their generation and version are the same),
    // the same question has the same answer: it is given again from here without searching the maps. Only
    // Find writes it; one that no longer holds is simply found again.
    struct Lookup {
        Picture* picture = nullptr;
        const std::string* sprite = nullptr;  // the key the picture is kept under, in the cache's own map
        // A copy of that key when it is short enough to keep here (as sprite names are): checking it then
        // reads the widget's own name and nothing of the map's.
        static constexpr std::size_t kNameBytes = 48;
        char name[kNameBytes] = {};
        std::uint8_t nameSize = 0;
        bool nameKept = false;
        std::uint64_t generation = 0;  // the cache's generation when found (0: nothing kept)
        const ImageStore* store = nullptr;
        std::uint64_t storeVersion = 0;
        // An SVG file's raster is found by the size asked: the one found, and how sizes were rounded.
        int rasterWidth = 0, rasterHeight = 0;
        bool svg = false, stepped = false, stretch = false;
        // Other rasters of the same SVG found lately, while the generation holds: a breathing picture's size
        // comes back to a few of them.
        struct Raster {
            int width = 0, height = 0;
            Picture* picture = nullptr;
        };
        static constexpr std::size_t kRecentRasters = 4;
        std::array<Raster, kRecentRasters> recent{};
        std::uint8_t recentNext = 0;
    };

    // The texture for a sprite drawn at about wantWidth x wantHeight pixels, or nullptr. An SVG picture keeps
    // its proportions unless `stretch` asks for exactly that size. With `lookup`, answers from it while it
    // holds, and keeps the answer found in it otherwise.
    const Picture* Find(SDL_Renderer* renderer, const ImageStore* store, const std::string& sprite,
                        float wantWidth, float wantHeight, std::uint64_t drawCount, bool stretch = false,
                        Lookup* lookup = nullptr);
    // Releases textures unused for more than `afterFrames` drawn frames.
    void Evict(std::uint64_t drawCount, std::uint64_t afterFrames);
    // Releases every texture (they belong to a renderer that is going away).
    void Clear();
    static void Release(Picture& picture);
    int Decoded() const { return decoded_; }
    // Bytes of pixels held: textures, the pixels kept beside them and their bordered copies.
    std::size_t Bytes() const;
    // Opaque pictures are kept in the frame's own format, so drawing them is a plain copy; the others are
    // kept as ARGB8888, the format the blending fast path reads.
    void SetOpaqueFormat(std::uint32_t format) { opaqueFormat_ = format; }
    // SVG files are rasterised only from under this folder (the program's own art): the SVG decoder is not
    // one to feed outside files to.
    void SetSvgArtFolder(std::string folder) { svgArtFolder_ = std::move(folder); }

    // Changes, to a number no other cache has had, whenever a picture is added, made again or released.
    std::uint64_t Generation() const { return generation_; }

  private:
    const Picture* MakeTexture(SDL_Renderer* renderer, SDL_Surface* surface, Picture& picture);
    void Refuse(const std::string& key, const std::string& why);

    // A file at one raster size (0 x 0 for pictures drawn at their own size).
    struct Key {
        std::string path;
        int width = 0, height = 0;
        bool stretch = false;
    };
    struct KeyView {
        std::string_view path;
        int width = 0, height = 0;
        bool stretch = false;
    };
    struct KeyLess {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            if (int order = std::string_view(a.path).compare(b.path); order != 0) return order < 0;
            if (a.width != b.width) return a.width < b.width;
            return a.height != b.height ? a.height < b.height : a.stretch < b.stretch;
        }
    };
    // SVG files drawn at many sizes (a squashing animation) are rasterised at sizes rounded to a small step.
    struct SvgSizes {
        int rasterised = 0;
    };
    // True when the sizes are rounded to a step (the picture is drawn at many sizes).
    bool RasterSize(const std::string& sprite, float wantWidth, float wantHeight, int& width,
                    int& height) const;
    // Whether the lookup was kept for this sprite (and, for an SVG, this stretch) in this generation; its
    // raster may still be for another size.
    bool KeptFor(const Lookup& lookup, const ImageStore* store, const std::string& sprite,
                 bool stretch) const;
    // The raster size for the size wanted: rounded to whole pixels, or to the step when `stepped`.
    static void RoundRaster(bool stepped, float wantWidth, float wantHeight, int& width, int& height);
    void Changed();
    const Picture* Rasterise(SDL_Renderer* renderer, const std::string& sprite, bool svg, int width,
                             int height, bool stretch, std::uint64_t drawCount);
    const Picture* ScaledFromMaster(SDL_Renderer* renderer, const std::string& sprite, int width, int height,
                                    bool stretch, std::uint64_t drawCount);

    std::map<Key, Picture, KeyLess> files_;
    std::map<std::string, Picture, std::less<>> stored_;  // pictures of the ImageStore, by its key
    std::map<std::string, SvgSizes, std::less<>> svgSizes_;
    std::set<std::string, std::less<>> failed_;
    int decoded_ = 0;
    std::uint32_t opaqueFormat_ = SDL_PIXELFORMAT_ARGB8888;
    std::string svgArtFolder_ = AssetFolder("art");
    std::uint64_t generation_ = NewPictureSerial();
};

}  // namespace platform
