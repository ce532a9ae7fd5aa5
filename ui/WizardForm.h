#pragma once

#include "platform/WindowDescription.h"

// The wizard window and its 18 controls.
extern const WindowDescription WizardWindow;

// The window's creation step: the Start button shown, the busy/Run button hidden.
void CreationStep();
