#pragma once

#include <QString>

#include "platform/Fault.h"
#include "platform/Text.h"

// Where the run time meets Qt: its GB18030 texts become Qt's UTF-16 strings
// and back, and faults that nobody else would hear of go to stderr.

// A null text decodes as the empty string.
QString DecodeText(const char* text);
Text EncodeText(const QString& string);

// Tells of a caller's fault on stderr; the wizard reports no error to the user.
void ReportFault(const QString& message);
