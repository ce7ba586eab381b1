// The desktop clipboard through SDL: its video subsystem is up while the window is open.
#include <SDL.h>

#include "platform/core/Log.h"
#include "platform/input/Clipboard.h"

namespace platform {
namespace {

class DesktopClipboard final : public Clipboard {
  public:
    bool SetText(const std::string& text) override {
        if (SDL_SetClipboardText(text.c_str()) != 0) {
            Log::Warning(std::string("Could not copy to the clipboard: ") + SDL_GetError());
            return false;
        }
        return true;
    }
    std::string GetText() override {
        if (!SDL_HasClipboardText()) return {};
        char* text = SDL_GetClipboardText();
        std::string copy = text ? text : "";
        SDL_free(text);
        return copy;
    }
};

}  // namespace

std::shared_ptr<Clipboard> OpenDesktopClipboard() { return std::make_shared<DesktopClipboard>(); }

}  // namespace platform
