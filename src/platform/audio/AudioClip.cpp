#include "platform/audio/AudioClip.h"

#include <utility>

namespace platform {

AudioClip::AudioClip(std::string name, std::vector<float> interleavedStereo)
    : name_(std::move(name)), samples_(std::move(interleavedStereo)) {
    if (samples_.size() % kMixChannels != 0) samples_.pop_back();
    frameCount_ = static_cast<std::int64_t>(samples_.size() / kMixChannels);
}

ClipPtr MakeClip(std::string name, std::vector<float> interleavedStereo) {
    return std::make_shared<const AudioClip>(std::move(name), std::move(interleavedStereo));
}

ClipPtr MakeClipFromMono(std::string name, const std::vector<float>& mono) {
    std::vector<float> stereo(mono.size() * kMixChannels);
    for (size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    return MakeClip(std::move(name), std::move(stereo));
}

}  // namespace platform
