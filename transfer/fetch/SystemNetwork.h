#pragma once

#include <curl/curl.h>

#include <string>

// What the system adds to curl's own settings of a transfer.

// Once for each handle; false when curl refused a setting.
bool ConfigureSystemTransfer(CURL* handle);

// Before each request, the proxy that the system's settings choose for url:
// proxy is its address, or empty when the request goes direct or curl finds
// the proxy itself. False when curl refused a setting.
bool ChooseSystemProxy(CURL* handle, const std::string& url, std::string& proxy);
