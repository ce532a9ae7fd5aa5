#include <pthread.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "download/RecordValues.h"
#include "platform/CommandLineLoop.h"
#include "platform/Fault.h"
#include "platform/UserInterfaceThread.h"
#include "tools/release/Release.h"
#include "transfer/Bounds.h"
#include "transfer/TextCodec.h"
#include "transfer/Transfer.h"
#include "transfer/files/InstalledFile.h"
#include "transfer/trust/Crypto.h"
#include "transfer/trust/InstalledRelease.h"
#include "transfer/trust/ReleaseStamp.h"
#include "transfer/trust/Signature.h"

namespace {

std::mutex FaultsLock;
std::vector<std::string> Faults;  // guarded by FaultsLock

// What the command-line loop returns when a signal ended it.
constexpr int EndedBySignal = -1;

std::optional<std::int32_t> Failure;
std::int64_t AnnouncedSize = -1;

std::int32_t RecordOutcome(std::int32_t code, std::int32_t, std::int32_t value, std::int32_t, std::int32_t) {
    if (code == SizeKnown) {
        AnnouncedSize = value;
    } else if (code == Finished) {
        QuitCommandLineLoop(0);
    } else if (code == Failed) {
        Failure = value;
        QuitCommandLineLoop(1);
    }
    return 0;
}

// SIGINT, SIGTERM and SIGHUP (Ctrl-C, kill, a closed terminal) end the check
// in order, so that its download is released and its folder removed. Made
// before any other thread starts, which then all keep them blocked, so that
// only the watcher takes them.
class SignalWatcher {
public:
    SignalWatcher() {
        sigemptyset(&Endings);
        for (const int ending : {SIGINT, SIGTERM, SIGHUP}) {
            sigaddset(&Endings, ending);
        }
        pthread_sigmask(SIG_BLOCK, &Endings, nullptr);
        Watcher = std::thread([this] {
            int ending = 0;
            sigwait(&Endings, &ending);
            PostToUserInterfaceThread([] { QuitCommandLineLoop(EndedBySignal); });
        });
    }
    // Wakes the watcher, if no signal has, and waits for it: it must be done
    // with the loop before the loop goes at exit.
    ~SignalWatcher() {
        pthread_kill(Watcher.native_handle(), SIGTERM);
        Watcher.join();
    }
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

private:
    sigset_t Endings;
    std::thread Watcher;
};

// The base64 line itself, or the second line of a .pub file.
std::optional<std::string> ReadKeyLine(const std::string& argument) {
    if (ReadPublicKey(argument)) {
        return argument;
    }
    std::ifstream file(argument);
    std::string line;
    if (!std::getline(file, line) || !std::getline(file, line)) {
        return std::nullopt;
    }
    if (line.ends_with('\r')) {
        line.pop_back();
    }
    if (!ReadPublicKey(line)) {
        return std::nullopt;
    }
    return line;
}

// The wizard's key list, as BRELVO_UPDATE_PUBLIC_KEY holds it, from keys or
// .pub files separated by commas; empty, said on stderr, when it is none.
std::optional<std::string> ReadKeyList(std::string_view argument) {
    std::string list;
    std::size_t count = 0;
    for (std::size_t start = 0; start <= argument.size(); ++count) {
        const std::size_t end = std::min(argument.find(KeyListSeparator, start), argument.size());
        const std::string entry(argument.substr(start, end - start));
        start = end + 1;
        const std::optional<std::string> line = ReadKeyLine(entry);
        if (!line) {
            std::fprintf(stderr, "brelvo-release: %s is neither a minisign public key nor its .pub file\n",
                         entry.c_str());
            return std::nullopt;
        }
        list += (list.empty() ? "" : std::string(1, KeyListSeparator)) + *line;
    }
    if (count > MostTrustedKeys) {
        std::fprintf(stderr, "brelvo-release: a wizard trusts at most %zu keys, not %zu\n", MostTrustedKeys, count);
        return std::nullopt;
    }
    if (!ReadPublicKeys(list)) {
        std::fprintf(stderr, "brelvo-release: two of the keys have the same key id\n");
        return std::nullopt;
    }
    return list;
}

// A folder of its own for what the check fetches, removed when it goes.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "brelvo-release-XXXXXX").string();
        if (!error && mkdtemp(pattern.data()) != nullptr) {
            Path = pattern;
        }
    }
    ~TemporaryFolder() {
        if (!Path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(Path, ignored);
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // Empty when it could not be made.
    std::string Path;
};

// The faults in the order told, a repeated one (a retried attempt) once with
// its count.
std::string Reasons() {
    std::lock_guard lock(FaultsLock);
    std::string reasons;
    for (std::size_t first = 0; first < Faults.size();) {
        std::size_t end = first + 1;
        while (end < Faults.size() && Faults[end] == Faults[first]) {
            ++end;
        }
        reasons += (reasons.empty() ? "" : "; ") + Faults[first];
        if (end - first > 1) {
            reasons += " (" + std::to_string(end - first) + " times)";
        }
        first = end;
    }
    return reasons;
}

// The receipt that the check's download left in folder.
std::optional<Signature> InstalledSignature(const std::string& folder) {
    std::error_code error;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".minisig") {
            continue;
        }
        std::ifstream stream(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        if (std::optional<Signature> signature = ReadSignature(text)) {
            return signature;
        }
    }
    return std::nullopt;
}

