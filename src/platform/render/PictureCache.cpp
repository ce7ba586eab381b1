/*
 * Turns picture names into SDL textures and keeps them until they go undrawn for too long. Find
 * tries the caller's Lookup first, then the image store, then files_, and only then reads a file.
 * PNG and JPEG files have one entry each; an SVG has one for each raster size and stretch flag,
 * made from the file at first and later scaled from a larger master raster. generation_ ties the
 * kept lookups to the maps: whatever adds, remakes or releases an entry must call Changed, or a
 * Lookup could point to a picture that is gone.
 */
#include "platform/render/PictureCache.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/core/Log.h"
#include "platform/render/DrawList.h"
#include "platform/render/ImageProbe.h"
#include "platform/render/ImageStore.h"
#include "platform/services/FileAccess.h"

namespace platform {
namespace {

// Local picture files larger than this on a side are refused before decoding.
constexpr int kMaxFileSidePixels = 8192;
// SVG pictures are rasterised at the drawn size, so they are copied without scaling. One drawn at more sizes
// than this (it is animated) is rasterised at sizes rounded up to a step instead, so its textures are reused.
constexpr int kExactSvgSizes = 4;
constexpr int kSvgSizeStep = 2;
// Those sizes are scaled from one raster of the art at a size rounded up to this step, not rasterised anew.
constexpr int kSvgMasterStep = 64;
// A multiple of both steps, so capping a rounded size leaves it on its step.
constexpr int kMaxSvgSide = 2048;

// Only the path is lowered, so the pattern must stay in lower case.
bool EndsWithSvg(std::string_view path) {
    if (path.size() < 4) return false;
    std::string_view tail = path.substr(path.size() - 4);
    return std::equal(tail.begin(), tail.end(), ".svg",
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// A size below half a pixel becomes 1, because a raster needs at least one pixel each way.
int RoundToPixels(float pixels) { return std::clamp(static_cast<int>(std::lround(pixels)), 1, kMaxSvgSide); }

// Tells whether every pixel has full alpha; the scan ends at the first one that has not. A surface
// that cannot be read directly counts as not opaque, which costs blending but never draws a
// see-through picture as solid.
bool IsOpaque(SDL_Surface* surface) {
    if (!surface->format->Amask) return true;
    if (SDL_MUSTLOCK(surface)) return false;
    const Uint32 mask = surface->format->Amask;
    for (int row = 0; row < surface->h; ++row) {
        const auto* pixels = reinterpret_cast<const Uint32*>(
            static_cast<const std::uint8_t*>(surface->pixels) + static_cast<size_t>(row) * surface->pitch);
        if (surface->format->BytesPerPixel != 4) return false;
        for (int x = 0; x < surface->w; ++x)
            if ((pixels[x] & mask) != mask) return false;
    }
    return true;
}

// The smallest rectangle holding every pixel whose alpha is not 0 (the whole surface when it cannot be read).
SDL_Rect ShownPart(SDL_Surface* surface) {
    SDL_Rect whole{0, 0, surface->w, surface->h};
    if (!surface->format->Amask || surface->format->BytesPerPixel != 4 || SDL_MUSTLOCK(surface)) return whole;
    const Uint32 mask = surface->format->Amask;
    // Starts inside out, so the first shown pixel sets each edge; right still at -1 after the loop
    // means nothing is shown.
    int left = surface->w, right = -1, top = surface->h, bottom = -1;
    for (int row = 0; row < surface->h; ++row) {
        const auto* pixels = reinterpret_cast<const Uint32*>(
            static_cast<const std::uint8_t*>(surface->pixels) + static_cast<size_t>(row) * surface->pitch);
        int first = 0;
        while (first < surface->w && (pixels[first] & mask) == 0) ++first;
        if (first == surface->w) continue;
        // The search from the right needs no bound: the row is known to hold a shown pixel at
        // first.
        int last = surface->w - 1;
        while ((pixels[last] & mask) == 0) --last;
        left = std::min(left, first), right = std::max(right, last);
        top = std::min(top, row), bottom = row;
    }
    if (right < 0) return SDL_Rect{0, 0, 0, 0};
    // The edges are inclusive, hence the + 1: columns 3 to 7 are 5 wide.
    return SDL_Rect{left, top, right + 1 - left, bottom + 1 - top};
}

// Picture files larger than this are not ours to draw.
constexpr std::size_t kMaxPictureFileBytes = 64 << 20;

// Compares whole path components after links and ".." are resolved, so /app/art2/x.svg is not
// under /app/art although the text begins alike. The folder itself does not count as under it, and
// a path that cannot be resolved counts as outside.
bool IsUnderFolder(const std::string& path, const std::string& folder) {
    std::error_code ec1, ec2;
    auto file = std::filesystem::weakly_canonical(path, ec1);
    auto root = std::filesystem::weakly_canonical(folder, ec2);
    if (ec1 || ec2 || root.empty()) return false;
    auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    return rootEnd == root.end() && fileAt != file.end();
}

// Goes to the nearest multiple of the step: 100.6 becomes 100 and 101 becomes 102. The lower bound
// is one step, so the result is never 0.
int RoundToStep(float pixels) {
    int size = static_cast<int>(std::lround(std::max(1.0f, pixels) / kSvgSizeStep)) * kSvgSizeStep;
    return std::clamp(size, kSvgSizeStep, kMaxSvgSide);
}

// Goes up, so below the cap the master is asked for at no less than the wanted size and scaling
// only shrinks: 64 stays 64, 65 becomes 128.
int RoundUpToMasterStep(float pixels) {
    int size = static_cast<int>(std::ceil(std::max(1.0f, pixels) / kSvgMasterStep)) * kSvgMasterStep;
    return std::min(size, kMaxSvgSide);
}

}  // namespace

// Takes over the surface: it is either freed here or kept in picture.pixels, so the caller must
// not touch it afterwards. The picture must have been released before, as its pointers are
// overwritten. Returns null when SDL makes no texture.
const PictureCache::Picture* PictureCache::MakeTexture(SDL_Renderer* renderer, SDL_Surface* surface,
                                                       Picture& picture) {
    picture.opaque = IsOpaque(surface);
    Uint32 format = picture.opaque ? opaqueFormat_ : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
    if (surface->format->format != format) {
        // If the conversion fails the original surface is used; SDL can make a texture from it
        // too.
        if (SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, format, 0)) {
            SDL_FreeSurface(surface);
            surface = converted;
        }
    }
    picture.texture = SDL_CreateTextureFromSurface(renderer, surface);
    picture.serial = NewPictureSerial();
    picture.width = surface->w;
    picture.height = surface->h;
    picture.content = picture.opaque ? SDL_Rect{0, 0, surface->w, surface->h} : ShownPart(surface);
    // The pixels stay in memory only for pictures with transparency in the one format
    // ScaledFromMaster reads. An opaque SVG therefore has no pixels to scale from, and its other
    // sizes are rasterised from the file.
    if (!picture.opaque && surface->format->format == SDL_PIXELFORMAT_ARGB8888 && !SDL_MUSTLOCK(surface))
        picture.pixels = surface;
    else
        SDL_FreeSurface(surface);
    if (picture.texture) SDL_SetTextureBlendMode(picture.texture, SDL_BLENDMODE_BLEND);
    ++decoded_;
    return picture.texture ? &picture : nullptr;
}

// An estimate at 4 bytes a texel plus the copies in main memory: a 100 x 50 picture with kept
// pixels counts 20000 for the texture and 20000 for the surface.
std::size_t PictureCache::Bytes() const {
    std::size_t bytes = 0;
    auto add = [&](const Picture& picture) {
        if (picture.texture) bytes += static_cast<std::size_t>(picture.width) * picture.height * 4;
        if (picture.pixels) bytes += static_cast<std::size_t>(picture.pixels->pitch) * picture.pixels->h;
        bytes += picture.padded.texels.size() * sizeof(std::uint32_t);
    };
    for (const auto& [key, picture] : files_) add(picture);
    for (const auto& [key, picture] : stored_) add(picture);
    return bytes;
}

// Clears the pointers after freeing, so a second call on the same picture does nothing.
void PictureCache::Release(Picture& picture) {
    if (picture.texture) SDL_DestroyTexture(picture.texture);
    if (picture.pixels) SDL_FreeSurface(picture.pixels);
    picture.texture = nullptr;
    picture.pixels = nullptr;
    picture.padded = {};
}

// The set makes the warning appear once for a name; Find also consults it, so a refused file is
// not read again at every draw.
void PictureCache::Refuse(const std::string& key, const std::string& why) {
    if (failed_.insert(key).second) Log::Warning("Could not load picture " + key + ": " + why);
}

// Makes every kept Lookup fail its generation check at its next use.
void PictureCache::Changed() { generation_ = NewPictureSerial(); }

// Tells whether the lookup still answers for this sprite. The raster size is left to Find, which
// can swap in another raster without giving up the lookup.
bool PictureCache::KeptFor(const Lookup& lookup, const ImageStore* store, const std::string& sprite,
                           bool stretch) const {
    // The generation first: only while it holds do the kept pointers still point into the maps.
    if (!lookup.picture || lookup.generation != generation_ || lookup.store != store) return false;
    // Any addition to the store may have replaced this picture or put one under a name that was
    // read from a file before.
    if (store && store->Version() != lookup.storeVersion) return false;
    // A short name is compared with the lookup's own copy, a longer one with the key inside the
    // map, which the generation check has shown to be still there.
    if (lookup.nameKept
            ? sprite.size() != lookup.nameSize || std::memcmp(sprite.data(), lookup.name, sprite.size()) != 0
            : *lookup.sprite != sprite)
        return false;
    // A stored picture or a PNG/JPEG file is the same at every size; an SVG file's raster follows the size.
    return !lookup.svg || stretch == lookup.stretch;
}

// Shared by RasterSize and the quick path of Find: both must round alike, or a kept raster would
// be compared with a size it was never made for.
void PictureCache::RoundRaster(bool stepped, float wantWidth, float wantHeight, int& width, int& height) {
    width = stepped ? RoundToStep(wantWidth) : RoundToPixels(wantWidth);
    height = stepped ? RoundToStep(wantHeight) : RoundToPixels(wantHeight);
}

// Returns the picture for a name at the wanted size, or null when there is none to draw. A valid
// lookup answers without searching the maps; otherwise the maps are searched and the lookup is
// filled again. drawCount is stamped on whatever is returned, since Evict releases by that stamp.
const PictureCache::Picture* PictureCache::Find(SDL_Renderer* renderer, const ImageStore* store,
                                                const std::string& sprite, float wantWidth, float wantHeight,
                                                std::uint64_t drawCount, bool stretch, Lookup* lookup) {
    // The rasters the lookup keeps besides its own, for a miss below that makes nothing new.
    std::array<Lookup::Raster, Lookup::kRecentRasters> recent{};
    std::uint8_t recentNext = 0;
    if (lookup && KeptFor(*lookup, store, sprite, stretch)) {
        Picture* answer = lookup->picture;
        if (lookup->svg) {
            int width = 0, height = 0;
            RoundRaster(lookup->stepped, wantWidth, wantHeight, width, height);
            if (width != lookup->rasterWidth || height != lookup->rasterHeight) {
                const Lookup::Raster current{lookup->rasterWidth, lookup->rasterHeight, lookup->picture};
                auto met =
                    std::find_if(lookup->recent.begin(), lookup->recent.end(), [&](const auto& raster) {
                        return raster.picture && raster.width == width && raster.height == height;
                    });
                if (met != lookup->recent.end()) {
                    // The size came back: its raster takes the lookup's place, and the one it leaves its
                    // slot.
                    answer = met->picture;
                    *met = current;
                    lookup->picture = answer;
                    lookup->rasterWidth = width;
                    lookup->rasterHeight = height;
                } else {
                    // A size not met among the kept rasters goes on to the full search. The
                    // current raster is put into the next slot of the ring, in a copy, because the
                    // lookup itself is wiped before it is filled again.
                    answer = nullptr;
                    recent = lookup->recent;
                    recent[lookup->recentNext] = current;
                    recentNext = static_cast<std::uint8_t>((lookup->recentNext + 1) % Lookup::kRecentRasters);
                }
            }
        }
        if (answer) {
            // Needed on this path too: without it a picture drawn from a kept lookup would look
            // unused and be evicted.
            answer->lastUsed = drawCount;
            return answer;
        }
    }
    // Compared again once a raster is found, to decide whether the copied raster pointers may be
    // put back.
    const std::uint64_t generationAsked = generation_;
    // Fills the lookup from a map entry. key must be the map's own key, not the caller's string,
    // because its address is kept. A picture without a texture leaves the lookup empty, so the
    // next draw searches again.
    auto keep = [&](Picture& picture, const std::string& key) {
        if (!lookup) return;
        *lookup = {};
        if (!picture.texture) return;
        lookup->picture = &picture;
        lookup->sprite = &key;
        lookup->nameKept = key.size() <= Lookup::kNameBytes;
        if (lookup->nameKept) {
            lookup->nameSize = static_cast<std::uint8_t>(key.size());
            std::memcpy(lookup->name, key.data(), key.size());
        }
        lookup->generation = generation_;
        lookup->store = store;
        lookup->storeVersion = store ? store->Version() : 0;
    };
    if (store) {
        if (const DecodedImage* image = store->Find(sprite)) {
            std::uint64_t revision = store->Revision(sprite);
            auto it = stored_.find(sprite);
            if (it == stored_.end()) {
                it = stored_.emplace(sprite, Picture{}).first;
                Changed();
            }
            auto& picture = it->second;
            // A changed revision means the store's picture was replaced. Release comes before the
            // reset because it frees through the pointers that the reset clears.
            if (!picture.texture || picture.revision != revision) {
                Release(picture);
                Changed();
                picture = {};
                SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
                    0, image->widthPixels, image->heightPixels, 32, SDL_PIXELFORMAT_RGBA32);
                // The entry stays without a texture, so the next draw tries again.
                if (!surface) return nullptr;
                SDL_LockSurface(surface);
                // The store's rows are packed while the surface's may be padded, so each row
                // starts at its own pitch.
                for (int row = 0; row < image->heightPixels; ++row)
                    std::copy_n(image->rgba.data() + static_cast<size_t>(row) * image->widthPixels * 4,
                                static_cast<size_t>(image->widthPixels) * 4,
                                static_cast<std::uint8_t*>(surface->pixels) +
                                    static_cast<size_t>(row) * surface->pitch);
                SDL_UnlockSurface(surface);
                MakeTexture(renderer, surface, picture);
                picture.revision = revision;
            }
            picture.lastUsed = drawCount;
            keep(picture, it->first);
            return picture.texture ? &picture : nullptr;
        }
    }
    bool svg = EndsWithSvg(sprite);
    int rasterWidth = 0, rasterHeight = 0;
    bool stepped = false;
    if (svg) stepped = RasterSize(sprite, wantWidth, wantHeight, rasterWidth, rasterHeight);
    // Only SVG entries differ by stretch. Any other file is filed under size 0 x 0 without
    // stretch, so it is loaded once whatever size is asked for.
    stretch = stretch && svg;
    if (auto it = files_.find(KeyView{sprite, rasterWidth, rasterHeight, stretch}); it != files_.end()) {
        it->second.lastUsed = drawCount;
        keep(it->second, it->first.path);
        // The raster size and rounding mode are kept so that the next call can tell by itself
        // whether the size still fits.
        if (lookup && lookup->picture) {
            lookup->rasterWidth = rasterWidth;
            lookup->rasterHeight = rasterHeight;
            lookup->svg = svg;
            lookup->stepped = stepped;
            lookup->stretch = stretch;
            // Nothing was made or released since the other rasters were kept: they still stand.
            if (generation_ == generationAsked) {
                lookup->recent = recent;
                lookup->recentNext = recentNext;
            }
        }
        return &it->second;
    }
    // What follows may add entries, which outdates the kept pointers. The lookup stays empty for
    // this draw and is filled when the next one finds the entry.
    if (lookup) *lookup = {};
    if (failed_.count(sprite)) return nullptr;
    if (svg) {
        // The first four rasterisations of an SVG are made at the exact size; after that a new
        // size is scaled from a master. If that gives nothing, the file is rasterised at the size
        // after all.
        auto sizes = svgSizes_.find(sprite);
        if (sizes != svgSizes_.end() && sizes->second.rasterised >= kExactSvgSizes)
            if (const Picture* scaled =
                    ScaledFromMaster(renderer, sprite, rasterWidth, rasterHeight, stretch, drawCount))
                return scaled;
    }
    return Rasterise(renderer, sprite, svg, rasterWidth, rasterHeight, stretch, drawCount);
}

// Makes one size of an SVG by shrinking a larger raster, so the file is parsed only when the
// master itself is missing. The result gets its own entry in files_ and is found there next time.
// Null tells Find to rasterise instead.
const PictureCache::Picture* PictureCache::ScaledFromMaster(SDL_Renderer* renderer, const std::string& sprite,
                                                            int width, int height, bool stretch,
                                                            std::uint64_t drawCount) {
    int masterWidth = RoundUpToMasterStep(static_cast<float>(width));
    int masterHeight = RoundUpToMasterStep(static_cast<float>(height));
    auto it = files_.find(KeyView{sprite, masterWidth, masterHeight, stretch});
    if (it == files_.end()) {
        Rasterise(renderer, sprite, true, masterWidth, masterHeight, stretch, drawCount);
        // Searched again because Rasterise adds no entry when it refuses the file.
        it = files_.find(KeyView{sprite, masterWidth, masterHeight, stretch});
    }
    Picture* master = it != files_.end() && it->second.texture ? &it->second : nullptr;
    if (master) {
        // Scaling counts as use, so the master outlives the sizes made from it.
        master->lastUsed = drawCount;
        master->manySizes = true;
    }
    // Asked at the master's own size (a multiple of the step), the master is the picture: its entry is the
    // one a scaled copy would be written into.
    if (masterWidth == width && masterHeight == height) return master;
    if (!master || !master->pixels) return nullptr;
    int scaledWidth = width, scaledHeight = height;
    if (!stretch) {
        // Without stretch the smaller ratio keeps the proportions: a 128 x 64 master asked for at
        // 100 x 100 has ratios 0.78 and 1.56, so the copy is 100 x 50.
        float fit = std::min(static_cast<float>(width) / static_cast<float>(master->width),
                             static_cast<float>(height) / static_cast<float>(master->height));
        scaledWidth = std::max(1, static_cast<int>(std::lround(static_cast<float>(master->width) * fit)));
        scaledHeight = std::max(1, static_cast<int>(std::lround(static_cast<float>(master->height) * fit)));
    }
    SDL_Surface* scaled =
        SDL_CreateRGBSurfaceWithFormat(0, scaledWidth, scaledHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!scaled) return nullptr;
    // Both surfaces are ARGB8888, as SDL's linear stretch needs equal 32-bit formats; the result
    // is nonzero on failure.
    if (SDL_SoftStretchLinear(master->pixels, nullptr, scaled, nullptr) != 0) {
        SDL_FreeSurface(scaled);
        return nullptr;
    }
    auto& picture = files_[Key{sprite, width, height, stretch}];
    Release(picture);
    Changed();
    picture.lastUsed = drawCount;
    picture.manySizes = true;
    return MakeTexture(renderer, scaled, picture);
}

// Reads and decodes a file into an entry of files_. An SVG must lie under svgArtFolder_ and is
// rasterised at the given size; other files must pass the header check before SDL_image sees them.
// Refused files are remembered and leave no entry.
const PictureCache::Picture* PictureCache::Rasterise(SDL_Renderer* renderer, const std::string& sprite,
                                                     bool svg, int rasterWidth, int rasterHeight,
                                                     bool stretch, std::uint64_t drawCount) {
    if (svg && !IsUnderFolder(sprite, svgArtFolder_)) {
        Refuse(sprite, "SVG is drawn only from the program's own art; give a PNG or JPEG picture");
        return nullptr;
    }
    FileRead file = ReadFileCapped(sprite, kMaxPictureFileBytes);
    if (!file.ok) {
        Refuse(sprite, file.error);
        return nullptr;
    }
    std::vector<std::uint8_t> bytes(file.bytes.begin(), file.bytes.end());
    SDL_Surface* surface = nullptr;
    if (svg) {
        SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        surface = stream ? IMG_LoadSizedSVG_RW(stream, rasterWidth, rasterHeight) : nullptr;
        // IMG_LoadSizedSVG_RW does not close its stream, unlike IMG_Load_RW below with its 1.
        if (stream) SDL_RWclose(stream);
    } else {
        std::string why;
        if (!CheckUntrustedImage(bytes.data(), bytes.size(), kMaxFileSidePixels, why)) {
            Refuse(sprite, why);
            return nullptr;
        }
        SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        surface = stream ? IMG_Load_RW(stream, 1) : nullptr;
    }
    if (!surface) {
        Refuse(sprite, IMG_GetError());
        return nullptr;
    }
    // How many sizes were rasterised decides how the next sizes are rounded.
    Changed();
    // Counts rasterisations, not different sizes: masters count, and so does a size made again
    // after eviction. Reaching kExactSvgSizes changes the rounding in RasterSize.
    if (svg) ++svgSizes_[sprite].rasterised;
    // Stretched once here, so that drawing it is a copy.
    if (stretch && (surface->w != rasterWidth || surface->h != rasterHeight)) {
        SDL_Surface* exact =
            SDL_CreateRGBSurfaceWithFormat(0, rasterWidth, rasterHeight, 32, surface->format->format);
        // If the stretch fails the surface is kept as rasterised, and MakeTexture records its real
        // size.
        if (exact && SDL_SoftStretchLinear(surface, nullptr, exact, nullptr) == 0) {
            SDL_FreeSurface(surface);
            surface = exact;
        } else if (exact) {
            SDL_FreeSurface(exact);
        }
    }
    auto& picture = files_[Key{sprite, rasterWidth, rasterHeight, stretch}];
    // The entry may exist already, so what it holds is freed before MakeTexture overwrites the
    // pointers.
    Release(picture);
    picture.lastUsed = drawCount;
    return MakeTexture(renderer, surface, picture);
}

// Gives the size under which an SVG is filed, and whether it was rounded to steps. The first
// rasters use whole pixels; from the fourth rasterisation on, a wanted 101 is filed as 102.
bool PictureCache::RasterSize(const std::string& sprite, float wantWidth, float wantHeight, int& width,
                              int& height) const {
    auto it = svgSizes_.find(sprite);
    const bool stepped = it != svgSizes_.end() && it->second.rasterised >= kExactSvgSizes;
    RoundRaster(stepped, wantWidth, wantHeight, width, height);
    return stepped;
}

namespace {
// True when any picture was released.
template <class Map>
bool EvictFrom(Map& pictures, std::uint64_t drawCount, std::uint64_t afterFrames) {
    bool released = false;
    for (auto it = pictures.begin(); it != pictures.end();) {
        // With afterFrames 100, a picture last used at draw 50 stays at draw 150 and goes at 151.
        if (drawCount - it->second.lastUsed > afterFrames) {
            PictureCache::Release(it->second);
            // erase returns the next entry, so the iterator is moved on only in the other branch.
            it = pictures.erase(it);
            released = true;
        } else {
            ++it;
        }
    }
    return released;
}
}  // namespace

void PictureCache::Evict(std::uint64_t drawCount, std::uint64_t afterFrames) {
    bool released = EvictFrom(files_, drawCount, afterFrames);
    // The call stands left of the || so that stored_ is swept even when files_ already released
    // something. Kept lookups are dropped only if a picture went.
    if (EvictFrom(stored_, drawCount, afterFrames) || released) Changed();
}

// Frees every texture and surface but keeps failed_ and the rasterisation counts, so refused files
// stay refused and a stepped SVG stays stepped.
void PictureCache::Clear() {
    Changed();
    for (auto& [key, picture] : files_) Release(picture);
    for (auto& [key, picture] : stored_) Release(picture);
    files_.clear();
    stored_.clear();
}

}  // namespace platform
