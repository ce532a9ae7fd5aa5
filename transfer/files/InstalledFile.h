#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The whole of the file installed at path, read to be the base of a patch and
// to be compared with the receipt. Empty when it is missing, is no regular
// file, is larger than limit bytes or cannot be read (said on stderr but for
// a missing one): an update then fetches the whole file. Nothing is allocated
// before its size is known to be within limit.
std::optional<std::string> ReadInstalledFile(const std::string& path, std::int64_t limit);
