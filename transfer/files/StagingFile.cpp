/*
 * Builds and takes apart the names of staging files, keeps the set of names this process holds,
 * and reads the start of a file. Make writes the owner into the name and OwnerOf gets it back, so
 * the two must change together. Hold, Release and IsHeld share one set behind one lock.
 */
#include "transfer/files/StagingFile.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <mutex>
#include <random>
#include <set>

namespace {

// ".<final name>.", shared by every staging file of that name.
std::string Prefix(const std::string& finalName) { return "." + finalName + "."; }

std::string RandomDigitsText() {
    static constexpr char Digits[] = "0123456789abcdef";
    std::random_device source;
    std::string text(StagingName::RandomDigits, '0');
    for (char& digit : text) {
        digit = Digits[source() % 16];
    }
    return text;
}

std::mutex HeldLock;

// Made on first use; callers must have HeldLock for as long as they use the reference.
std::set<std::string, std::less<>>& HeldNames() {
    static std::set<std::string, std::less<>> names;
    return names;
}

}  // namespace

void StagingName::Hold(const std::string& entry) {
    const std::lock_guard lock(HeldLock);
    // Holds are not counted: one Release ends any number of them.
    HeldNames().insert(entry);
}

void StagingName::Release(const std::string& entry) {
    const std::lock_guard lock(HeldLock);
    HeldNames().erase(entry);
}

bool StagingName::IsHeld(std::string_view entry) {
    const std::lock_guard lock(HeldLock);
    return HeldNames().contains(entry);
}

std::string StagingName::Make(const std::string& finalName, std::uint64_t owner) {
    // For "app" and owner 4711 this gives a name like ".app.4711-0a1b2c3d.brelvo-part"; Extra
    // counts on this layout.
    return Prefix(finalName) + std::to_string(owner) + "-" + RandomDigitsText() + std::string(Suffix);
}

// A staging file's name, but without an owner: never taken for a leftover.
std::string StagingName::Kept(const std::string& finalName) { return Prefix(finalName) + "kept" + std::string(Suffix); }

std::uint64_t StagingName::OwnerOf(std::string_view entry, const std::string& finalName) {
    const std::string prefix = Prefix(finalName);
    if (!entry.starts_with(prefix) || !entry.ends_with(Suffix)) {
        return 0;
    }
    const std::string_view middle = entry.substr(prefix.size(), entry.size() - prefix.size() - Suffix.size());
    const std::size_t dash = middle.find('-');
    // A name from Kept ends here, as "kept" has no dash.
    if (dash == std::string_view::npos || middle.size() - dash - 1 != RandomDigits) {
        return 0;
    }
    std::uint64_t owner = 0;
    const auto [end, error] = std::from_chars(middle.data(), middle.data() + dash, owner);
    // The number must reach right up to the dash, so "47x-0a1b2c3d" gives 0, as does an owner too
    // large for 64 bits.
    if (error != std::errc() || end != middle.data() + dash) {
        return 0;
    }
    return owner;
}

std::optional<std::string> ReadFileStart(const std::string& path, std::size_t limit, bool& missing,
                                         std::string& error) {
    std::string text;
    const auto keep = [&text, limit](const char* data, std::size_t size) {
        // Reading stops once limit is reached, so the subtraction cannot wrap: with a limit of
        // 100, pieces of 60 bytes add 60, then 40.
        text.append(data, std::min(size, limit - text.size()));
        return text.size() < limit;
    };
    if (!ReadFilePieces(path, keep, missing, error)) {
        return std::nullopt;
    }
    return text;
}
