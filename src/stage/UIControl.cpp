/*
 * Runs the drag of a cat from the palette to a position on the stage. StartDrag makes a
 * half-transparent copy of the palette image, OnFrame moves it with the pointer and previews the
 * cat on the position below, and EndDrag either places the cat or gives the image back. PlaceCat
 * runs the same steps within a single call. A placed cat is recorded in three places, the
 * placedCats map, the alpha of its palette image and the music manager's count, so code that adds
 * or removes one must update them together.
 */
#include "stage/UIControl.h"

#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/input/PointerInput.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "stage/MusicManager.h"

using platform::Log;
using platform::Ref;
using platform::SceneObject;
using platform::UiImage;

namespace {

constexpr const char* kIdleTag = "CAT0_Idle";
// Doubles as the mark of a cat in use: StartDrag refuses an image at or below this alpha, so the
// dragging alpha must stay above it.
constexpr float kUsedAlpha = 0.05f;
constexpr float kDraggingAlpha = 0.5f;
constexpr double kDropEffectSeconds = 2.0;

// Children of a position that still count: a destroyed child is absent even before it leaves its parent.
std::vector<SceneObject*> LiveChildren(SceneObject& position) {
    std::vector<SceneObject*> children;
    for (auto* child : position.GetTransform().Children())
        if (!child->IsMarkedForDestroy()) children.push_back(child);
    return children;
}

}  // namespace

// The result points into the entry list, so it must not be used after a Set, Erase or Clear; copy
// the index first.
const int* PlacedCatMap::Find(const SceneObject& position) const {
    for (const auto& [key, index] : entries_)
        if (key.Get() == &position) return &index;
    return nullptr;
}

void PlacedCatMap::Set(SceneObject& position, int paletteIndex) {
    for (auto& [key, index] : entries_) {
        if (key.Get() == &position) {
            index = paletteIndex;
            return;
        }
    }
    entries_.emplace_back(Ref<SceneObject>(position), paletteIndex);
}

bool PlacedCatMap::Erase(const SceneObject& position) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first.Get() == &position) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

void UIControl::OnFrame() {
    if (!isDragging || !draggedImage) return;

    auto* input = GetEngine().GetServices().Get<platform::PointerInput>();
    platform::Vec2 pointer = input ? input->Position() : platform::Vec2{};
    platform::CanvasCamera camera = canvas ? canvas->Camera() : platform::CanvasCamera{};

    platform::Vec2 local{};
    platform::UiFrame frame;
    if (canvas && canvasPath_.ResolveFrame(canvas->Object(), camera, frame))
        platform::ScreenToFrameLocal(frame, camera, pointer, local);
    draggedImage->Object().GetTransform().localPosition = {local.x, local.y, 0};

    // Each hit area has its own cached path, matched by index, so the list is kept as long as
    // validImages.
    if (positionPaths_.size() != validImages.size()) positionPaths_.resize(validImages.size());
    for (size_t j = 0; j < validImages.size(); ++j) {
        UiImage* hitArea = validImages[j].Get();
        if (!hitArea) continue;
        if (positionPaths_[j].ResolveFrame(hitArea->Object(), camera, frame) &&
            platform::FrameToScreen(frame, camera).Contains(pointer)) {
            HandleHoverOverValidPosition(static_cast<int>(j));
            // The first area containing the pointer wins, so where areas overlap the lower index
            // is chosen.
            return;
        }
    }

    // The pointer is over no area: the preview goes and the position's own children show again, as
    // if it had never been hovered.
    if (SceneObject* hovered = hoveredPosition.Get()) {
        DestroyCurrentCatInstance();
        RestoreChild(*hovered);
        hoveredPosition.Reset();
    }
}

