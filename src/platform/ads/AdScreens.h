// How the test ads look on our own screen: a strip at the bottom, full-screen ads with a "Test ad" label and
// a close control (a rewarded ad's after its countdown), all built from our UI widgets on the ad layer.
#pragma once

#include <functional>
#include <memory>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace platform {

class AdStrip;
class CoverAd;
class SceneObject;
class UiText;

SceneObject& BuildStripView(SceneObject& layer, const AdStrip& strip, std::function<void()> onTap);
SceneObject& BuildCoverView(SceneObject& layer, CoverAd& cover);

// Drives a full-screen ad while it is up: the reward countdown, the close control, Escape, and closing by
// itself after the network's auto-close time (never before a reward's countdown is over). The screen holds
// its ad for as long as it is up, whatever becomes of the advertiser's handle on it.
class CoverScreen : public Component {
  public:
    std::shared_ptr<CoverAd> cover;
    Ref<SceneObject> closeControl;
    Ref<UiText> countdownText;
    double countdownSeconds = 0;   // 0: nothing to wait for
    double autoCloseSeconds = -1;  // < 0: never by itself

    double SecondsUp() const;

  protected:
    void OnCreated() override;
    void OnFrame() override;

  private:
    void Refresh();
    double shownAt_ = 0;  // unscaled engine time
};

}  // namespace platform
