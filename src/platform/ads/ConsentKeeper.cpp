/*
 * Decides whether consent must be asked, shows the form and keeps the answer. The constructor
 * loads a kept answer, Refresh works out the state from the request, AskIfNeeded or Review
 * presents a sheet, and Answer records the choice, saves it and closes the form. Completions are
 * queued by Later and run by PumpMainThread at the start of a frame, so callers are not called
 * back from inside their own call. There is no lock: everything here belongs to the main thread.
 */
#include "platform/ads/ConsentKeeper.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/services/FileAccess.h"
#include "platform/ui/Canvas.h"

namespace platform {
namespace {

// Sorts after the test ad layer, which uses 1000, so the two canvases have a fixed order when both
// are up.
constexpr int kConsentLayerSortOrder = 1100;
constexpr size_t kMaxConsentFileBytes = 64 * 1024;

// The reverse of ConsentStateName, found by trying each state. The match is exact: "GIVEN" gives
// Given, while "given" gives nothing.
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
    // Borrows done by reference because it is called only inside Present; the queued job takes its
    // own copy, since it runs after Present has returned.
    auto fail = [this, &done](int code, std::string message) {
        ConsentFault fault{code, std::move(message)};
        keeper_->Later(0, [done, fault] {
            if (done) done(fault);
        });
    };
    if (presented_) return fail(3, "This consent form has already been shown.");
    // Refused here, the sheet is not yet marked as presented, so it can be tried again once the
    // other form is gone.
    if (keeper_->SheetShowing()) return fail(4, "Another consent form is on the screen.");
    presented_ = true;
    showing_ = true;
    done_ = std::move(done);
    keeper_->ShowSheet(*this);
}

ConsentKeeper& ConsentKeeper::Install(Engine& engine, ConsentSettings settings) {
    auto& keeper = engine.GetServices().Set(std::make_shared<ConsentKeeper>(engine, std::move(settings)));
    // The hook holds a plain reference to the keeper, which is why the destructor has to remove
    // it.
    keeper.hookId_ =
        engine.AddFrameHook(FramePhase::BeginFrame, [&keeper](Engine&) { keeper.PumpMainThread(); });
    return keeper;
}

ConsentKeeper::ConsentKeeper(Engine& engine, ConsentSettings settings)
    : engine_(engine), settings_(std::move(settings)) {
    Load();
}

ConsentKeeper::~ConsentKeeper() {
    // Zero means no hook was added, as for a keeper constructed without Install.
    if (hookId_) engine_.RemoveFrameHook(hookId_);
}

void ConsentKeeper::Later(double delaySeconds, std::function<void()> work) {
    // Unscaled time keeps completions coming while a full-screen ad holds the time scale at 0. A
    // negative delay counts as none.
    pending_.push_back({engine_.Time().unscaledTime + std::max(0.0, delaySeconds), std::move(work)});
}

void ConsentKeeper::PumpMainThread() {
    double now = engine_.Time().unscaledTime;
    // Due work is taken out first and run afterwards, because it may call Later and so change
    // pending_ during the walk. Work it queues waits for the next frame at the earliest. Entries
    // due in the same frame run in the order they were queued, not by due time.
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

    // With nobody at the screen the form answers itself: with shownAt_ at 5.0 and a wait of 1
    // second, the first frame at 6.0 or later does it. Open leaves the form up.
    if (shownSheet_ && settings_.headless && settings_.headlessAnswer != ConsentHeadlessAnswer::Open &&
        now >= shownAt_ + settings_.headlessAnswerSeconds)
        Answer(settings_.headlessAnswer == ConsentHeadlessAnswer::Consent);
}

void ConsentKeeper::Refresh(ConsentQuery query, ConsentDone done) {
    ++refreshCount_;
    lastQuery_ = query;
    std::optional<ConsentFault> fault;
    if (settings_.fault == ConsentFaultInjection::Update) {
        // A failed update leaves the state, the region's result and the age tag as they were.
        fault = ConsentFault{1, "Injected consent update failure."};
    } else {
        bool testDevice = std::find(query.testDevices.begin(), query.testDevices.end(), settings_.deviceId) !=
                          query.testDevices.end();
        ConsentRegion region = ConsentRegion::NotEea;  // a desktop in no known region
        if (testDevice && query.debugRegion != ConsentRegion::Unset) region = query.debugRegion;
        // Applied last, so it wins over the request's debug region. Both count only on a listed
        // test device: listed with region Eea and no age tag, the state becomes Needed; unlisted,
        // the same request gives NotNeeded.
        if (testDevice && settings_.regionOverride) region = *settings_.regionOverride;
        underAge_ = query.underAgeTag;
        formAvailable_ = region == ConsentRegion::Eea && !underAge_;
        // An answer already given survives a refresh, though formAvailable_ is still worked out
        // anew.
        if (state_ != ConsentState::Given)
            state_ = formAvailable_ ? ConsentState::Needed : ConsentState::NotNeeded;
    }
    // The new state can be read at once; only the completion waits.
    Later(settings_.updateSeconds, [done, fault] {
        if (done) done(fault);
    });
}

void ConsentKeeper::AskIfNeeded(ConsentDone done) {
    // Any other state completes without a fault, including Undetermined when no refresh has run
    // yet.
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
        // Present takes over done and reports its own faults through it, so nothing more is called
        // here.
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
    // The receiver gets either a sheet or a fault, never both.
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
    // A new sheet each time, because one sheet can be presented only once.
    std::make_shared<ConsentSheet>(*this)->Present(std::move(done));
}

bool ConsentKeeper::AdsPermitted() const {
    if (state_ == ConsentState::NotNeeded) return true;
    // Given means answered, not agreed: after a refusal the state is Given with choice_ false, and
    // ads stay off.
    return state_ == ConsentState::Given && choice_.value_or(false);
}

bool ConsentKeeper::SheetShowing() const { return shownSheet_ != nullptr; }

void ConsentKeeper::Answer(bool consent) {
    if (!shownSheet_) return;
    choice_ = consent;
    state_ = ConsentState::Given;
    Save();
    Log::Info(consent ? "Consent form answered: consent" : "Consent form answered: do not consent");
    // CloseSheet drops the keeper's reference, so this copy keeps the sheet alive while its flag
    // and completion are still needed. The completion is queued and finds the form already closed,
    // so it may present another.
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
    // A file that is missing or cannot be removed is passed over; the answer in memory is
    // forgotten either way.
    if (!settings_.file.empty()) std::filesystem::remove(settings_.file, ignored);
    Log::Info("Consent reset: the next start asks again");
}

void ConsentKeeper::Load() {
    if (settings_.file.empty()) return;
    // Only a regular file is read: a pipe in its place would block the start for ever.
    FileRead file = ReadFileCapped(settings_.file.string(), kMaxConsentFileBytes, Links::Refuse);
    if (!file.ok) {
        // No file is the normal first start and is not worth a warning.
        if (file.failure != FileFailure::NotFound)
            Log::Warning("Could not read the consent answer " + settings_.file.string() + ": " + file.error +
                         "; asking again");
        return;
    }
    auto unreadable = [&](const char* why) {
        Log::Warning("Could not read the consent answer " + settings_.file.string() + ": " + why +
                     "; asking again");
    };
    // With exceptions turned off, malformed text comes back as a discarded value instead of
    // throwing.
    auto json = nlohmann::json::parse(file.bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return unreadable("not a JSON object");
    auto state = json.find("state");
    auto choice = json.find("choice");
    if (state == json.end() || !state->is_string() || choice == json.end() || !choice->is_string())
        return unreadable("\"state\" and \"choice\" must be text");
    auto kept = StateFromName(state->get<std::string>());
    std::string answer = choice->get<std::string>();
    // Save runs only after an answer, so Given is the one state accepted. After any failed check
    // the state stays Undetermined and the choice empty.
    if (kept != ConsentState::Given || (answer != "consent" && answer != "refuse"))
        return unreadable("no answer that was given");
    state_ = ConsentState::Given;
    choice_ = answer == "consent";
}

void ConsentKeeper::Save() const {
    if (settings_.file.empty()) return;
    nlohmann::json json{{"state", ConsentStateName(state_)},
                        {"choice", choice_.value_or(false) ? "consent" : "refuse"}};
    // The result is not looked at: a bare file name has an empty parent path, which may be
    // reported as an error although the file can still be written.
    std::error_code folderError;
    std::filesystem::create_directories(settings_.file.parent_path(), folderError);
    std::string error;
    // Mode 0600 lets only the file's owner read and write it.
    if (!WriteFileChecked(settings_.file.string(), json.dump(2) + "\n", error, 0600))
        Log::Warning("Could not keep the consent answer in " + settings_.file.string() + ": " + error);
}

SceneObject& ConsentKeeper::Layer() {
    // Made on first use, and again if the earlier layer was destroyed.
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

void ConsentKeeper::CloseSheet() {
    shownSheet_.reset();
    if (auto* view = view_.Get()) engine_.Destroy(*view);
    view_.Reset();
}

}  // namespace platform
