#pragma once

#include <cstdint>

// Follows the download's events: remembers the size, and once the download
// has ended turns the busy button into the run button. A failure also empties
// the progress display and names its reason in the notice. Returns 0.
std::int32_t DownloadEventHandler(std::int32_t code, std::int32_t, std::int32_t value, std::int32_t,
                                  std::int32_t);
