// The stage's templates: a cat of the palette dancing to the song's beat, the idle cat on an empty position,
// and the burst that greets a drop.
#pragma once

#include <string>

#include "platform/core/Ref.h"
#include "platform/core/Template.h"
#include "stage/SongBeat.h"

platform::Template CatTemplate(int paletteIndex, const std::string& art, platform::Ref<SongBeat> beat);
platform::Template IdleCatTemplate();
platform::Template DropEffectTemplate();
