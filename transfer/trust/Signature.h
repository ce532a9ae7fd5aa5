#pragma once

// transfer/trust/ owns deciding whether fetched bytes may be installed: minisign
// keys and signatures (Signature), the release stamp of a trusted comment and
// its floor (ReleaseStamp), the receipt of the release installed last
// (Receipt), the file's hash taken while it arrives (FileHasher), and the
// BLAKE2b and Ed25519 primitives, one implementation per crypto library
// (Crypto).

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// minisign keys and signatures.

// Larger than any signature the minisign tool makes.
constexpr std::size_t SignatureSizeLimit = 4096;

struct PublicKey {
    std::array<unsigned char, 8> KeyId;
    std::array<unsigned char, 32> Key;
};

// Only the prehashed form ("ED": made over the BLAKE2b-512 of the file) is
// read. The algorithm bytes are not covered by the global signature, so a
// legacy form ("Ed", over the file itself) would let anyone relabel a
// prehashed signature and have the 64-byte hash installed as the file.
struct Signature {
    std::array<unsigned char, 8> KeyId;
    std::array<unsigned char, 64> FileSignature;
    std::string TrustedComment;
    // Over FileSignature followed by TrustedComment.
    std::array<unsigned char, 64> GlobalSignature;
};

using FileHash = std::array<unsigned char, 64>;

// The base64 line of a minisign public key file.
std::optional<PublicKey> ReadPublicKey(std::string_view line);

// The most keys a build trusts at once: the current one, the next one and a
// standby kept offline.
constexpr std::size_t MostTrustedKeys = 3;
// Separates the base64 lines of a list of trusted keys.
constexpr char KeyListSeparator = ',';

// The keys of a list of base64 lines separated by KeyListSeparator, without
// spaces; empty when an entry is no key, when there are more than
// MostTrustedKeys, or when two share a key id, which could then not choose
// between them.
std::optional<std::vector<PublicKey>> ReadPublicKeys(std::string_view list);

// The key of keys that the signature's key id names; null when none does.
// The id chooses: no other key is tried.
const PublicKey* KeyNamedBy(const Signature& signature, std::span<const PublicKey> keys);

// A key id as minisign prints it ("minisign public key 1A2B...").
std::string KeyIdText(const std::array<unsigned char, 8>& keyId);

// The text of a .minisig file in the prehashed form; only its form is checked.
std::optional<Signature> ReadSignature(std::string_view text);

// Whether key made the signature: its key id, and the signature over its
// trusted comment.
bool IsMadeBy(const Signature& signature, const PublicKey& key);

// Whether the signature, made by key, covers the file whose hash this is.
bool Covers(const Signature& signature, const PublicKey& key, const FileHash& hash);
