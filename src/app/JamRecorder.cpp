/*
 * Runs one recording at a time by plugging a SoundFileRecorder into the audio system as a mix
 * sink. Start opens the file and attaches the sink; from then on OnFrame watches for a failed
 * write or the time limit and keeps the label current. Stop, both of those endings and the
 * component's destruction go through Finish, which detaches the sink, closes the file and shows
 * the toast. A non-null `recorder_` means there is a recording to finish, even when a failed write
 * has already closed its file.
 */
#include "app/JamRecorder.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/MixExport.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/services/AssetPaths.h"
#include "platform/services/UserFolders.h"
#include "shell/PopMessage.h"

using platform::Log;
using platform::SoundFileFormat;

namespace {

// Cuts to whole seconds and has no hours: 12.9 gives "0:12" and 3725 gives "62:05".
std::string Clock(double seconds) {
    auto whole = static_cast<long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace

std::filesystem::path JamPath(platform::WallTime now, SoundFileFormat format) {
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    char name[64];
    std::strftime(name, sizeof name, "jam-%Y%m%d-%H%M%S", &local);
    return platform::MusicFolder() / "Cat Stage" / (name + std::string(platform::SoundFileExtension(format)));
}

void JamRecorder::Toggle() {
    if (IsRecording())
        Stop();
    else
        Start();
}

bool JamRecorder::Start() {
    auto* audio = GetEngine().GetServices().Get<platform::AudioSystem>();
    if (!audio || IsRecording()) return false;
    // The fallback changes this copy, so `format` keeps the maker's choice for the next recording.
    SoundFileFormat chosen = format;
    if (!platform::CanWriteSoundFile(chosen)) {
        Log::Warning(std::string("This build of libsndfile cannot write ") +
                     platform::SoundFileFormatName(chosen) + "; the jam is recorded as FLAC");
        chosen = SoundFileFormat::Flac;
    }
    std::filesystem::path path = JamPath(std::chrono::system_clock::now(), chosen);
    // A set `folder` replaces the music folder, but the time-stamped file name stays.
    if (!folder.empty()) path = folder / path.filename();
    // Tested before any folder is made, so that nothing lands in the working directory.
    if (path.is_relative()) {
        Log::Error("No home folder to save the jam in");
        PopMessage::ShowOnInstance("Could not start recording");
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) Log::Error("Could not make the folder " + path.parent_path().string() + ": " + ec.message());
    // Held locally until the file is open, so a failed start leaves `recorder_` as it was.
    auto recorder = std::make_unique<platform::SoundFileRecorder>();
    if (ec || !recorder->Open(path.string(), chosen)) {
        PopMessage::ShowOnInstance("Could not start recording");
        return false;
    }
    recorder_ = std::move(recorder);
    // The audio system gets a plain pointer while the recorder stays owned here, so Finish has to
    // remove the sink before it lets the recorder go.
    audio->AddMixSink(recorder_.get());
    Log::Info("Recording the jam to " + path.string() + " from audio frame " +
              std::to_string(audio->ClockFrames()));
    ShowState();
    return true;
}

double JamRecorder::RecordedSeconds() const {
    return recorder_ ? static_cast<double>(recorder_->FramesWritten()) / platform::kMixRate : 0;
}

void JamRecorder::Stop() { Finish(""); }

void JamRecorder::Finish(const std::string& note) {
    // Makes a second call harmless: destroying the component after a normal stop shows no second
    // toast.
    if (!recorder_) return;
    if (auto* audio = GetEngine().GetServices().Get<platform::AudioSystem>())
        audio->RemoveMixSink(recorder_.get());
    // Path, length and failure are all read from the recorder, so they are taken before the reset.
    // The reset in turn comes before ShowState, which then sees no recording and hides the label.
    std::string path = recorder_->Path();
    double seconds = RecordedSeconds();
    bool complete = recorder_->Close();
    platform::RecordFailure failure = recorder_->Failure();
    recorder_.reset();
    ShowState();
    // The saved length to the nearest second: a jam stopped on its 14th second's last block is 0:14.
    std::string length = Clock(std::round(seconds));
    // Tested ahead of `complete`, so a full disk gets its own message and not the general write
    // failure. The note is added to the plain success message alone.
    if (failure == platform::RecordFailure::DiskFull) {
        PopMessage::ShowOnInstance("The disk is full: jam saved to " + ReadablePath(path));
    } else if (!complete) {
        PopMessage::ShowOnInstance("Recording stopped: could not write " + ReadablePath(path));
    } else {
        PopMessage::ShowOnInstance("Jam saved to " + ReadablePath(path) + note);
    }
    Log::Info("Jam recorded to " + path + ": " + length + (complete ? "" : " (stopped by a write failure)"));
}

void JamRecorder::OnFrame() {
    if (!recorder_) return;
    // Must come before the time limit, since Finish would otherwise add the "longest" note to a
    // recording that had failed.
    if (!recorder_->IsOpen()) {  // a write failed and closed the file
        Finish("");
        return;
    }
    if (RecordedSeconds() >= maxSeconds) {
        Log::Info("The jam reached " + Clock(maxSeconds) + ", the longest a recording runs");
        // With the default of 1800 seconds the toast ends in " (30:00, the longest)".
        Finish(" (" + Clock(maxSeconds) + ", the longest)");
        return;
    }
    double seconds = RecordedSeconds();
    if (timeLabel && static_cast<long>(seconds) != labelSeconds_) {
        labelSeconds_ = static_cast<long>(seconds);
        timeLabel->text = "REC " + Clock(seconds);
    }
}

void JamRecorder::OnDestroyed() { Finish(""); }

void JamRecorder::ShowState() {
    if (timeLabel) {
        timeLabel->Object().SetActive(IsRecording());
        // Set along with the text, so OnFrame leaves the label alone until the next whole second.
        labelSeconds_ = static_cast<long>(RecordedSeconds());
        timeLabel->text = "REC " + Clock(RecordedSeconds());
    }
    if (button)
        button->sprite = platform::ArtPath(IsRecording() ? "icon_record_stop.svg" : "icon_record.svg");
}
