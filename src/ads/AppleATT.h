// Stands in the scene for the prompt that asks permission to track the user across apps on one phone
// system; on this desktop it does nothing.
#pragma once

#include "platform/core/Component.h"

class AppleATT : public platform::Component {};
