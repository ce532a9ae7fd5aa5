// The run time's window calls, made by the shared half over this build's
// window system.
#include "platform/runtime/WindowCore.h"
#include "platform/runtime/WindowSystem.h"

// Both objects are made on the first call, the system first because the core keeps a reference to
// it; they are destroyed in reverse order, so that reference stays valid.
WindowCore& TheWindowCore() {
    static WindowSystem system;
    static WindowCore core(system);
    return core;
}

void LoadWindow(const WindowDescription& window) { TheWindowCore().Load(window); }

std::int32_t ReadProperty(const char* control, Property property) { return TheWindowCore().Read(control, property); }

Text ReadTextProperty(const char* control, Property property) { return TheWindowCore().ReadText(control, property); }

// The value's type picks the overload; a property of the other kind is reported and nothing is
// written.
void WriteProperty(const char* control, Property property, std::int32_t value) {
    TheWindowCore().Write(control, property, value);
}

void WriteProperty(const char* control, Property property, const char* text) {
    TheWindowCore().WriteText(control, property, text);
}

Text GetListItemText(const char* control, std::int32_t index) { return TheWindowCore().ListItemText(control, index); }
