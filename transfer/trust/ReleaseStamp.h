#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What a release's signature says of it in its trusted comment, written as
// minisign writes it by default: tab-separated fields, "timestamp:<unix
// seconds>", "file:<name>" and "hashed". The comment is covered by the
// signature, the algorithm bytes and the untrusted comment are not.
struct ReleaseStamp {
    std::int64_t Timestamp = 0;
    std::string FileName;
};

// The timestamp and file fields of a trusted comment; empty when either is
// missing, given twice or not readable. Other fields are left alone.
std::optional<ReleaseStamp> ReadReleaseStamp(std::string_view trustedComment);

struct ReleaseRefusal {
    // Signed for the right file, but before the floor.
    bool Older;
    std::string Reason;
};

// Why the release so stamped may not be installed as fileName where the
// release installed last was stamped at floor (none when nothing says);
// empty when it may. An equal timestamp is the same release served again.
std::optional<ReleaseRefusal> RefuseRelease(const ReleaseStamp& stamp, std::string_view fileName,
                                            std::optional<std::int64_t> floor);

// Whether a release stamped at timestamp lies more than a day ahead of the
// clock: a wrong clock of its maker, or of this computer. Such a stamp sets no
// floor, which would otherwise shut out every later release.
bool IsAheadOfTheClock(std::int64_t timestamp);
