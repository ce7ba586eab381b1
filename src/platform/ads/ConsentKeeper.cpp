#include "platform/ads/ConsentKeeper.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/ads/AdWidgets.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/services/AppServices.h"
#include "platform/services/FileAccess.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiText.h"

namespace platform {
namespace {

using ad_widgets::Label;
using ad_widgets::Place;

constexpr int kConsentLayerSortOrder = 1100;
constexpr size_t kMaxConsentFileBytes = 64 * 1024;

const Color kInk{0.17f, 0.11f, 0.23f, 1};

std::optional<ConsentState> StateFromName(std::string_view name) {
    for (auto state :
         {ConsentState::Undetermined, ConsentState::NotNeeded, ConsentState::Needed, ConsentState::Given})
        if (ConsentStateName(state) == name) return state;
    return std::nullopt;
}

}  // namespace

std::string_view ConsentStateName(ConsentState state) {
    switch (state) {
        case ConsentState::Undetermined:
            return "UNDETERMINED";
        case ConsentState::NotNeeded:
            return "NOT_NEEDED";
        case ConsentState::Needed:
            return "NEEDED";
        case ConsentState::Given:
            return "GIVEN";
    }
    return "UNDETERMINED";
}

std::string ConsentFault::Text() const { return "consent error " + std::to_string(code) + ": " + message; }

void ConsentSheet::Present(ConsentDone done) {
    auto fail = [this, &done](int code, std::string message) {
        ConsentFault fault{code, std::move(message)};
        keeper_->Later(0, [done, fault] {
            if (done) done(fault);
        });
    };
    if (presented_) return fail(3, "This consent form has already been shown.");
    if (keeper_->SheetShowing()) return fail(4, "Another consent form is on the screen.");
    presented_ = true;
    showing_ = true;
    done_ = std::move(done);
    keeper_->ShowSheet(*this);
}

ConsentKeeper& ConsentKeeper::Install(Engine& engine, ConsentSettings settings) {
    auto& keeper = engine.GetServices().Set(std::make_shared<ConsentKeeper>(engine, std::move(settings)));
    keeper.hookId_ =
        engine.AddFrameHook(FramePhase::BeginFrame, [&keeper](Engine&) { keeper.PumpMainThread(); });
    return keeper;
}

ConsentKeeper::ConsentKeeper(Engine& engine, ConsentSettings settings)
    : engine_(engine), settings_(std::move(settings)) {
    Load();
}

ConsentKeeper::~ConsentKeeper() {
    if (hookId_) engine_.RemoveFrameHook(hookId_);
}

void ConsentKeeper::Later(double delaySeconds, std::function<void()> work) {
    pending_.push_back({engine_.Time().unscaledTime + std::max(0.0, delaySeconds), std::move(work)});
}

void ConsentKeeper::PumpMainThread() {
    double now = engine_.Time().unscaledTime;
    std::vector<std::function<void()>> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->dueSeconds <= now) {
            due.push_back(std::move(it->work));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& work : due) work();

    if (shownSheet_ && settings_.headless && settings_.headlessAnswer != ConsentHeadlessAnswer::Open &&
        now >= shownAt_ + settings_.headlessAnswerSeconds)
        Answer(settings_.headlessAnswer == ConsentHeadlessAnswer::Consent);
}

void ConsentKeeper::Refresh(ConsentQuery query, ConsentDone done) {
    ++refreshCount_;
    lastQuery_ = query;
    std::optional<ConsentFault> fault;
    if (settings_.fault == ConsentFaultInjection::Update) {
        fault = ConsentFault{1, "Injected consent update failure."};
    } else {
        bool testDevice = std::find(query.testDevices.begin(), query.testDevices.end(), settings_.deviceId) !=
                          query.testDevices.end();
        ConsentRegion region = ConsentRegion::NotEea;  // a desktop in no known region
        if (testDevice && query.debugRegion != ConsentRegion::Unset) region = query.debugRegion;
        if (testDevice && settings_.regionOverride) region = *settings_.regionOverride;
        underAge_ = query.underAgeTag;
        formAvailable_ = region == ConsentRegion::Eea && !underAge_;
        if (state_ != ConsentState::Given)
            state_ = formAvailable_ ? ConsentState::Needed : ConsentState::NotNeeded;
    }
    Later(settings_.updateSeconds, [done, fault] {
        if (done) done(fault);
    });
}

