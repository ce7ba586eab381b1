// idle_floor: the least a windowed idle frame can cost on this machine, to set the game's own idle cost
// against. It opens a window the way the game does (software drawing shown through the window's own pixels,
// no accelerated framebuffer), fills a frame once with a still picture, and then presents that same frame at
// 60 frames a second, paced like the game's real-time loop, while the audio device plays silence with the
// game's format and buffer size.
//
//   idle_floor WIDTH HEIGHT [SECONDS]
//
// Runs for SECONDS (default 30; 0 runs until it is asked to stop with SIGTERM or SIGINT, or the window is
// closed), then prints the frames it presented and the audio blocks it played.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/CommandLine.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSystem.h"

namespace {

constexpr int kFramesPerSecond = 60;
volatile std::sig_atomic_t gStop = 0;
std::atomic<long> gAudioBlocks{0};

void OnStopSignal(int) { gStop = 1; }

void Silence(void*, Uint8* stream, int byteCount) {
    SDL_memset(stream, 0, static_cast<size_t>(byteCount));
    gAudioBlocks.fetch_add(1, std::memory_order_relaxed);
}

bool ParseNumber(const char* text, double low, double high, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= low && value <= high;
}

// A still picture with some structure (bands, a grid of tiles, a diagonal), so the copy is of real pixels.
void Paint(SDL_Surface* frame) {
    SDL_FillRect(frame, nullptr, SDL_MapRGB(frame->format, 60, 30, 90));
    for (int y = 0; y < frame->h; y += 8) {
        SDL_Rect band{0, y, frame->w, 4};
        auto shade = static_cast<Uint8>(40 + 160 * y / std::max(1, frame->h));
        SDL_FillRect(frame, &band, SDL_MapRGB(frame->format, shade, 60, 140));
    }
    int tile = std::max(8, frame->w / 9);
    for (int y = tile; y + tile < frame->h; y += 2 * tile)
        for (int x = tile / 2; x + tile < frame->w; x += 2 * tile) {
            SDL_Rect r{x, y, tile, tile};
            SDL_FillRect(frame, &r,
                         SDL_MapRGB(frame->format, static_cast<Uint8>(x * 255 / frame->w), 200,
                                    static_cast<Uint8>(y * 255 / frame->h)));
        }
    for (int i = 0; i < std::min(frame->w, frame->h); ++i) {
        SDL_Rect dot{i, i, 3, 3};
        SDL_FillRect(frame, &dot, SDL_MapRGB(frame->format, 255, 230, 120));
    }
}

}  // namespace

int main(int argc, char** argv) {
    double width = 0, height = 0, seconds = 30;
    if (argc < 3 || argc > 4 || !ParseNumber(argv[1], 1, 16384, width) ||
        !ParseNumber(argv[2], 1, 16384, height) || (argc == 4 && !ParseNumber(argv[3], 0, 86400, seconds))) {
        std::fprintf(stderr, "Usage: idle_floor WIDTH HEIGHT [SECONDS]\n");
        return 2;
    }
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGINT, OnStopSignal);

    // As the game does: its frame is drawn in software and copied into the window's own pixels.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "idle_floor: could not start the display: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Idle floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          static_cast<int>(width), static_cast<int>(height),
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Surface* shown = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!shown) {
        std::fprintf(stderr, "idle_floor: could not open the window: %s\n", SDL_GetError());
        return 1;
    }
    // The frame is kept in the window's own format, as the game keeps its own, so showing it is a copy.
    Uint32 format = shown->format->BytesPerPixel == 4 ? shown->format->format
                                                      : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, shown->w, shown->h, 32, format);
    if (!frame) {
        std::fprintf(stderr, "idle_floor: could not create the frame: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    Paint(frame);

    // The game's device: float stereo at the mixing rate, one block of its default size per callback, and no
    // changes allowed (SDL converts for the hardware).
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "idle_floor: no audio device: %s\n", SDL_GetError());
        return 1;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = platform::kMixRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = platform::kMixChannels;
    wanted.samples = static_cast<Uint16>(kDefaultAudioBufferFrames);
    wanted.callback = &Silence;
    SDL_AudioSpec obtained{};
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        std::fprintf(stderr, "idle_floor: could not open the audio device: %s\n", SDL_GetError());
        return 1;
    }
    std::printf("idle_floor: %d x %d window, audio %d Hz, %d channels, %d-frame buffer (%s)\n", shown->w,
                shown->h, obtained.freq, obtained.channels, obtained.samples, SDL_GetCurrentAudioDriver());
    std::fflush(stdout);
    SDL_PauseAudioDevice(device, 0);

    // Paced like the game's real-time loop: each frame has its deadline one period after the last one's, and
    // after a stall of more than four periods the count starts again from now instead of racing.
    using Clock = std::chrono::steady_clock;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kFramesPerSecond));
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto deadline = start;
    long frames = 0;
    bool closed = false;
    while (!gStop && !closed && (seconds == 0 || Clock::now() < end)) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) closed = true;
        // Looked up every frame, as the game does: a resize gives the window new pixels.
        if (SDL_Surface* target = SDL_GetWindowSurface(window)) {
            if (target->w == frame->w && target->h == frame->h)
                SDL_BlitSurface(frame, nullptr, target, nullptr);
            else
                SDL_BlitScaled(frame, nullptr, target, nullptr);
            SDL_UpdateWindowSurface(window);
        }
        ++frames;
        deadline += period;
        auto after = Clock::now();
        if (after - deadline > period * 4) deadline = after;
        std::this_thread::sleep_until(deadline);
    }
    double ran = std::chrono::duration<double>(Clock::now() - start).count();
    SDL_CloseAudioDevice(device);
    std::printf("idle_floor: %ld frames in %.1f s (%.1f fps), %ld audio blocks\n", frames, ran,
                ran > 0 ? static_cast<double>(frames) / ran : 0.0, gAudioBlocks.load());
    SDL_FreeSurface(frame);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
