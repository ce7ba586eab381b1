// Built only by the build-fence test: game code (here, as if in the stage) that reaches for an app header.
// Its build must stop at the app include, as the game's include path leaves the app out.
#include "stage/GameManager.h"

// The first header reached from here compiles; this one must not be found.
#include "app/ConfigFile.h"
