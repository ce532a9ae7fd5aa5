#pragma once

#include <curl/curl.h>

// What the system adds to curl's own settings of a transfer.

// Once for each handle; false when curl refused a setting.
bool ConfigureSystemTransfer(CURL* handle);
