#include "ui/Navigation.h"

#include "platform/Runtime.h"

void NextStep() {
    // The old Brelvo stays where it is: the download replaces it only once
    // the new one is complete and verified.
    WriteProperty("选择夹1", Property::CurrentPage, 1);
}

void ExitStep() {
    HideWizardWindow();
    EndProgram(0);
}

void RunStep() {
    RunProgram("Brelvo.exe", false);
    DestroyWizardWindow();
}
