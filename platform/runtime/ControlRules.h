#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Runtime.h"

// Which control has which property, and of which kind of value: the same
// on every window system.

const char* PropertyName(Property property);
bool IsTextProperty(Property property);
bool HasProperty(ControlKind kind, Property property);

// Why a control (named in UTF-8) of that kind cannot be accessed for that
// property with a text (or an integer); nothing when it can.
std::optional<std::string> PropertyAccessFault(std::string_view control, ControlKind kind, Property property,
                                               bool text);
