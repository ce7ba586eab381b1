// Decoded pictures kept in memory under a key (downloaded icons, for example). A UI image whose sprite is a
// key of this store shows that picture; the renderer checks the store before the file system.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform {

struct DecodedImage {
    int widthPixels = 0;
    int heightPixels = 0;
    std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel, not premultiplied
};

// Decodes PNG or JPEG bytes from outside after checking the header (CheckUntrustedImage). Logs a warning and
// returns false when the bytes are refused or fail to decode.
bool DecodeUntrustedImage(const std::vector<std::uint8_t>& bytes, int maxSidePixels, DecodedImage& image);

// Engine service: GetServices().Get<ImageStore>().
class ImageStore {
  public:
    ImageStore();
    // Decodes and stores; an existing entry under the key is replaced only when the new bytes decode.
    bool AddFromBytes(const std::string& key, const std::vector<std::uint8_t>& bytes,
                      int maxSidePixels = 1024);
    void Add(const std::string& key, DecodedImage image);
    const DecodedImage* Find(const std::string& key) const;
    // Grows each time an entry is added or replaced, so a cached texture can tell it is stale.
    std::uint64_t Revision(const std::string& key) const;
    // Changes each time any entry is added or replaced, to a number no other store has had: a lookup kept
    // from an earlier frame still holds while it is the same.
    std::uint64_t Version() const { return version_; }

  private:
    struct Entry {
        DecodedImage image;
        std::uint64_t revision = 0;
    };
    std::map<std::string, Entry, std::less<>> entries_;
    std::uint64_t nextRevision_ = 1;
    std::uint64_t version_ = 0;
};

}  // namespace platform
