// The consent keeper: our own stand-in for an ad network's consent component. It decides from the request
// (under-age tag, debug region for listed test devices) whether consent must be asked, shows its form as a
// real modal of ours ("Consent" / "Do not consent", what is shared, a link to the privacy page), keeps the
// answer in the data folder across runs and says whether ads may be requested. Every completion runs on the
// main thread, at the start of a later frame.
//
// This desktop counts as the device "SIMULATOR", so a request listing it gets its debug region.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Ref.h"

namespace platform {

class Engine;
class SceneObject;

enum class ConsentState : std::int32_t { Undetermined = 0, NotNeeded = 1, Needed = 2, Given = 3 };
// "UNDETERMINED", "NOT_NEEDED", "NEEDED", "GIVEN".
std::string_view ConsentStateName(ConsentState state);

enum class ConsentRegion : std::int32_t { Unset = 0, Eea = 1, NotEea = 2 };

struct ConsentQuery {
    bool underAgeTag = false;
    ConsentRegion debugRegion = ConsentRegion::Unset;
    std::vector<std::string> testDevices;
};

struct ConsentFault {
    int code = 0;
    std::string message;
    // "consent error 1: ..." as the log lines write it.
    std::string Text() const;
};

using ConsentDone = std::function<void(std::optional<ConsentFault>)>;

enum class ConsentHeadlessAnswer : std::int32_t { Consent = 0, Refuse = 1, Open = 2 };
enum class ConsentFaultInjection : std::int32_t { None = 0, Update = 1, Form = 2 };

struct ConsentSettings {
    std::string deviceId = "SIMULATOR";
    // Replaces the debug region a request asks for on a test device (scripted runs reach every path).
    std::optional<ConsentRegion> regionOverride;
    // With nobody at the screen, a shown form is answered this way after `headlessAnswerSeconds`.
    bool headless = false;
    ConsentHeadlessAnswer headlessAnswer = ConsentHeadlessAnswer::Open;
    double headlessAnswerSeconds = 1;
    ConsentFaultInjection fault = ConsentFaultInjection::None;
    // How long an update takes to answer.
    double updateSeconds = 0.1;
    std::string privacyAddress;
    // Shows the privacy policy inside the app; unset, the form's link opens privacyAddress in the browser.
    std::function<void()> showPolicy;
    // Where the answer is kept; empty keeps it in memory only.
    std::filesystem::path file;
};

class ConsentKeeper;

// A loaded consent form; shown at most once.
class ConsentSheet : public std::enable_shared_from_this<ConsentSheet> {
  public:
    explicit ConsentSheet(ConsentKeeper& keeper) : keeper_(&keeper) {}
    // Shows the form; `done` runs once it is answered, or at once with a fault when it cannot be shown.
    void Present(ConsentDone done);
    bool IsShowing() const { return showing_; }
    bool WasPresented() const { return presented_; }

  private:
    friend class ConsentKeeper;
    ConsentKeeper* keeper_;
    bool presented_ = false;
    bool showing_ = false;
    ConsentDone done_;
};

class ConsentKeeper {
  public:
    // Registers the keeper as an engine service (reading the kept answer) and hooks its completions into the
    // start of every frame.
    static ConsentKeeper& Install(Engine& engine, ConsentSettings settings);
    ConsentKeeper(Engine& engine, ConsentSettings settings);
    ~ConsentKeeper();
    ConsentKeeper(const ConsentKeeper&) = delete;
    ConsentKeeper& operator=(const ConsentKeeper&) = delete;

    const ConsentSettings& Settings() const { return settings_; }
    void SetSettings(ConsentSettings settings) { settings_ = std::move(settings); }

    // Works out from the request whether consent must be asked.
    void Refresh(ConsentQuery query, ConsentDone done);
    // Loads the form and shows it when consent must be asked; `done` runs when it is answered or not needed.
    void AskIfNeeded(ConsentDone done);
    using SheetDone = std::function<void(std::shared_ptr<ConsentSheet>, std::optional<ConsentFault>)>;
    void PrepareSheet(SheetDone done);

    ConsentState State() const { return state_; }
    // Ads may be requested: consent is not needed, or it was given.
    bool AdsPermitted() const;
    // A form can be loaded for this user (the request's region asks for one).
    bool FormAvailable() const { return formAvailable_; }
    // The kept answer: true consented, false refused.
    std::optional<bool> Choice() const { return choice_; }
    bool SheetShowing() const;
    int RefreshCount() const { return refreshCount_; }
    const ConsentQuery& LastQuery() const { return lastQuery_; }

    // Shows the form again so the user can change the answer (the current one is marked on it), whatever
    // the region; `done` runs once it is answered, or at once with a fault when it cannot be shown.
    void Review(ConsentDone done);

    // The form's two controls.
    void Answer(bool consent);
    // Forgets the answer (the debug panel's control); the next run asks again.
    void Reset();

    // Main thread, start of frame: runs completions that are due.
    void PumpMainThread();

  private:
    friend class ConsentSheet;
    void Later(double delaySeconds, std::function<void()> work);
    void ShowSheet(ConsentSheet& sheet);  // drawn with the other ad screens, in AdScreens.cpp
    void CloseSheet();
    void Load();
    void Save() const;
    SceneObject& Layer();

    struct Pending {
        double dueSeconds;
        std::function<void()> work;
    };
    Engine& engine_;
    ConsentSettings settings_;
    ConsentState state_ = ConsentState::Undetermined;
    std::optional<bool> choice_;
    bool formAvailable_ = false;
    bool underAge_ = false;
    int refreshCount_ = 0;
    ConsentQuery lastQuery_;
    std::vector<Pending> pending_;
    std::shared_ptr<ConsentSheet> shownSheet_;
    double shownAt_ = 0;
    Ref<SceneObject> layer_;
    Ref<SceneObject> view_;
    int hookId_ = 0;
};

}  // namespace platform
