#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "platform/WindowDescription.h"

// The controls of the wizard window by name, as the window builder made them.

// The dynamic property in which a progress bar keeps the position last
// written; it shows that position clamped to its range.
inline constexpr const char* WrittenPosition = "brelvoWrittenPosition";

// The dynamic property in which a button keeps the moment, in milliseconds of
// QDeadlineTimer's clock, before which it ignores clicks.
inline constexpr const char* ClicksIgnoredUntil = "brelvoClicksIgnoredUntil";

struct Control {
    ControlKind Kind;
    QObject* Object;
};

void RememberControl(const QString& name, ControlKind kind, QObject* object);
void ForgetControls();

// The control of that name while it exists.
std::optional<Control> LookUpControl(const QString& name);
