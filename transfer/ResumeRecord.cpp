/*
 * Turns a ResumeRecord into text and back, and keeps that text in a file beside the download.
 * Storing formats the record and puts it in place through a StagingFile; loading reads a bounded
 * amount and parses it strictly. The parser's helpers share one view and consume it from the
 * front, so fields are read in exactly the order they are written. The signature comes last, as
 * raw bytes behind its length, because it may hold line breaks of its own.
 */
#include "transfer/ResumeRecord.h"

#include <algorithm>
#include <charconv>

#include "platform/Fault.h"
#include "transfer/fetch/Fetch.h"
#include "transfer/files/StagingFile.h"
#include "transfer/trust/Signature.h"

namespace {

// The line break is part of the heading, so a first line that merely begins like it, such as one
// ending in "10", does not match.
constexpr std::string_view RecordHeading = "brelvo resume 1\n";
// Far longer than any update address, and the bound of the whole record.
constexpr std::size_t LongestUrl = 8192;
// The 256 covers the keys, spaces, line breaks and three numbers of up to 19 digits, which take
// 100 bytes at most.
constexpr std::size_t LongestRecord = RecordHeading.size() + LongestUrl + LongestValidator + SignatureSizeLimit + 256;

// The value of the line "<key> <value>\n" at the start of text, which then
// moves past it; empty when it is not there or holds a control character.
std::optional<std::string_view> TakeLine(std::string_view& text, std::string_view key, std::size_t longest) {
    // The size test must come before the index: a text that ends right after the key has no byte
    // there to look at.
    if (!text.starts_with(key) || text.size() <= key.size() || text[key.size()] != ' ') {
        return std::nullopt;
    }
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    // For "total 42\n" the break is at 8, so the value starts at 6 and is 8 - 5 - 1 = 2 long.
    const std::string_view value = text.substr(key.size() + 1, end - key.size() - 1);
    if (value.empty() || value.size() > longest ||
        std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        return std::nullopt;
    }
    text.remove_prefix(end + 1);
    return value;
}

// Decimal digits only, without a sign or a leading zero.
std::optional<std::int64_t> TakeNumber(std::string_view& text, std::string_view key) {
    // The largest 64-bit value has 19 digits. A larger number of the same length, such as
    // 9999999999999999999, gets past this bound and is refused by from_chars as out of range.
    const std::optional<std::string_view> digits = TakeLine(text, key, 19);
    if (!digits || (digits->size() > 1 && digits->front() == '0') ||
        !std::all_of(digits->begin(), digits->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(digits->data(), digits->data() + digits->size(), number);
    if (error != std::errc() || end != digits->data() + digits->size()) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

// No longer than the receipt's name, so that the longest name a folder takes
// stays the same.
std::string ResumeRecordName(std::string_view fileName) { return "." + std::string(fileName) + ".resume"; }

std::string WriteResumeRecord(const ResumeRecord& record) {
    return std::string(RecordHeading) + "url " + record.Url + "\nvalidator " + record.Validator + "\ntotal " +
           std::to_string(record.Total) + "\nwritten " + std::to_string(record.Written) + "\nsignature " +
           std::to_string(record.Signature.size()) + "\n" + record.Signature;
}

std::optional<ResumeRecord> ReadResumeRecord(std::string_view text) {
    if (text.size() > LongestRecord || !text.starts_with(RecordHeading)) {
        return std::nullopt;
    }
    text.remove_prefix(RecordHeading.size());
    ResumeRecord record;
    // Each field is tried only if the one before it was read, so a length at the end means that
    // all five are there.
    const std::optional<std::string_view> url = TakeLine(text, "url", LongestUrl);
    const std::optional<std::string_view> validator = url ? TakeLine(text, "validator", LongestValidator) : std::nullopt;
    const std::optional<std::int64_t> total = validator ? TakeNumber(text, "total") : std::nullopt;
    const std::optional<std::int64_t> written = total ? TakeNumber(text, "written") : std::nullopt;
    const std::optional<std::int64_t> length = written ? TakeNumber(text, "signature") : std::nullopt;
    const auto printable = [](char c) { return c >= 0x20 && c <= 0x7e; };
    // The signature must fill the remaining text exactly: a cut-off record and one with bytes
    // added are both refused.
    if (!length || !std::all_of(validator->begin(), validator->end(), printable) || *total == 0 || *length == 0 || static_cast<std::uint64_t>(*length) > SignatureSizeLimit ||
        text.size() != static_cast<std::size_t>(*length)) {
        return std::nullopt;
    }
    record.Url = *url;
    record.Validator = *validator;
    record.Total = *total;
    record.Written = *written;
    record.Signature = text;
    return record;
}

std::optional<ResumeRecord> LoadResumeRecord(const std::string& folder, std::string_view fileName) {
    const std::string name = ResumeRecordName(fileName);
    bool missing = false;
    std::string error;
    // One byte past the limit, so that an oversized file fails the parser's size test instead of
    // passing as its own beginning.
    const std::optional<std::string> text = ReadFileStart(folder + "/" + name, LongestRecord + 1, missing, error);
    if (!text) {
        if (!missing) {
            ReportFault("cannot read " + name + ": " + error);
        }
        return std::nullopt;
    }
    std::optional<ResumeRecord> record = ReadResumeRecord(*text);
    if (!record) {
        ReportFault(name + " is not a record of a download begun before");
    }
    return record;
}

bool StoreResumeRecord(const std::string& folder, std::string_view fileName, const ResumeRecord& record) {
    const std::string text = WriteResumeRecord(record);
    const std::unique_ptr<StagingFile> file = StagingFile::Create(folder, ResumeRecordName(fileName));
    const std::atomic<bool> never{false};
    // Stops at the first step that fails; the record takes its name only after it is fully written
    // and sealed, readable and writable by its owner alone.
    return file && file->Append(text.data(), text.size()) && file->Seal(0600) &&
           file->Install(never) == StagingFile::Placement::Installed;
}
