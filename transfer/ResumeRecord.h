#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What a download keeps beside the file it has begun (StagingFile::OpenKept),
// so that a later run can ask for the rest: the signature the file belongs
// to, its address, its server's strong validator and its size. The next run
// reads it as outside input: strictly, and no larger than a record can be.
struct ResumeRecord {
    // The text of the .minisig, byte for byte.
    std::string Signature;
    std::string Url;
    std::string Validator;
    std::int64_t Total = 0;
    // When it was written, in unix seconds.
    std::int64_t Written = 0;
};

// A record older than this belongs to a download given up on.
constexpr std::int64_t LongestResumeSeconds = 7 * 24 * 60 * 60;

// The name of the record of fileName's kept file, beside it.
std::string ResumeRecordName(std::string_view fileName);

std::string WriteResumeRecord(const ResumeRecord& record);
// Empty unless text is a whole record as WriteResumeRecord writes it.
std::optional<ResumeRecord> ReadResumeRecord(std::string_view text);

// The record of fileName in folder; empty when there is none, or none that
// can be read (said on stderr).
std::optional<ResumeRecord> LoadResumeRecord(const std::string& folder, std::string_view fileName);
// Puts record in place of fileName's in folder, whole or not at all; false,
// said on stderr, when it could not.
bool StoreResumeRecord(const std::string& folder, std::string_view fileName, const ResumeRecord& record);