void ConsentKeeper::AskIfNeeded(ConsentDone done) {
    if (state_ != ConsentState::Needed) {
        Later(0, [done] {
            if (done) done(std::nullopt);
        });
        return;
    }
    PrepareSheet([done](std::shared_ptr<ConsentSheet> sheet, std::optional<ConsentFault> fault) {
        if (fault || !sheet) {
            if (done) done(fault);
            return;
        }
        sheet->Present(done);
    });
}

void ConsentKeeper::PrepareSheet(SheetDone done) {
    std::optional<ConsentFault> fault;
    if (settings_.fault == ConsentFaultInjection::Form)
        fault = ConsentFault{2, "Injected consent form failure."};
    else if (!formAvailable_)
        fault = ConsentFault{5, "No consent form is available for this user."};
    std::shared_ptr<ConsentSheet> sheet;
    if (!fault) sheet = std::make_shared<ConsentSheet>(*this);
    Later(settings_.updateSeconds, [done, sheet, fault] {
        if (done) done(sheet, fault);
    });
}

void ConsentKeeper::Review(ConsentDone done) {
    if (settings_.fault == ConsentFaultInjection::Form) {
        ConsentFault fault{2, "Injected consent form failure."};
        Later(0, [done, fault] {
            if (done) done(fault);
        });
        return;
    }
    std::make_shared<ConsentSheet>(*this)->Present(std::move(done));
}

bool ConsentKeeper::AdsPermitted() const {
    if (state_ == ConsentState::NotNeeded) return true;
    return state_ == ConsentState::Given && choice_.value_or(false);
}

bool ConsentKeeper::SheetShowing() const { return shownSheet_ != nullptr; }

void ConsentKeeper::Answer(bool consent) {
    if (!shownSheet_) return;
    choice_ = consent;
    state_ = ConsentState::Given;
    Save();
    Log::Info(consent ? "Consent form answered: consent" : "Consent form answered: do not consent");
    auto sheet = shownSheet_;
    CloseSheet();
    sheet->showing_ = false;
    auto done = std::move(sheet->done_);
    Later(0, [done] {
        if (done) done(std::nullopt);
    });
}

void ConsentKeeper::Reset() {
    choice_.reset();
    state_ = ConsentState::Undetermined;
    formAvailable_ = false;
    std::error_code ignored;
    if (!settings_.file.empty()) std::filesystem::remove(settings_.file, ignored);
    Log::Info("Consent reset: the next start asks again");
}

