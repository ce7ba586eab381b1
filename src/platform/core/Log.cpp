/*
 * Every line passes one level check and then goes either to the installed sink or, when that is
 * empty, to stderr with its prefix. The sink and the minimum level are process-wide state behind
 * accessor functions. The recorder installs itself as the sink and puts the previous one back when
 * destroyed, so nested recorders must end in reverse order.
 */
#include "platform/core/Log.h"

#include <cstdio>

namespace platform {
namespace {

void WriteToStderr(LogLevel level, std::string_view text) {
    std::string line;
    // Room for the longest prefix, "[warning] " (10 characters), and the newline: 11 of the 12.
    line.reserve(text.size() + 12);
    line.append(Log::Prefix(level));
    line.append(text);
    line.push_back('\n');
    // One write for the whole line, rather than one for each piece.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

Log::Sink& CurrentSink() {
    // Built on first use, so logging from another file's static initialiser already finds it.
    static Log::Sink sink;
    return sink;
}

LogLevel& MinimumLevelRef() {
    static LogLevel level = LogLevel::Info;
    return level;
}

}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
    if (level < MinimumLevelRef()) return;
    if (auto& sink = CurrentSink()) {
        sink(level, text);
    } else {
        WriteToStderr(level, text);
    }
}

void Log::SetMinimumLevel(LogLevel level) { MinimumLevelRef() = level; }
LogLevel Log::MinimumLevel() { return MinimumLevelRef(); }

Log::Sink Log::SetSink(Sink sink) {
    Sink previous = std::move(CurrentSink());
    // The moved-from sink has an unspecified state, so it is always assigned here, even when the
    // new one is empty.
    CurrentSink() = std::move(sink);
    return previous;
}

std::string_view Log::Prefix(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "[debug] ";
        case LogLevel::Info:
            return "[info] ";
        case LogLevel::Warning:
            return "[warning] ";
        case LogLevel::Error:
            return "[error] ";
    }
    return "";
}

// Matches exact lower-case names only; on false, `level` keeps the value the caller gave it.
bool Log::ParseLevel(std::string_view text, LogLevel& level) {
    if (text == "debug")
        level = LogLevel::Debug;
    else if (text == "info")
        level = LogLevel::Info;
    else if (text == "warning")
        level = LogLevel::Warning;
    else if (text == "error")
        level = LogLevel::Error;
    else
        return false;
    return true;
}

RecordingLogSink::RecordingLogSink(bool echoToStderr) : echo_(echoToStderr) {
    // The sink captures `this`, so the recorder must stay at one address while installed. It sees
    // only lines that passed the minimum level.
    previous_ = Log::SetSink([this](LogLevel level, std::string_view text) {
        lines_.push_back({level, std::string(text)});
        if (echo_) WriteToStderr(level, text);
    });
}

RecordingLogSink::~RecordingLogSink() { Log::SetSink(std::move(previous_)); }

bool RecordingLogSink::Contains(LogLevel level, std::string_view text) const {
    return Count(level, text) > 0;
}

// Compares the whole text, without prefix; a part of a line does not count.
int RecordingLogSink::Count(LogLevel level, std::string_view text) const {
    int count = 0;
    for (const auto& line : lines_)
        if (line.level == level && line.text == text) ++count;
    return count;
}

std::vector<std::string> RecordingLogSink::Texts() const {
    std::vector<std::string> texts;
    for (const auto& line : lines_) texts.push_back(line.text);
    return texts;
}

}  // namespace platform
