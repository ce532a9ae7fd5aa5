#pragma once

// Deletes the wizard window at once, if there is one: the end of the program,
// where nothing returns to the event loop that would delete it later.
void DeleteWizardWindowNow();

// Whether the wizard window exists (it may be hidden, or waiting to be deleted).
bool WizardWindowExists();
