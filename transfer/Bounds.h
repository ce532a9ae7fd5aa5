#pragma once

#include <cstdint>

// How long and how large an update may be: defined by the settings object of
// the build variant that the program links (cmake/BuildSettings.cmake).

// Seconds that a whole update may take from its start, both requests and
// every retry included.
extern const std::int32_t DownloadDeadlineSeconds;
// The largest file accepted, in bytes; at most 2^31-1.
extern const std::int64_t LargestUpdate;
// Seconds within which an http response's headers must be complete after its
// request began, however steadily they trickle.
extern const std::int32_t HeaderTimeoutSeconds;
