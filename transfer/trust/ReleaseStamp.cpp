/*
 * Reads the signing time and file name out of a trusted comment and judges them. ReadReleaseStamp
 * splits the comment at tabs and needs both fields, each once; RefuseRelease compares the result
 * with the expected name and the floor, and IsAheadOfTheClock compares a time with the system
 * clock.
 */
#include "transfer/trust/ReleaseStamp.h"

#include <algorithm>
#include <charconv>
#include <chrono>

namespace {

constexpr std::string_view TimestampKey = "timestamp:";
constexpr std::string_view FileKey = "file:";
// How far ahead of the clock a timestamp may lie: clocks that are set by
// hand are wrong by hours.
constexpr std::int64_t ClockTolerance = 24 * 60 * 60;

// Unsigned decimal digits only, so that "+5" or " 5" is no timestamp.
std::optional<std::int64_t> ReadSeconds(std::string_view text) {
    std::int64_t seconds = 0;
    // std::from_chars would take a leading minus sign, so the first character is checked here.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return seconds;
}

}  // namespace

std::optional<ReleaseStamp> ReadReleaseStamp(std::string_view trustedComment) {
    std::optional<std::int64_t> timestamp;
    std::optional<std::string> fileName;
    for (std::size_t start = 0; start <= trustedComment.size();) {
        // For "timestamp:100", a tab and "file:a.exe", 24 characters in all, the tab is at 13 and
        // the second field starts at 14; with no further tab it ends at 24, and start becomes 25,
        // which ends the loop.
        const std::size_t tab = std::min(trustedComment.find('\t', start), trustedComment.size());
        const std::string_view field = trustedComment.substr(start, tab - start);
        start = tab + 1;
        // A repeated field or a bad number makes the whole comment unusable; unknown fields are
        // passed over.
        if (field.starts_with(TimestampKey)) {
            if (timestamp) {
                return std::nullopt;
            }
            timestamp = ReadSeconds(field.substr(TimestampKey.size()));
            if (!timestamp) {
                return std::nullopt;
            }
        } else if (field.starts_with(FileKey)) {
            if (fileName) {
                return std::nullopt;
            }
            fileName = std::string(field.substr(FileKey.size()));
        }
    }
    if (!timestamp || !fileName) {
        return std::nullopt;
    }
    return ReleaseStamp{*timestamp, std::move(*fileName)};
}

std::optional<ReleaseRefusal> RefuseRelease(const ReleaseStamp& stamp, std::string_view fileName,
                                            std::optional<std::int64_t> floor) {
    if (stamp.FileName != fileName) {
        return ReleaseRefusal{false, "it is signed as " + stamp.FileName + ", not as " + std::string(fileName)};
    }
    // An equal time passes, so the release installed last may be installed again.
    if (floor && stamp.Timestamp < *floor) {
        return ReleaseRefusal{true, "it was signed at " + std::to_string(stamp.Timestamp) +
                                        ", before the release installed last (" + std::to_string(*floor) + ")"};
    }
    return std::nullopt;
}

bool IsAheadOfTheClock(std::int64_t timestamp) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The first comparison keeps the subtraction from overflowing for a very negative timestamp.
    // 86,400 seconds ahead is still tolerated; 86,401 is not.
    return timestamp > now && timestamp - now > ClockTolerance;
}
