#pragma once

#include <QFont>

#include "platform/WindowDescription.h"

// The window's default control font: one that holds every character of the
// wizard's texts, small enough for the 11-pixel percentage label.
QFont DefaultControlFont();

// The font a control describes, on top of the default control font. A family
// that is not installed gives way to the Chinese font of the default.
QFont ControlFont(const FontDescription& description);
