#include "app/DisplaySetup.h"

#include <memory>

#include "platform/input/PointerInput.h"

bool InstallDisplay(platform::Engine& engine, const AppOptions&) {
    engine.GetServices().Set(std::make_shared<platform::PointerInput>());
    return true;
}
