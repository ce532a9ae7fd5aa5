#include "platform/transfer/Trust.h"

// The benchmark's files are signed like real updates, with the key made for it.
const char* const UpdatePublicKey = BENCH_UPDATE_PUBLIC_KEY;
const bool AllowUnsignedUpdates = false;
const char* const CertificateAuthorities = nullptr;
