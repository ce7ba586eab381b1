/*
 * Each frame it recounts the taken positions and touches the label only when the wording changes.
 */
#include "stage/PaletteHeader.h"

void PaletteHeader::OnFrame() {
    if (!control || !text) return;
    std::size_t positions = control->CatsPositions.size();
    full_ = positions > 0 && control->PlacedCats().Size() >= positions;
    const std::string& wanted = full_ ? fullText : openText;
    if (text->text != wanted) text->text = wanted;
}