void ConsentKeeper::Load() {
    if (settings_.file.empty()) return;
    // Only a regular file is read: a pipe in its place would block the start for ever.
    FileRead file = ReadFileCapped(settings_.file.string(), kMaxConsentFileBytes, Links::Refuse);
    if (!file.ok) {
        if (file.failure != FileFailure::NotFound)
            Log::Warning("Could not read the consent answer " + settings_.file.string() + ": " + file.error +
                         "; asking again");
        return;
    }
    auto unreadable = [&](const char* why) {
        Log::Warning("Could not read the consent answer " + settings_.file.string() + ": " + why +
                     "; asking again");
    };
    auto json = nlohmann::json::parse(file.bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return unreadable("not a JSON object");
    auto state = json.find("state");
    auto choice = json.find("choice");
    if (state == json.end() || !state->is_string() || choice == json.end() || !choice->is_string())
        return unreadable("\"state\" and \"choice\" must be text");
    auto kept = StateFromName(state->get<std::string>());
    std::string answer = choice->get<std::string>();
    if (kept != ConsentState::Given || (answer != "consent" && answer != "refuse"))
        return unreadable("no answer that was given");
    state_ = ConsentState::Given;
    choice_ = answer == "consent";
}

void ConsentKeeper::Save() const {
    if (settings_.file.empty()) return;
    nlohmann::json json{{"state", ConsentStateName(state_)},
                        {"choice", choice_.value_or(false) ? "consent" : "refuse"}};
    std::error_code folderError;
    std::filesystem::create_directories(settings_.file.parent_path(), folderError);
    std::string error;
    if (!WriteFileChecked(settings_.file.string(), json.dump(2) + "\n", error, 0600))
        Log::Warning("Could not keep the consent answer in " + settings_.file.string() + ": " + error);
}

SceneObject& ConsentKeeper::Layer() {
    if (auto* layer = layer_.Get(); layer && !layer->IsMarkedForDestroy()) return *layer;
    auto& layer = engine_.CreateObject("Consent Layer");
    layer.KeepAcrossSceneLoads();
    // Laid out like the app's column, so the form fits a landscape screen too.
    layer.AddComponent<Canvas>([](Canvas& canvas) {
        canvas.fitInside = true;
        canvas.sortOrder = kConsentLayerSortOrder;
    });
    layer_ = Ref<SceneObject>(layer);
    return layer;
}

void ConsentKeeper::ShowSheet(ConsentSheet& sheet) {
    shownSheet_ = sheet.shared_from_this();
    shownAt_ = engine_.Time().unscaledTime;
    Engine::BuildScope scope(engine_);
    auto& root = engine_.CreateObject("Consent Form", &Layer());
    Place(root, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
    root.AddComponent<UiImage>([](UiImage& image) {
        // Dims what is behind (the loading screen at the first start) rather than hiding it.
        image.color = {0.05f, 0.03f, 0.1f, 0.5f};
        image.blocksPointer = true;
    });

    // A sheet in the lower part of the screen, so the app's own screen stays in sight above it.
    auto& panel = engine_.CreateObject("Panel", &root);
    Place(panel, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {940, 840}, {0, -40});
    panel.AddComponent<UiImage>([](UiImage& image) {
        image.color = {0.99f, 0.97f, 0.93f, 1};
        image.cornerRadius = 44;
        image.blocksPointer = true;
    });

    auto& title = engine_.CreateObject("Title", &panel);
    Place(title, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {860, 100}, {0, 40});
    Label(title, "Your privacy", 68, kInk, true);

    auto& body = engine_.CreateObject("What Is Shared", &panel);
    Place(body, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {820, 320}, {0, 160});
    auto& text = Label(body,
                       "Cat Stage pays for itself with ads. With your consent, our ad network may use your "
                       "device's advertising identifier and how you use the app to choose the ads you see. "
                       "Without it, Cat Stage shows no ads at all.",
                       38, kInk, false);
    text.wrap = true;
    text.align = TextAlign::Left;

    auto& link = engine_.CreateObject("Privacy Link", &panel);
    Place(link, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {600, 80}, {0, 490});
    Label(link, "Read our privacy policy", 40, {0.2f, 0.35f, 0.85f, 1}, true);
    std::string address = settings_.privacyAddress;
    std::function<void()> showPolicy = settings_.showPolicy;
    Engine* engine = &engine_;
    link.AddComponent<UiButton>().AddClickHandler([engine, address, showPolicy] {
        if (showPolicy) return showPolicy();
        if (auto* app = engine->GetServices().Get<AppServices>(); app && !address.empty())
            app->OpenAddress(address);
    });

    // Asked again, the form shows the answer in force: a line above the choices and a ring round it.
    if (choice_) {
        auto& current = engine_.CreateObject("Current Choice", &panel);
        Place(current, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {860, 60}, {0, -200});
        Label(current, *choice_ ? "Your current choice: Consent" : "Your current choice: Do not consent", 34,
              {0.35f, 0.3f, 0.42f, 1}, false);
    }

    auto addChoice = [&](const char* name, const char* caption, float x, Color color, bool consent) {
        if (choice_ == consent) {
            auto& ring = engine_.CreateObject(std::string(name) + " Ring", &panel);
            Place(ring, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {424, 154}, {x, -38});
            ring.AddComponent<UiImage>([](UiImage& image) {
                image.color = {1, 0.74f, 0.2f, 1};
                image.cornerRadius = 46;
            });
        }
        auto& button = engine_.CreateObject(name, &panel);
        Place(button, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {400, 130}, {x, -50});
        button.AddComponent<UiImage>([color](UiImage& image) {
            image.color = color;
            image.cornerRadius = 34;
        });
        auto& label = engine_.CreateObject("Text", &button);
        Place(label, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
        // Room on both sides of the longer caption.
        Label(label, caption, 38, {1, 1, 1, 1}, true);
        ConsentKeeper* keeper = this;
        button.AddComponent<UiButton>().AddClickHandler([keeper, consent] { keeper->Answer(consent); });
    };
    addChoice("Do Not Consent", "Do not consent", -215, {0.45f, 0.4f, 0.52f, 1}, false);
    addChoice("Consent", "Consent", 215, {0.3f, 0.62f, 0.36f, 1}, true);
    view_ = Ref<SceneObject>(root);
}

void ConsentKeeper::CloseSheet() {
    shownSheet_.reset();
    if (auto* view = view_.Get()) engine_.Destroy(*view);
    view_.Reset();
}

}  // namespace platform
