#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

// The primitives that minisign signatures rest on. Each build links one
// implementation of them; a fault of the implementation itself is reported
// (platform/Fault.h) and makes the operation fail.

using Blake2b512Digest = std::array<unsigned char, 64>;

// Whether the implementation has started with what the check needs; false,
// said on stderr, when it cannot. Asked before anything else.
bool CryptoStarts();

// BLAKE2b with a 64-byte digest, no key, fed in pieces.
class Blake2b512 {
public:
    Blake2b512();
    ~Blake2b512();
    Blake2b512(const Blake2b512&) = delete;
    Blake2b512& operator=(const Blake2b512&) = delete;

    void Update(std::span<const unsigned char> data);
    // The digest of everything fed; empty after a fault. Call it once.
    std::optional<Blake2b512Digest> Finish();

private:
    struct State;
    std::unique_ptr<State> Hash;
};

// Whether signature is key's Ed25519 signature of message.
bool VerifyEd25519(std::span<const unsigned char, 64> signature, std::span<const unsigned char> message,
                   std::span<const unsigned char, 32> key);

// Decodes text, standard base64 with "=" padding, into output; true only when
// the whole of text is the canonical encoding of exactly output.size() bytes
// (at least one).
bool DecodeBase64(std::string_view text, std::span<unsigned char> output);
