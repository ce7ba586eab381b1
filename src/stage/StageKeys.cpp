/*
 * Polls the keyboard once a frame and turns key presses into calls on the stage control or on the
 * callbacks its owner set. An unset callback or control makes its key do nothing. Number keys go
 * through PlaceOrSendHome, which acts as a toggle for one cat.
 */
#include "stage/StageKeys.h"

#include <array>

#include "platform/core/Engine.h"
#include "platform/input/KeyInput.h"

using platform::Key;

void StageKeys::OnFrame() {
    auto* keys = GetEngine().GetServices().Get<platform::KeyInput>();
    if (!keys) return;
    if (keys->WasPressedWithCtrl(Key::Q)) {
        GetEngine().RequestQuit();
        // Quitting skips the other keys of this frame.
        return;
    }
    static constexpr std::array<Key, 8> kDigits = {Key::Digit1, Key::Digit2, Key::Digit3, Key::Digit4,
                                                   Key::Digit5, Key::Digit6, Key::Digit7, Key::Digit8};
    for (size_t i = 0; i < kDigits.size(); ++i)
        if (keys->WasPressed(kDigits[i])) PlaceOrSendHome(static_cast<int>(i));
    if (keys->WasPressed(Key::Space) && control) control->ResetPositions();
    if (keys->WasPressed(Key::M) && toggleSound) toggleSound();
    if (keys->WasPressed(Key::R) && toggleRecording) toggleRecording();
    if (keys->WasPressedWithCtrl(Key::C) && copyStageCode) copyStageCode();
    if (keys->WasPressedWithCtrl(Key::V) && pasteStageCode) pasteStageCode();
}

void StageKeys::PlaceOrSendHome(int paletteIndex) {
    if (!control || paletteIndex >= static_cast<int>(control->draggableImages.size())) return;
    int freePosition = -1;
    for (size_t j = 0; j < control->CatsPositions.size(); ++j) {
        platform::SceneObject* position = control->CatsPositions[j].Get();
        if (!position) continue;
        const int* placed = control->PlacedCats().Find(*position);
        if (placed && *placed == paletteIndex) {
            control->OnPositionClicked(position);
            return;
        }
        // Only the first free position is noted; the search goes on, because the cat may already
        // sit on a later one and must then go home instead of being placed.
        if (!placed && freePosition < 0) freePosition = static_cast<int>(j);
    }
    if (freePosition < 0) {
        if (onStageFull) onStageFull();
        return;
    }
    control->PlaceCat(paletteIndex, freePosition);
}
