#include <QApplication>
#include <QWidget>
#include <csignal>

#include "tests/runtime/DriverWindowSystem.h"

void CloseFromTheFrame() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        window->close();
    }
}

// A log-out ends the programs of the session with SIGTERM.
bool EndTheSession() {
    std::raise(SIGTERM);
    return false;
}

const bool PostedWorkHoldsTimersBack = false;
