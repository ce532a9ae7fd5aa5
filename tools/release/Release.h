#pragma once

#include <cstdint>
#include <vector>

// The commands of brelvo-release. Each returns the program's exit code:
// 0 done, 1 refused or failed, 2 for arguments that cannot be used.

// Signs file with minisign's default trusted comment (its name and the time),
// which the wizard requires.
int SignRelease(const char* secretKey, const char* file);

// Writes beside file, the new release, its compressed form (file + ".zst")
// and a patch from each of the released files (file + ".from-<the first 32
// hex digits of the released file's BLAKE2b-512>.zst"), with zstd; each is
// kept only once the wizard's own decoder makes file from it.
int CompressRelease(const char* file, const std::vector<const char*>& released);

// Fetches the release at url as the wizard does, trusting publicKeys (the
// wizard's key list: base64 lines or .pub files, separated by commas), beside
// a copy of installedFile where one is given, and prints in one line whether the
// wizard would install it and from what (a patch, the compressed file or the
// file itself) or, if not, why.
int CheckRelease(const char* publicKeys, const char* url, const char* installedFile);

// What a failure of the download means, in the maker's words.
const char* DescribeFailure(std::int32_t failure);
