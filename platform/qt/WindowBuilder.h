#pragma once

// Deletes the wizard window at once, if there is one: the end of the program,
// where nothing returns to the event loop that would delete it later.
void DeleteWizardWindowNow();

// Whether the wizard window exists (it may be hidden, or waiting to be deleted).
bool WizardWindowExists();

// The keyboard focus stays on a shown, enabled button: after a write that
// hides or disables the focused control it moves on to the first one, in the
// description's order, that can take it; with toFirst (a page switch) it goes
// there whatever it was on.
void KeepFocusReachable(bool toFirst);
