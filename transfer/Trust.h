#pragma once

#include <cstdint>

// What one download trusts.
struct DownloadTrust {
    // The base64 lines of the minisign public keys that sign updates (at
    // most MostTrustedKeys, separated by KeyListSeparator); "" for none.
    const char* UpdatePublicKey;
    // Whether a download without a key installs unchecked.
    bool AllowUnsignedUpdates;
    // A file of certificate authorities to trust instead of the system's
    // store; null for the store.
    const char* CertificateAuthorities;
    // The release floor where no receipt sets one: the unix time of the
    // release the maker ships; 0 for none.
    std::int64_t MinimumReleaseTimestamp;
};

// What a build trusts: defined by the settings object of the build variant
// that the program links (cmake/BuildSettings.cmake).

// The base64 lines of the minisign public keys that sign updates, separated
// by commas; "" for none.
extern const char* const UpdatePublicKey;
// Whether a build without a key installs updates unchecked.
extern const bool AllowUnsignedUpdates;
// A file of certificate authorities to trust instead of the system's; null
// for the system's store.
extern const char* const CertificateAuthorities;
// The release floor where no receipt sets one; 0 for none.
extern const std::int64_t MinimumReleaseTimestamp;
