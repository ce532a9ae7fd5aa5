#pragma once

#include <string_view>

// Tells of a fault that nobody else would hear of, on stderr; the wizard
// reports no error to the user. The message is UTF-8.
void ReportFault(std::string_view message);
