/*
 * Holds the wizard's window handle and owns its control records, searched in the order they were
 * kept. This shared state has no lock.
 */
#include "platform/win32/Controls.h"

#include <utility>

namespace {

HWND WizardWindow = nullptr;
std::vector<std::unique_ptr<Control>> MadeControls;

}  // namespace

HWND WizardWindowHandle() { return WizardWindow; }

void SetWizardWindowHandle(HWND window) { WizardWindow = window; }

const std::vector<std::unique_ptr<Control>>& ControlsInOrder() { return MadeControls; }

// The pointer returned stays valid as the list grows, since the vector moves only the owning
// pointers; ForgetControls ends it.
Control* KeepControl(std::unique_ptr<Control> control) {
    MadeControls.push_back(std::move(control));
    return MadeControls.back().get();
}

void ForgetControls() { MadeControls.clear(); }

Control* FindControl(HWND window) {
    for (const auto& control : MadeControls) {
        if (control->Window == window) {
            return control.get();
        }
    }
    return nullptr;
}

Control* FindControl(UINT_PTR identifier) {
    for (const auto& control : MadeControls) {
        if (control->Identifier == identifier) {
            return control.get();
        }
    }
    return nullptr;
}
