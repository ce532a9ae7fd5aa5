#pragma once

#include <QObject>

#include "platform/runtime/WindowSystem.h"

// The wizard window over Qt Widgets. Its controls are the QObjects it made:
// widgets, and a QTimer for a timer. It makes them in WindowBuilder.cpp and
// reads and writes them in Properties.cpp.

// Every control goes through NativeControl as its QObject.
inline QObject* ObjectOf(NativeControl control) { return static_cast<QObject*>(control); }
inline NativeControl ControlOf(QObject* object) { return object; }
