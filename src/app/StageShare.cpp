/*
 * Turns the cats on stage into a short text code, and a code back into cats on stage. Copying
 * reads the control's positions in order and gives the encoded text to the clipboard; pasting
 * hands the clipboard's text to MixStageCode. That function makes its checks before it touches the
 * song or the stage, and the cats are placed in a callback given to the song choice. Control, song
 * and clipboard are looked up on each call, so no state is kept here between calls.
 */
#include "app/StageShare.h"

#include "app/SongChoice.h"
#include "platform/core/Log.h"
#include "platform/input/Clipboard.h"
#include "shell/PopMessage.h"
#include "stage/UIControl.h"

using platform::Log;

namespace {

// Returns false so that a caller can refuse in one return statement. The log gets at most the
// first 64 characters of the text, because a clipboard can hold far more than a code.
bool Refuse(const std::string& why, std::string_view text) {
    Log::Warning("Stage code refused (" + why + "): " + std::string(text.substr(0, 64)));
    PopMessage::ShowOnInstance(why);
    return false;
}

// Cats are placed by palette index onto position indexes, after the stage is cleared as the reset control
// clears it.
void PutUp(UIControl& control, const StageCode& code) {
    // Without this, cats already standing would stay on the positions the code leaves empty.
    control.ResetPositions();
    // The index is the position and the value is the cat: {2, -1, 0} puts cat 2 on position 0 and
    // cat 0 on position 2, and leaves position 1 empty.
    for (size_t j = 0; j < code.cats.size(); ++j)
        if (code.cats[j] >= 0) control.PlaceCat(code.cats[j], static_cast<int>(j));
}

}  // namespace

bool CurrentStageCode(platform::Engine& engine, std::string& code, std::string& why) {
    auto* control = engine.FindFirst<UIControl>();
    auto* song = engine.FindFirst<SongChoice>();
    if (!control || !song) {
        why = "There is no stage to share";
        return false;
    }
    StageCode stage{song->CodeName(), {}};
    for (const auto& positionRef : control->CatsPositions) {
        // An empty position still gets an entry, -1, so the list is as long as the stage has
        // positions; MixStageCode refuses a code of another length.
        const int* placed = positionRef ? control->PlacedCats().Find(*positionRef) : nullptr;
        if (placed && *placed >= kMaxCodeCats) {
            why = "Cat " + std::to_string(*placed + 1) + " cannot be written in a code";
            return false;
        }
        stage.cats.push_back(placed ? *placed : -1);
    }
    if (control->PlacedCats().Empty()) {
        why = "Put a cat on stage to share it";
        return false;
    }
    code = EncodeStageCode(stage);
    return true;
}

void CopyStageCode(platform::Engine& engine) {
    std::string code, why;
    if (!CurrentStageCode(engine, code, why)) {
        PopMessage::ShowOnInstance(why);
        return;
    }
    auto* clipboard = engine.GetServices().Get<platform::Clipboard>();
    if (!clipboard || !clipboard->SetText(code)) {
        PopMessage::ShowOnInstance("Could not copy the code " + code);
        return;
    }
    Log::Info("Stage code copied: " + code);
    PopMessage::ShowOnInstance("Copied " + code);
}

void PasteStageCode(platform::Engine& engine) {
    auto* clipboard = engine.GetServices().Get<platform::Clipboard>();
    std::string text = clipboard ? clipboard->GetText() : std::string();
    if (text.empty()) {
        PopMessage::ShowOnInstance("The clipboard holds no stage code");
        return;
    }
    MixStageCode(engine, text);
}

bool MixStageCode(platform::Engine& engine, std::string_view text) {
    StageCodeRead read = DecodeStageCode(text);
    if (!read.ok) return Refuse(read.error, text);
    auto* control = engine.FindFirst<UIControl>();
    auto* song = engine.FindFirst<SongChoice>();
    if (!control || !song) return Refuse("There is no stage to put the code on", text);
    if (control->IsDragging()) return Refuse("Let go of the cat first", text);
    if (!song->CanPlayCode(read.code.song))
        return Refuse(read.code.song == "u" ? "That code is for a song of someone's own loops"
                                            : "That code is for a song this stage does not have",
                      text);
    const StageCode& code = read.code;
    size_t positions = control->CatsPositions.size();
    if (code.cats.size() != positions)
        return Refuse("That code names " + std::to_string(code.cats.size()) + " places; the stage has " +
                          std::to_string(positions),
                      text);
    int catCount = song->CatCountFor(code.song);
    // Cats count from 0 here and from 1 in the message: with 7 cats, 6 passes and 7 is refused as
    // "cat 8". The -1 of an empty place passes.
    for (int cat : code.cats)
        if (cat >= catCount)
            return Refuse("That code names cat " + std::to_string(cat + 1) + "; the song has " +
                              std::to_string(catCount),
                          text);
    Log::Info("Stage code put up: " + EncodeStageCode(code));
    // The callback owns a copy of the code and looks the control up again, so it depends on
    // neither `read` nor `control` if it runs after this function has returned.
    song->WithSong(code.song, [&engine, code] {
        if (auto* stage = engine.FindFirst<UIControl>()) PutUp(*stage, code);
    });
    PopMessage::ShowOnInstance("Stage " + EncodeStageCode(code) + " is up");
    return true;
}
