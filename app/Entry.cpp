#include "app/Entry.h"

#include <cfenv>

#include "download/DownloadSettings.h"
#include "platform/Runtime.h"
#include "ui/WizardForm.h"

void ProgramEntry() {
    // Round to nearest with every exception masked: no floating-point operation traps.
    std::fesetenv(FE_DFL_ENV);
    CreateDownloadState();
    RegisterShutdownRoutine(ShutdownRoutine);
    LoadWindow(WizardWindow);
    RunMessageLoop();
    EndProgram(0);
}
