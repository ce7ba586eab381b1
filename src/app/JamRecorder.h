// Recording the jam: the record control (and R) starts and stops a recording of the mix as it is heard, cats
// coming and going, the toggles and the silence under a full-screen ad included. While it records, a red
// "REC m:ss" shows the time. It stops by itself after 30 minutes, when the disk is full (saying so) and when
// the program ends, each time with a complete file and a toast naming it.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/audio/SoundFileRecorder.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/services/LocalTime.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiText.h"

// "<music folder>/Cat Stage/jam-<YYYYMMDD>-<HHMMSS><extension>" in local time.
std::filesystem::path JamPath(platform::WallTime now, platform::SoundFileFormat format);

class JamRecorder : public platform::Component {
  public:
    platform::SoundFileFormat format = platform::SoundFileFormat::Mp3;
    double maxSeconds = 30 * 60;
    platform::Ref<platform::UiText> timeLabel;  // "REC 0:12", shown while recording
    platform::Ref<platform::UiImage> button;    // its picture shows start or stop
    std::filesystem::path folder;               // empty: the music folder's "Cat Stage"

    void Toggle();
    bool Start();
    // Ends the recording and saves the file, with a toast that names it.
    void Stop();
    bool IsRecording() const { return recorder_ && recorder_->IsOpen(); }
    double RecordedSeconds() const;

  protected:
    void OnFrame() override;
    void OnDestroyed() override;

  private:
    void Finish(const std::string& note);
    void ShowState();

    std::unique_ptr<platform::SoundFileRecorder> recorder_;
    long labelSeconds_ = -1;  // the whole second the label shows, so it is only rewritten when that changes
};
