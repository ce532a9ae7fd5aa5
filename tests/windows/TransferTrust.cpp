#include "platform/transfer/Trust.h"

// The trust of the Windows transfer tests, given by their compile definitions.
const char* const UpdatePublicKey = TEST_UPDATE_PUBLIC_KEY;
const bool AllowUnsignedUpdates = false;
const char* const CertificateAuthorities = nullptr;
