#include "platform/transfer/Trust.h"

// The trust of the Windows transfer tests, given by their compile definitions.
const char* const UpdatePublicKey = TEST_UPDATE_PUBLIC_KEY;
const bool AllowUnsignedUpdates = false;
// Wine's Schannel accepts a root that nothing trusts unless curl checks the
// chain against a file of authorities itself.
const char* const CertificateAuthorities = "Z:" TEST_SERVER_STATE "/authorities.pem";
