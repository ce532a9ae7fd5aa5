/*
 * Drives one download through the library and records its events for a test to wait for and read.
 * The constructor fills the record, Start hands it to StartDownload, and WaitForEnd runs the event
 * loop until RecordEvent has stored a final code. The list of events is shared by the whole
 * process and cleared by each constructor, so a test should use one TestDownload at a time.
 */
#include "TestDownload.h"

#include <QCoreApplication>
#include <QStringEncoder>
#include <QTest>
#include <QThread>
#include <cstring>

#include "TestFiles.h"
#include "download/RecordValues.h"
#include "platform/Text.h"
#include "transfer/Transfer.h"

namespace {

std::vector<RecordedEvent> Recorded;

std::int32_t RecordEvent(std::int32_t code, std::int32_t, std::int32_t value, std::int32_t, std::int32_t) {
    Recorded.push_back({code, value, QThread::currentThread() == QCoreApplication::instance()->thread()});
    return 0;
}

// The copy belongs to the caller, which hands it to Text::Adopt.
char* Gb18030(const QString& text) {
    QStringEncoder encoder("GB18030");
    return CopyText(QByteArray(encoder(text)).constData());
}

}  // namespace

TestDownload::TestDownload(const QString& url, const QString& folder) {
    Recorded.clear();
    StoreStartUpValues(Settings);
    const Text gb18030Url = Text::Adopt(Gb18030(url));
    const Text gb18030Folder = Text::Adopt(Gb18030(folder));
    StoreStartValues(Settings, gb18030Url.Get(), gb18030Folder.Get(), RecordEvent);
    // Timings made for tests: fewer and quicker retries, an earlier stall.
    Settings.Number20 = 2;
    Settings.Number36 = 5000;
    Settings.Number40 = 20;
}

// The task is released before the texts it was started with are freed. After ForgetSettings the
// record no longer holds valid pointers, so they must not be freed again.
TestDownload::~TestDownload() {
    Release();
    if (!Forgotten) {
        FreeTexts();
    }
}

void TestDownload::FreeTexts() {
    FreeRecordTexts(Settings);
}

void TestDownload::ForgetSettings() {
    FreeTexts();
    // With this pattern in place of the old values, a late read of the record shows up instead of
    // quietly finding what it expects.
    std::memset(&Settings, 0xab, sizeof Settings);
    Forgotten = true;
}

void TestDownload::SetLogin(const char* userName, const char* password) {
    ReplaceFieldText(Settings.UserName, Text::Copy(userName));
    ReplaceFieldText(Settings.Password, Text::Copy(password));
}

std::int32_t TestDownload::Start() { return StartDownload(&Task, &Settings); }

std::int32_t TestDownload::Start(std::int64_t minimumReleaseTimestamp) {
    return StartDownload(&Task, &Settings,
                         {UpdatePublicKey, AllowUnsignedUpdates, CertificateAuthorities, minimumReleaseTimestamp});
}

// Looks at the last event only, so a final code counts while nothing has been recorded after it.
bool TestDownload::WaitForEnd(std::chrono::milliseconds timeout) {
    return QTest::qWaitFor(
        [] { return !Recorded.empty() && (Recorded.back().Code == Finished || Recorded.back().Code == Failed); },
        static_cast<int>(timeout.count()));
}

void TestDownload::RunEventsFor(std::chrono::milliseconds duration) {
    QTest::qWait(static_cast<int>(duration.count()));
}

void TestDownload::Release() { ReleaseDownloadTask(&Task); }

const std::vector<RecordedEvent>& TestDownload::Events() const { return Recorded; }

std::int32_t TestDownload::LastCode() const { return Recorded.empty() ? 0 : Recorded.back().Code; }

std::int32_t TestDownload::LastValue() const { return Recorded.empty() ? 0 : Recorded.back().Value; }

void TransferTest::SetUp() {
    ASSERT_TRUE(Folder.isValid());
    WriteFile(FilePath(), OldContent);
}

void TransferTest::ExpectOldFileUntouched() const {
    EXPECT_EQ(ReadFile(FilePath()), OldContent);
    EXPECT_EQ(FolderEntries(Folder.path()), QStringList{"Brelvo.exe"});
}
