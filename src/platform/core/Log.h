// The log: debug, information, warning and error, written to stderr with a level prefix. Tests swap in a
// recording sink.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Debug lines (diagnostics such as the limiter's gain reduction) are dropped unless asked for.
enum class LogLevel { Debug = -1, Info = 0, Warning = 1, Error = 2 };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
  public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Debug(std::string_view text) { Write(LogLevel::Debug, text); }
    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    static void Write(LogLevel level, std::string_view text);

    // Lines below this level are dropped before they reach any sink.
    static void SetMinimumLevel(LogLevel level);
    static LogLevel MinimumLevel();

    // Replaces the stderr sink; pass an empty sink to restore it. Returns the previous sink.
    static Sink SetSink(Sink sink);

    static std::string_view Prefix(LogLevel level);
    static bool ParseLevel(std::string_view text, LogLevel& level);
};

// Records every line while alive (and still echoes to stderr when asked); restores the old sink after.
class RecordingLogSink {
  public:
    explicit RecordingLogSink(bool echoToStderr = false);
    ~RecordingLogSink();
    RecordingLogSink(const RecordingLogSink&) = delete;
    RecordingLogSink& operator=(const RecordingLogSink&) = delete;

    const std::vector<LogLine>& Lines() const { return lines_; }
    void Clear() { lines_.clear(); }
    bool Contains(LogLevel level, std::string_view text) const;
    int Count(LogLevel level, std::string_view text) const;
    // Texts of all lines in order, for readable failure messages.
    std::vector<std::string> Texts() const;

  private:
    std::vector<LogLine> lines_;
    Log::Sink previous_;
    bool echo_;
};

}  // namespace platform
