#include "platform/transfer/Trust.h"

// The values are compile definitions of the build variant.
constinit const char* const UpdatePublicKey = BRELVO_UPDATE_PUBLIC_KEY;
constinit const bool AllowUnsignedUpdates = BRELVO_ALLOW_UNSIGNED_UPDATES;
constinit const char* const CertificateAuthorities = BRELVO_CERTIFICATE_AUTHORITIES;
