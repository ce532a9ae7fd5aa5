#pragma once

#include "platform/runtime/WindowSystem.h"
#include "platform/win32/Controls.h"

// The wizard window over the Windows API. Its controls are the Control
// records it made; it makes them in WindowBuilder.cpp and reads and writes
// them in Properties.cpp.

inline Control* ControlOf(NativeControl control) { return static_cast<Control*>(control); }
