#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "transfer/trust/Signature.h"

// The accepted signature of the release installed last, kept beside it as
// "<name>.minisig": its timestamp is the floor of the next update.

std::string ReceiptName(std::string_view fileName);

// Reads into floor the timestamp of the receipt of fileName in folder, once
// the key of keys that its key id names has verified it, so that a receipt
// of the key before a rotation keeps its floor. No receipt is no floor, and
// so is one that is malformed, made by a key that keys no longer holds, of
// another file or without a timestamp (said on stderr): whoever could alter
// it could as well remove it, and a refusal would shut out every update
// after a change of key. A timestamp more than a day ahead
// of this computer's clock is no floor either (said on stderr), so that one
// release of a maker's wrong clock, or a clock set far back here, shuts out
// no later one. False, said on stderr, when the receipt is there but is not
// a regular file that can be read. Nor is a receipt of a release other than
// the file installed (said on stderr): a failure between the receipt's
// renaming and the file's leaves the next release's receipt beside the old
// file, whose floor the build's then is. installedHash is the installed
// file's BLAKE2b-512, none when it could not be read.
bool ReadFloor(const std::string& folder, std::string_view fileName, std::span<const PublicKey> keys,
               const std::optional<FileHash>& installedHash, std::optional<std::int64_t>& floor);
