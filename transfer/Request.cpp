#include "transfer/Request.h"

#include <algorithm>
#include <memory>

#include "platform/Fault.h"
#include "transfer/Bounds.h"
#include "transfer/ResumeRecord.h"
#include "transfer/TextCodec.h"
#include "transfer/fetch/Address.h"
#include "transfer/fetch/CurlLibrary.h"
#include "transfer/files/StagingFile.h"
#include "transfer/trust/Receipt.h"

namespace {

// curl's limits on its receive buffer, in KiB.
constexpr int SmallestBuffer = 1;
constexpr int LargestBuffer = CURL_MAX_READ_SIZE / 1024;
// The wizard itself, which a download of that name would replace.
constexpr std::string_view WizardPrograms[] = {"brelvo-upgrade", "brelvo-upgrade.exe"};

// Names are compared as Windows compares them: without regard to case.
bool IsWizardProgram(const std::string& name) {
    for (const std::string_view program : WizardPrograms) {
        if (std::equal(name.begin(), name.end(), program.begin(), program.end(), [](char a, char b) {
                // Only the left side is folded, so the entries of WizardPrograms must be in lower
                // case. The ends of both ranges are given, so a longer name such as
                // "brelvo-upgrade2" does not match.
                return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
            })) {
            return true;
        }
    }
    return false;
}

// The percent-decoded last segment of a path; empty when it holds a NUL.
std::optional<std::string> LastSegment(const std::string& path) {
    const CurlLibrary* curl = Curl();
    if (curl == nullptr) {
        return std::nullopt;
    }
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, which takes the whole path.
    // "/files/a%20b.bin" gives "a%20b.bin", decoded to "a b.bin"; a path ending in a slash gives
    // an empty name, which IsPlainFileName refuses.
    const std::string encoded = path.substr(path.rfind('/') + 1);
    int length = 0;
    const std::unique_ptr<char, decltype(&curl_free)> decoded(
        curl->EasyUnescape(nullptr, encoded.c_str(), static_cast<int>(encoded.size()), &length), curl->Free);
    if (!decoded) {
        return std::nullopt;
    }
    // Built from the length curl reports, so a decoded %00 stays in the name as a byte for
    // IsPlainFileName to refuse, instead of cutting the name short.
    return std::string(decoded.get(), static_cast<std::size_t>(length));
}

// A name that stays in the folder it is put in. curl resolves "." and ".."
// segments, but not percent-encoded ones.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const char byte : name) {
        // Where char is signed, the bytes of non-ASCII UTF-8 are negative and would count as
        // control bytes without this cast.
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '/' || byte == '\\' || code < 0x20 || code == 0x7f) {
            return false;
        }
    }
    return IsUtf8(name);
}

std::optional<DownloadRequest> Refuse(const std::string& reason) {
    ReportFault(std::string("download refused: ") + reason);
    return std::nullopt;
}

}  // namespace

std::optional<DownloadRequest> ReadRequest(const DownloadSettings& settings, const DownloadTrust& trust) {
    DownloadRequest request;
    // Said on stderr as it was loaded.
    if (Curl() == nullptr) {
        return Refuse("curl cannot be used");
    }
    if (*trust.UpdatePublicKey != '\0') {
        std::optional<std::vector<PublicKey>> keys = ReadPublicKeys(trust.UpdatePublicKey);
        if (!keys) {
            return Refuse("the built-in update keys are not up to " + std::to_string(MostTrustedKeys) +
                          " minisign public keys with distinct key ids");
        }
        request.Keys = std::move(*keys);
    } else if (!trust.AllowUnsignedUpdates) {
        return Refuse("this build has no update key, and installs nothing unsigned");
    }

    const std::optional<std::string> url = Gb18030ToUtf8(settings.Url);
    const std::optional<Address> address = url ? ReadAddress(*url) : std::nullopt;
    if (!address) {
        return Refuse("the address is not a valid URL");
    }
    if (!IsAllowedScheme(address->Scheme)) {
        return Refuse("only http, https and ftp addresses are fetched");
    }
    const std::optional<std::string> name = LastSegment(address->Path);
    if (!name || !IsPlainFileName(*name)) {
        return Refuse("the address does not end in a plain file name");
    }
    if (!IsNameTheSystemKeeps(*name)) {
        return Refuse("this system cannot keep a file named " + *name);
    }
    if (IsWizardProgram(*name)) {
        return Refuse("the address names the upgrade wizard itself");
    }
    // With a key, the receipt and the record of a kept file are staged too,
    // under names as long as each other.
    const std::string staged = request.Keys.empty() ? *name : std::max(ReceiptName(*name), ResumeRecordName(*name),
                                                                     [](const std::string& a, const std::string& b) {
                                                                         return a.size() < b.size();
                                                                     });
    if (staged.size() > StagingFile::LongestName()) {
        return Refuse("the file name is too long: " + staged + " has more than " +
                      std::to_string(StagingFile::LongestName()) + " bytes, and arrives under a longer name");
    }
    std::optional<std::string> signatureUrl = AppendToPath(address->Url, ".minisig");
    if (!signatureUrl) {
        return Refuse("the address of the signature cannot be made");
    }

    std::optional<std::string> folder = Gb18030ToUtf8(settings.TargetDirectory);
    if (!folder) {
        return Refuse("the target folder is not a GB18030 text");
    }
    if (folder->ends_with('\\')) {
        folder->pop_back();
    }
    if (!IsAbsoluteFolder(*folder)) {
        return Refuse("the target folder is not an absolute path");
    }

    request.Url = address->Url;
    request.SignatureUrl = std::move(*signatureUrl);
    request.Folder = std::move(*folder);
    request.FileName = *name;

    request.LargestFile = LargestUpdate;
    request.MinimumReleaseTimestamp = trust.MinimumReleaseTimestamp;
    FetchPolicy& policy = request.Policy;
    policy.Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(DownloadDeadlineSeconds);
    policy.HeaderTimeout = std::chrono::seconds(HeaderTimeoutSeconds);
    policy.Retries = std::max(0, settings.Number20);
    policy.ConnectTimeout = std::chrono::milliseconds(std::max(1, settings.Number28));
    policy.StallTimeout = std::chrono::milliseconds(std::max(1, settings.Number36));
    policy.RetryDelay = std::chrono::milliseconds(std::max(0, settings.Number40));
    policy.BufferSize = std::clamp(settings.Number44, SmallestBuffer, LargestBuffer) * 1024L;
    if (address->Scheme == "ftp" && settings.UserName != nullptr) {
        std::optional<std::string> userName = Gb18030ToUtf8(settings.UserName);
        std::optional<std::string> password = Gb18030ToUtf8(settings.Password);
        if (!userName || !password) {
            return Refuse("the FTP login is not a GB18030 text");
        }
        policy.Login = FtpLogin{std::move(*userName), std::move(*password)};
    }
    if (trust.CertificateAuthorities != nullptr) {
        policy.CertificateAuthorities = trust.CertificateAuthorities;
    }
    return request;
}
