#pragma once

// What a build trusts. The product takes these from its build settings;
// tests link the library with values of their own.

// The base64 line of the minisign public key that signs updates; "" for none.
extern const char* const UpdatePublicKey;
// Whether a build without a key installs updates unchecked.
extern const bool AllowUnsignedUpdates;
// A file of certificate authorities to trust instead of the system's; null
// for the system's store.
extern const char* const CertificateAuthorities;
