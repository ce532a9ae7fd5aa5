#pragma once

#include "platform/runtime/NativeWindow.h"
#include "platform/win32/Controls.h"

// The wizard window over the Windows API. Its controls are the Control
// records it made; it makes them in WindowBuilder.cpp and reads and writes
// them in Properties.cpp.
class Win32WindowSystem final : public NativeWindow {
public:
    bool Started() const override;
    bool OnInterfaceThread() const override;
    std::string MessageText(const char* text) const override;
    std::chrono::milliseconds DoubleClickInterval() const override;

    bool WindowExists() const override;
    bool MakeWindow(const WindowDescription& window) override;
    NativeControl MakeControl(const ControlDescription& control, NativeControl parent, int page) override;
    void ShowWindow() override;
    void StartTimer(NativeControl timer) override;
    void KeepFocusReachable(bool toFirst) override;

    std::int32_t ReadNative(NativeControl control, Property property) override;
    void WriteNative(NativeControl control, ControlKind kind, Property property, std::int32_t value) override;
    Text ReadNativeText(NativeControl control, ControlKind kind, Property property) override;
    void WriteNativeText(NativeControl control, ControlKind kind, Property property, const char* text) override;
    Text ListItemText(NativeControl list, std::int32_t index) override;
};

inline Control* ControlOf(NativeControl control) { return static_cast<Control*>(control); }
