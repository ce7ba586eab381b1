// The player's hand on the stage: dragging cats from the palette onto stage positions, tapping placed cats
// away and resetting the stage, with the music loop told of every cat that arrives or leaves.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Template.h"
#include "platform/ui/UiRect.h"

namespace platform {
class Canvas;
class SceneObject;
class UiImage;
}  // namespace platform

class MusicManager;

// Which placed cat (palette index) stands on which stage position.
class PlacedCatMap {
  public:
    // The palette index recorded for the position, or nullptr.
    const int* Find(const platform::SceneObject& position) const;
    void Set(platform::SceneObject& position, int paletteIndex);
    bool Erase(const platform::SceneObject& position);
    void Clear() { entries_.clear(); }
    std::size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }

  private:
    std::vector<std::pair<platform::Ref<platform::SceneObject>, int>> entries_;
};

class UIControl : public platform::Component {
  public:
    std::vector<platform::Ref<platform::UiImage>> validImages;
    platform::Ref<platform::Canvas> canvas;
    std::vector<platform::Template> CatsPrefabs;
    std::vector<platform::Ref<platform::SceneObject>> CatsPositions;
    platform::Template idlePrefab;
    std::vector<platform::Ref<platform::UiImage>> draggableImages;
    platform::Ref<MusicManager> musicManager;
    platform::Template particleEffect;

    // Bound in the scene: pointer down on a palette image, the release, a tap on a position, the reset
    // control.
    void StartDrag(platform::UiImage* image);
    void EndDrag();
    void OnPositionClicked(platform::SceneObject* position);
    void ResetPositions();
    // A drop without the pointer (the number keys): cat `paletteIndex` onto position `positionIndex`, through
    // the same steps and log lines as a drag released there.
    void PlaceCat(int paletteIndex, int positionIndex);

    const platform::Ref<platform::UiImage>& OriginalImage() const { return originalImage; }
    const platform::Ref<platform::UiImage>& DraggedImage() const { return draggedImage; }
    bool IsDragging() const { return isDragging; }
    int CurrentDraggedIndex() const { return currentDraggedIndex; }
    const platform::Ref<platform::SceneObject>& HoveredPosition() const { return hoveredPosition; }
    const platform::Ref<platform::SceneObject>& CurrentCatInstance() const { return currentCatInstance; }
    const PlacedCatMap& PlacedCats() const { return placedCats; }

  protected:
    void OnFrame() override;

  private:
    void HandleHoverOverValidPosition(int index);
    void DisableExistingChild(platform::SceneObject& position);
    void RestoreChild(platform::SceneObject& position);
    void DestroyCurrentCatInstance();
    void DestroyExistingChild(platform::SceneObject& position);
    void SetPaletteAlpha(int paletteIndex, float alpha);

    platform::Ref<platform::UiImage> originalImage;
    platform::Ref<platform::UiImage> draggedImage;
    bool isDragging = false;
    int currentDraggedIndex = -1;
    platform::Ref<platform::SceneObject> hoveredPosition;
    platform::Ref<platform::SceneObject> currentCatInstance;
    PlacedCatMap placedCats;
    // Every frame of a drag resolves the canvas's and each position's rectangle: their chains are kept.
    platform::CanvasPath canvasPath_;
    std::vector<platform::CanvasPath> positionPaths_;
};
