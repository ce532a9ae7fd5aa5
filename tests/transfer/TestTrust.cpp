#include "platform/transfer/Trust.h"

// The trust of a test build, given by its compile definitions.
const char* const UpdatePublicKey = TEST_UPDATE_PUBLIC_KEY;
const bool AllowUnsignedUpdates = TEST_ALLOW_UNSIGNED_UPDATES;
const char* const CertificateAuthorities = TEST_CERTIFICATE_AUTHORITIES;