// The size of the file that the check's download installed in folder.
std::uintmax_t InstalledSize(const std::string& folder) {
    std::error_code error;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".minisig" && entry.is_regular_file(error)) {
            return entry.file_size(error);
        }
    }
    return 0;
}

// The file name that the wizard gives what it fetches from url: the last
// segment of its path, percent-decoded; empty when there is none.
std::string FileNameOf(std::string_view url) {
    const std::size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    const std::size_t slash = rest.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    const std::string_view encoded = rest.substr(slash + 1);
    std::string name;
    for (std::size_t index = 0; index < encoded.size(); ++index) {
        unsigned value = 0;
        if (encoded[index] == '%' && index + 2 < encoded.size() &&
            std::from_chars(encoded.data() + index + 1, encoded.data() + index + 3, value, 16).ptr ==
                encoded.data() + index + 3) {
            name += static_cast<char>(value);
            index += 2;
        } else {
            name += encoded[index];
        }
    }
    return name;
}

// What the wizard would make the file from, in the maker's words.
std::string DescribeSource(std::int32_t source, const std::string& name, const std::string& patchDigits) {
    switch (source) {
    case SourcePatch:
        return "made from the patch " + name + ".from-" + patchDigits + ".zst";
    case SourceCompressed:
        return "made from " + name + ".zst";
    case SourceInstalled:
        return "already installed";
    default:
        return "fetched as it is";
    }
}

}  // namespace

// What the library tells of goes into the check's one line, not onto stderr.
void ReportFault(std::string_view message) {
    std::lock_guard lock(FaultsLock);
    Faults.emplace_back(message);
}

int CheckRelease(const char* publicKeys, const char* url, const char* installedFile) {
    const std::optional<std::string> keys = ReadKeyList(publicKeys);
    if (!keys) {
        return 2;
    }
    const std::optional<std::string> address = Utf8ToGb18030(url);
    if (!address) {
        std::fprintf(stderr, "brelvo-release: the address is not UTF-8\n");
        return 2;
    }
    const TemporaryFolder folder;
    const std::optional<std::string> folderText = Utf8ToGb18030(folder.Path);
    if (folder.Path.empty() || !folderText) {
        std::fprintf(stderr, "brelvo-release: cannot make a temporary folder\n");
        return 1;
    }

    // The wizard's folder as it would be, with the installed file.
    const std::string name = FileNameOf(url);
    std::string patchDigits;
    if (installedFile != nullptr) {
        const std::optional<std::string> content = name.empty() || !CryptoStarts()
                                                       ? std::nullopt
                                                       : ReadInstalledFile(installedFile, LargestUpdate);
        const std::optional<FileHash> hash = content ? HashOf(*content) : std::nullopt;
        std::error_code error;
        if (!hash || !std::filesystem::copy_file(installedFile, folder.Path + "/" + name, error)) {
            std::fprintf(stderr, "brelvo-release: cannot put %s where the wizard would find it\n", installedFile);
            return 2;
        }
        patchDigits = PatchBaseDigits(*hash);
    }

    const SignalWatcher signals;
    // The wizard's build trusts its keys, the system's certificate store and
    // this build's floor.
    const DownloadTrust trust{keys->c_str(), false, nullptr, MinimumReleaseTimestamp};
    // The record as the wizard's Start button hands it over.
    DownloadSettings settings{};
    StoreStartUpValues(settings);
    StoreStartValues(settings, address->c_str(), folderText->c_str(), RecordOutcome);
    DownloadTask task = 0;
    StartDownload(&task, &settings, trust);
    FreeRecordTexts(settings);
    const int result = RunCommandLineLoop();
    const std::int32_t received = GetReceivedBytes(&task);
    const std::int32_t source = GetUpdateSource(&task);
    ReleaseDownloadTask(&task);
    const std::optional<Signature> installed = result == 0 ? InstalledSignature(folder.Path) : std::nullopt;
    const std::optional<ReleaseStamp> stamp = installed ? ReadReleaseStamp(installed->TrustedComment) : std::nullopt;

    if (result == EndedBySignal) {
        std::fprintf(stderr, "brelvo-release: interrupted before the check had an answer\n");
        return 1;
    }
    if (stamp && IsAheadOfTheClock(stamp->Timestamp)) {
        std::printf("the wizard would install %s only this once: it is signed at %lld, more than a day ahead of "
                    "this computer's clock, which sets no floor against older releases; sign it again with the "
                    "clock right\n",
                    url, static_cast<long long>(stamp->Timestamp));
        return 1;
    }
    if (result == 0) {
        // Without a size the wizard's progress bar stays empty until the end.
        const std::string reasons = Reasons();
        std::printf("the wizard would install %s: %ju bytes, signed by the key %s, %s (%d bytes fetched)%s%s%s\n",
                    url, InstalledSize(folder.Path), installed ? KeyIdText(installed->KeyId).c_str() : "",
                    DescribeSource(source, name, patchDigits).c_str(), received,
                    AnnouncedSize < 0 ? ", but the server announced no size" : "",
                    reasons.empty() ? "" : "; passed over: ", reasons.c_str());
        return 0;
    }
    const std::string reasons = Reasons();
    std::printf("the wizard would not install %s: %s%s%s\n", url, DescribeFailure(Failure.value_or(FailureUnexpected)),
                reasons.empty() ? "" : ": ", reasons.c_str());
    return 1;
}
