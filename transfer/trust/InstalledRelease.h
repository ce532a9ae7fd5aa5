#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "transfer/trust/Signature.h"

// What the release installed now says about the one being offered: whether
// it is the same, and under which name a patch from it is published.

// The BLAKE2b-512 of content; empty after a fault of the crypto library.
std::optional<FileHash> HashOf(std::string_view content);

// The first 32 hex digits, lower case, of hash: what the name of a patch made
// against that file carries.
std::string PatchBaseDigits(const FileHash& hash);

// Whether the release installed is the one signature (the served text) signs:
// its receipt in folder is byte for byte that text, and signature, made by
// key, covers the installed file's hash.
bool IsInstalledRelease(const std::string& folder, std::string_view fileName, std::string_view signatureText,
                        const Signature& signature, const PublicKey& key, const FileHash& installedHash);
