/*
 * Turns raw download settings into a checked DownloadRequest, or into nothing with the reason
 * reported. The key comes first, then the address, the file name taken from its path, the
 * signature's address and the target folder; the first failure ends the work. Text from the
 * settings is decoded through DecodeText, and the numbers are clamped instead of refused.
 */
#include "platform/transfer/Request.h"

#include <sodium.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>

#include "platform/Encoding.h"
#include "platform/transfer/Address.h"
#include "platform/transfer/Trust.h"

namespace {

// curl's limits on its receive buffer, in KiB.
constexpr int SmallestBuffer = 1;
constexpr int LargestBuffer = CURL_MAX_READ_SIZE / 1024;

// A name that stays in the folder it is put in.
bool IsPlainFileName(const QByteArray& name) {
    if (name.isEmpty() || name == "." || name == "..") {
        return false;
    }
    for (const char byte : name) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
        // character; the cast keeps it at 195.
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '/' || byte == '\\' || code < 0x20 || code == 0x7f) {
            return false;
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(name);  // decodes on conversion
    return !utf8.hasError();
}

std::optional<DownloadRequest> Refuse(const char* reason) {
    ReportFault(QStringLiteral("download refused: %1").arg(QString::fromUtf8(reason)));
    return std::nullopt;
}

}  // namespace

std::optional<DownloadRequest> ReadRequest(const DownloadSettings& settings) {
    DownloadRequest request;
    if (*UpdatePublicKey != '\0') {
        if (sodium_init() < 0) {
            return Refuse("libsodium cannot start");
        }
        // Key stays empty only in a build that has no key and allows unsigned updates; a key that
        // cannot be parsed refuses the download instead of falling back to that.
        request.Key = ReadPublicKey(UpdatePublicKey);
        if (!request.Key) {
            return Refuse("the built-in update key is not a minisign public key");
        }
    } else if (!AllowUnsignedUpdates) {
        return Refuse("this build has no update key, and installs nothing unsigned");
    }

    // Unicode in the address becomes percent-encoded UTF-8, and the host ASCII.
    const QUrl url(DecodeText(settings.Url), QUrl::StrictMode);
    const std::optional<Address> address =
        url.isValid() && !url.isEmpty() ? ReadAddress(url.toEncoded().toStdString()) : std::nullopt;
    if (!address) {
        return Refuse("the address is not a valid URL");
    }
    if (!IsAllowedScheme(address->Scheme)) {
        return Refuse("only http, https and ftp addresses are fetched");
    }
    // The name is decoded before it is checked, so an encoded separator is caught too:
    // "/a/b%20c.zip" gives "b c.zip", while "/a/b%2Fc.zip" gives "b/c.zip" and is refused. Without
    // a slash, rfind gives npos, which plus 1 is 0, and the whole path is the name.
    const QByteArray name =
        QByteArray::fromPercentEncoding(QByteArray::fromStdString(address->Path.substr(address->Path.rfind('/') + 1)));
    if (!IsPlainFileName(name)) {
        return Refuse("the address does not end in a plain file name");
    }
    std::optional<std::string> signatureUrl = AppendToPath(address->Url, ".minisig");
    if (!signatureUrl) {
        return Refuse("the address of the signature cannot be made");
    }

    QString folder = DecodeText(settings.TargetDirectory);
    // One trailing backslash goes; further ones stay part of the folder's name.
    if (folder.endsWith(QLatin1Char('\\'))) {
        folder.chop(1);
    }
    if (!folder.startsWith(QLatin1Char('/'))) {
        return Refuse("the target folder is not an absolute path");
    }

    request.Url = address->Url;
    request.SignatureUrl = std::move(*signatureUrl);
    request.Folder = QFile::encodeName(folder).toStdString();
    request.FileName = name.toStdString();

    FetchPolicy& policy = request.Policy;
    // A negative count means no retries. The two timeouts below are at least 1 ms because curl
    // reads a zero timeout as its default or as no limit.
    policy.Retries = std::max(0, settings.Number20);
    policy.ConnectTimeout = std::chrono::milliseconds(std::max(1, settings.Number28));
    policy.StallTimeout = std::chrono::milliseconds(std::max(1, settings.Number36));
    policy.RetryDelay = std::chrono::milliseconds(std::max(0, settings.Number40));
    // Clamped in KiB, then turned into bytes: a setting of 0 becomes 1 KiB, which is 1024.
    policy.BufferSize = std::clamp(settings.Number44, SmallestBuffer, LargestBuffer) * 1024L;
    // The login is kept for ftp alone, so an http or https request carries no user name or
    // password from the settings.
    if (address->Scheme == "ftp" && settings.UserName != nullptr) {
        policy.Login =
            FtpLogin{DecodeText(settings.UserName).toStdString(), DecodeText(settings.Password).toStdString()};
    }
    if (CertificateAuthorities != nullptr) {
        policy.CertificateAuthorities = CertificateAuthorities;
    }
    return request;
}
