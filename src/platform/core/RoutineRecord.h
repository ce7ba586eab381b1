// The state the engine keeps for each routine it runs; shared by the engine's own files only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Engine.h"

namespace platform {

struct Engine::RoutineRecord {
    Routine::Handle handle;
    const Component* owner = nullptr;
    std::shared_ptr<RoutineControl> control;
    std::uint64_t suspendFrame = 0;
    bool executing = false;
    bool killed = false;    // stop requested while it was running; destroyed once it suspends
    bool finished = false;  // frame destroyed; removed at the next compaction
};

}  // namespace platform
