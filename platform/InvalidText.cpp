/*
 * Sends the two fixed reports to ReportFault, the second with the affected string in front.
 */
#include "platform/InvalidText.h"

#include <string>

#include "platform/Fault.h"

void ReportUndecodableText() { ReportFault(UndecodableTextReport); }

void ReportUnencodableText(std::string_view string) {
    ReportFault(std::string(string).append(UnencodableTextReport));
}