void UIControl::HandleHoverOverValidPosition(int index) {
    if (index < 0 || static_cast<size_t>(index) >= CatsPositions.size()) return;
    SceneObject* position = CatsPositions[static_cast<size_t>(index)].Get();
    // Staying on the same position stops here; otherwise a new preview would be instantiated every
    // frame.
    if (!position || hoveredPosition.Get() == position) return;

    if (SceneObject* previous = hoveredPosition.Get()) {
        RestoreChild(*previous);
        DestroyCurrentCatInstance();
    }
    hoveredPosition = Ref<SceneObject>(position);
    // Must come before the preview is instantiated, as it deactivates every live child of the
    // position and would hide the preview too.
    DisableExistingChild(*position);
    if (currentDraggedIndex >= 0 && static_cast<size_t>(currentDraggedIndex) < CatsPrefabs.size())
        currentCatInstance = Ref<SceneObject>(
            CatsPrefabs[static_cast<size_t>(currentDraggedIndex)].Instantiate(GetEngine(), position));
}

// Hides the children instead of destroying them, so that RestoreChild can bring them back if the
// drag moves on without a drop.
void UIControl::DisableExistingChild(SceneObject& position) {
    for (auto* child : LiveChildren(position)) child->SetActive(false);
}

void UIControl::RestoreChild(SceneObject& position) {
    for (auto* child : LiveChildren(position)) child->SetActive(true);
}

void UIControl::DestroyCurrentCatInstance() {
    if (SceneObject* preview = currentCatInstance.Get()) {
        // EndDrag destroys the preview along with the position's other children but leaves this
        // reference set, so it may already be marked here.
        if (!preview->IsMarkedForDestroy()) GetEngine().Destroy(*preview);
    }
    currentCatInstance.Reset();
}

// Also erases the position's entry in the map, so callers read the placed index before calling
// this.
void UIControl::DestroyExistingChild(SceneObject& position) {
    for (auto* child : LiveChildren(position)) GetEngine().Destroy(*child);
    placedCats.Erase(position);
}

void UIControl::SetPaletteAlpha(int paletteIndex, float alpha) {
    if (paletteIndex < 0 || static_cast<size_t>(paletteIndex) >= draggableImages.size()) return;
    if (UiImage* image = draggableImages[static_cast<size_t>(paletteIndex)].Get())
        image->color = {1, 1, 1, alpha};
}

void UIControl::StartDrag(UiImage* image) {
    if (isDragging) return;
    if (image && image->color.a <= kUsedAlpha) return;

    currentDraggedIndex = -1;
    for (size_t i = 0; image && i < draggableImages.size(); ++i) {
        if (draggableImages[i].Get() == image) {
            currentDraggedIndex = static_cast<int>(i);
            break;
        }
    }
    // A null image skips the search and leaves the index at -1, so this check also protects the
    // uses of `image` below.
    if (currentDraggedIndex == -1 || static_cast<size_t>(currentDraggedIndex) >= CatsPrefabs.size()) {
        Log::Warning("Índice inválido. Índice encontrado: " + std::to_string(currentDraggedIndex));
        return;
    }

    originalImage = Ref<UiImage>(image);

    auto& engine = GetEngine();
    SceneObject& dragged = engine.CreateObject("DraggedImage");
    if (canvas) dragged.GetTransform().SetParent(&canvas->Object(), false);
    auto* sourceRect = image->Object().GetComponent<platform::UiRect>();
    dragged.AddComponent<platform::UiRect>([&](platform::UiRect& rect) {
        rect.sizeDelta = sourceRect ? sourceRect->sizeDelta : platform::Vec2{100, 100};
        rect.pivot = {0.5f, 0.5f};
    });
    auto& copy = dragged.AddComponent<UiImage>([&](UiImage& copyImage) {
        copyImage.sprite = image->sprite;
        copyImage.preserveAspect = image->preserveAspect;
        copyImage.color = {1, 1, 1, kDraggingAlpha};
    });
    draggedImage = Ref<UiImage>(copy);

    originalImage->color = {1, 1, 1, kDraggingAlpha};
    isDragging = true;
}

