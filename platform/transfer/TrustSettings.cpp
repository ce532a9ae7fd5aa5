#include "BuildSettings.h"
#include "platform/transfer/Trust.h"

const char* const UpdatePublicKey = BRELVO_UPDATE_PUBLIC_KEY;
const bool AllowUnsignedUpdates = BRELVO_ALLOW_UNSIGNED_UPDATES;
const char* const CertificateAuthorities = nullptr;
