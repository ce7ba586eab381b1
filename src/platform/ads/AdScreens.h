// How the test ads look on our own screen: a strip at the bottom, full-screen ads with a "Test ad" label and
// a close control (a rewarded ad's after its countdown), all built from our UI widgets on the ad layer.
// AdScreens.cpp also draws the consent keeper's form (ConsentKeeper::ShowSheet), on the consent layer.
#pragma once

#include <functional>
#include <memory>

#include "platform/ads/AdTypes.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/RectMath.h"

namespace platform {

class AdStrip;
class CoverAd;
class SceneObject;
class UiText;

// The app is laid out as a phone's portrait screen, 1080 x 1920 units; on a wider or taller screen it stands
// in a column fitted inside it. A banner belongs under that column, as it would under a phone's screen.
inline constexpr Vec2 kPhoneColumnUnits{1080, 1920};

// Where a strip of `size` (units of the 1080-wide layout) stands on a screen of `screenPixels`: the column
// and the strip together fitted inside the screen, the strip as wide as the column and centred under it, or
// at the top for a top strip.
ScreenRect StripOnScreen(Vec2 screenPixels, StripSize size, StripPlacement placement);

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
