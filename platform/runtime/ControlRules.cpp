#include "platform/runtime/ControlRules.h"

const char* PropertyName(Property property) {
    switch (property) {
        case Property::Visible: return "visible";
        case Property::Disabled: return "disabled";
        case Property::Caption: return "caption";
        case Property::Content: return "content";
        case Property::Position: return "position";
        case Property::CurrentPage: return "current page";
        case Property::TabStop: return "tab stop";
    }
    return "unknown property";
}

bool IsTextProperty(Property property) { return property == Property::Caption || property == Property::Content; }

bool HasProperty(ControlKind kind, Property property) {
    switch (property) {
        case Property::Visible:
        case Property::Disabled:
            return kind != ControlKind::Timer;
        case Property::Caption:
            return kind == ControlKind::Button || kind == ControlKind::Label || kind == ControlKind::TransparentLabel ||
                   kind == ControlKind::CheckBox;
        case Property::Content: return kind == ControlKind::EditBox;
        case Property::Position: return kind == ControlKind::ProgressBar;
        case Property::CurrentPage: return kind == ControlKind::TabControl;
        case Property::TabStop: return kind == ControlKind::Button;
    }
    return false;
}

std::optional<std::string> PropertyAccessFault(std::string_view control, ControlKind kind, Property property,
                                               bool text) {
    // Tested first, so asking an edit box for its caption reports a missing property, whichever
    // kind of value was asked for.
    if (!HasProperty(kind, property)) {
        return "control " + std::string(control) + " has no " + PropertyName(property) + " property";
    }
    // Reading Position as a text compares false with true, and the message says it is an integer,
    // not a text.
    if (IsTextProperty(property) != text) {
        return std::string("the ") + PropertyName(property) + " property of " + std::string(control) + " is " +
               (text ? "an integer, not a text" : "a text, not an integer");
    }
    return std::nullopt;
}
