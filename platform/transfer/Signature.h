#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// minisign keys and signatures, checked with libsodium.

struct PublicKey {
    std::array<unsigned char, 8> KeyId;
    std::array<unsigned char, 32> Key;
};

struct Signature {
    // "ED": made over the BLAKE2b-512 of the file; "Ed" (legacy): over the file.
    bool Prehashed;
    std::array<unsigned char, 8> KeyId;
    std::array<unsigned char, 64> FileSignature;
    std::string TrustedComment;
    // Over FileSignature followed by TrustedComment.
    std::array<unsigned char, 64> GlobalSignature;
};

using FileHash = std::array<unsigned char, 64>;

// The base64 line of a minisign public key file.
std::optional<PublicKey> ReadPublicKey(std::string_view line);

// The text of a .minisig file; only its form is checked.
std::optional<Signature> ReadSignature(std::string_view text);

// Whether key made the signature: its key id, and the signature over its
// trusted comment.
bool IsMadeBy(const Signature& signature, const PublicKey& key);

// Whether the signature, made by key, covers message: the file's content for
// a legacy signature, its FileHash for a prehashed one.
bool Covers(const Signature& signature, const PublicKey& key, const unsigned char* message, std::size_t size);
