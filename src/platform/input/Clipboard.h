// The system clipboard's text, as an engine service: GetServices().Get<Clipboard>(). A window uses the
// desktop's clipboard; headless runs and tests keep the text in memory.
#pragma once

#include <memory>
#include <string>

namespace platform {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // False, after a log line, when the desktop refused the text.
    virtual bool SetText(const std::string& text) = 0;
    // Empty when the clipboard holds no text.
    virtual std::string GetText() = 0;
};

class MemoryClipboard final : public Clipboard {
  public:
    bool SetText(const std::string& text) override {
        text_ = text;
        return true;
    }
    std::string GetText() override { return text_; }

  private:
    std::string text_;
};

// The desktop's clipboard through the window library; needs an open window.
std::shared_ptr<Clipboard> OpenDesktopClipboard();

}  // namespace platform
