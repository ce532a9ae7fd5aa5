#pragma once

#include <QObject>

#include "platform/runtime/NativeWindow.h"

// The wizard window over Qt Widgets. Its controls are the QObjects it made:
// widgets, and a QTimer for a timer. It makes them in WindowBuilder.cpp and
// reads and writes them in Properties.cpp.
class QtWindowSystem final : public NativeWindow {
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

// Every control goes through NativeControl as its QObject.
inline QObject* ObjectOf(NativeControl control) { return static_cast<QObject*>(control); }
inline NativeControl ControlOf(QObject* object) { return object; }
