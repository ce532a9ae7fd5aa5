/*
 * Gives the build's trust and limits their values. The headers are needed for linking: without an
 * earlier extern declaration, a const at namespace scope stays private to its own file.
 */
#include "transfer/Bounds.h"
#include "transfer/Trust.h"

// The values are compile definitions of the build variant.
constinit const char* const UpdatePublicKey = BRELVO_UPDATE_PUBLIC_KEY;
constinit const bool AllowUnsignedUpdates = BRELVO_ALLOW_UNSIGNED_UPDATES;
constinit const char* const CertificateAuthorities = BRELVO_CERTIFICATE_AUTHORITIES;
constinit const std::int64_t MinimumReleaseTimestamp = BRELVO_MINIMUM_RELEASE_TIMESTAMP;
constinit const std::int32_t DownloadDeadlineSeconds = BRELVO_DOWNLOAD_DEADLINE_SECONDS;
constinit const std::int64_t LargestUpdate = BRELVO_LARGEST_UPDATE;
constinit const std::int32_t HeaderTimeoutSeconds = BRELVO_HEADER_TIMEOUT_SECONDS;