// Places a cat without a pointer. StartDrag may refuse, for instance when the cat is already on
// the stage, and then nothing changes.
void UIControl::PlaceCat(int paletteIndex, int positionIndex) {
    if (isDragging || paletteIndex < 0 || paletteIndex >= static_cast<int>(draggableImages.size())) return;
    if (positionIndex < 0 || positionIndex >= static_cast<int>(CatsPositions.size())) return;
    StartDrag(draggableImages[static_cast<size_t>(paletteIndex)].Get());
    if (!isDragging) return;
    // A preview left over from an earlier drop on this position would make the hover a no-op.
    hoveredPosition.Reset();
    HandleHoverOverValidPosition(positionIndex);
    EndDrag();
}

void UIControl::EndDrag() {
    if (!isDragging || !draggedImage) return;

    // Full alpha is right for a drag that ends nowhere; a successful drop dims the image again
    // below.
    if (UiImage* original = originalImage.Get()) original->color = {1, 1, 1, 1};
    GetEngine().Destroy(draggedImage->Object());
    draggedImage.Reset();

    if (SceneObject* position = hoveredPosition.Get()) {
        Log::Info("Imagem colocada em: " + position->name);
        // The cat being replaced leaves the music and becomes available in the palette while its
        // entry still exists.
        if (const int* placed = placedCats.Find(*position)) {
            int old = *placed;
            if (musicManager) musicManager->RemoveCat(old);
            SetPaletteAlpha(old, 1);
        }
        // Clears the idle or old cat and the preview alike, so the lasting cat has to be
        // instantiated after this.
        DestroyExistingChild(*position);
        auto index = static_cast<size_t>(currentDraggedIndex);
        CatsPrefabs[index].Instantiate(GetEngine(), position);
        if (particleEffect) {
            // The effect is a child of the position while it lasts, so hovering hides it and
            // clearing the position removes it early.
            if (SceneObject* effect = particleEffect.Instantiate(GetEngine(), position))
                GetEngine().Destroy(*effect, kDropEffectSeconds);
        }
        placedCats.Set(*position, currentDraggedIndex);
        SetPaletteAlpha(currentDraggedIndex, kUsedAlpha);
        // Added after the old cat's removal: swapping the only cat takes the count from 1 to 0 and
        // back to 1, which stops the song and starts it afresh.
        if (musicManager) musicManager->AddCat(currentDraggedIndex);
    } else {
        Log::Info("Imagem não foi colocada em uma posição válida.");
    }

    currentDraggedIndex = -1;
    isDragging = false;
}

void UIControl::OnPositionClicked(SceneObject* position) {
    if (!position) return;
    for (auto* child : LiveChildren(*position)) {
        if (child->CompareTag(kIdleTag)) {
            Log::Info("Já existe um CAT0_Idle nesta posição. Nenhuma ação realizada.");
            return;
        }
    }
    if (const int* placed = placedCats.Find(*position)) {
        // Copied because DestroyExistingChild erases the entry that `placed` points into.
        int index = *placed;
        if (musicManager) musicManager->RemoveCat(index);
        SetPaletteAlpha(index, 1);
        DestroyExistingChild(*position);
    }
    idlePrefab.Instantiate(GetEngine(), position);
    Log::Info("CAT0_Idle instanciado em: " + position->name);
}

void UIControl::ResetPositions() {
    if (musicManager)
        for (size_t i = 0; i < CatsPrefabs.size(); ++i) musicManager->RemoveCat(static_cast<int>(i));

    for (auto& positionRef : CatsPositions) {
        SceneObject* position = positionRef.Get();
        if (!position) continue;
        if (const int* placed = placedCats.Find(*position)) SetPaletteAlpha(*placed, 1);
        DestroyExistingChild(*position);
        idlePrefab.Instantiate(GetEngine(), position);
        Log::Info("CAT0_Idle restaurado em: " + position->name);
    }

    // Entries of positions skipped above, because their object is gone, are dropped here.
    placedCats.Clear();
    Log::Info("Todas as posições foram resetadas para CAT0_Idle e as imagens utilizadas foram reativadas.");
}
