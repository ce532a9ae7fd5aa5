/*
 * Carries out on real windows what WindowCore has decided. WindowCore checks names, kinds and page
 * numbers first and passes on the handles that MakeControl returned. While loading it calls
 * MakeWindow, MakeControl for each control, ShowWindow, KeepFocusReachable and StartTimer, in that
 * order.
 */
#pragma once

#include "platform/runtime/NativeWindow.h"

// The window system of this build. Each backend defines these members over
// its own toolkit (platform/qt, platform/win32); a build links one of them.
class WindowSystem final : public NativeWindow {
public:
    bool Started() const override;
    bool OnInterfaceThread() const override;
    std::string MessageText(const char* text) const override;
    std::chrono::milliseconds DoubleClickInterval() const override;

    bool WindowExists() const override;
    bool MakeWindow(const WindowDescription& window) override;
    // A null result makes WindowCore leave the control out. A null parent stands for the client
    // area, and page is -1 except on a tab control.
    NativeControl MakeControl(const ControlDescription& control, NativeControl parent, int page) override;
    void ShowWindow() override;
    void StartTimer(NativeControl timer) override;
    // WindowCore passes true only after a page switch.
    void KeepFocusReachable(bool toFirst) override;

    bool IsShown(NativeControl control) override;
    bool IsDisabled(NativeControl control) override;
    void Show(NativeControl control, bool shown) override;
    void Disable(NativeControl control, bool disabled) override;
    bool IsTabStop(NativeControl button) override;
    void SetTabStop(NativeControl button, bool tabStop) override;
    void ShowPosition(NativeControl bar, std::int32_t position) override;
    int CurrentPage(NativeControl tabControl) override;
    void ShowPage(NativeControl tabControl, int page) override;
    Text ReadNativeText(NativeControl control, ControlKind kind, Property property) override;
    void WriteNativeText(NativeControl control, ControlKind kind, Property property, const char* text) override;
    Text ListItemText(NativeControl list, std::int32_t index) override;
};
