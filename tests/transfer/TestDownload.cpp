#include "TestDownload.h"

#include <QCoreApplication>
#include <QStringEncoder>
#include <QTest>
#include <QThread>
#include <cstring>

#include "TestFiles.h"
#include "platform/Text.h"
#include "platform/Transfer.h"

namespace {

std::vector<RecordedEvent> Recorded;

std::int32_t RecordEvent(std::int32_t code, std::int32_t, std::int32_t value, std::int32_t, std::int32_t) {
    Recorded.push_back({code, value, QThread::currentThread() == QCoreApplication::instance()->thread()});
    return 0;
}

char* Gb18030(const QString& text) {
    QStringEncoder encoder("GB18030");
    return CopyText(QByteArray(encoder(text)).constData());
}

}  // namespace

TestDownload::TestDownload(const QString& url, const QString& folder) {
    Recorded.clear();
    Settings.Number0 = 4096;
    Settings.Url = Gb18030(url);
    Settings.TargetDirectory = Gb18030(folder + "\\");
    Settings.UserName = CopyText("anonymous");
    Settings.Password = CopyText("update@brelvo.com");
    Settings.Number20 = 2;  // retries
    Settings.Number24 = 0;
    Settings.Number28 = 5000;  // connect timeout
    Settings.Number32 = 5001;
    Settings.Number36 = 5000;  // stall timeout
    Settings.Number40 = 20;    // retry delay
    Settings.Number44 = 1024;  // buffer, KiB
    Settings.Number48 = 1024;
    Settings.EventRoutine = RecordEvent;
    Settings.Text60 = CopyText("");
    Settings.Number64 = 1;
    Settings.ExtensionList = CopyText(".exe|.rar|.zip|.gif|.jpg|.mp3|.rm");
}

TestDownload::~TestDownload() {
    Release();
    if (!Forgotten) {
        FreeTexts();
    }
}

void TestDownload::FreeTexts() {
    for (char* text : {Settings.Url, Settings.TargetDirectory, Settings.UserName, Settings.Password, Settings.Text60,
                       Settings.ExtensionList}) {
        FreeText(text);
    }
}

void TestDownload::ForgetSettings() {
    FreeTexts();
    std::memset(&Settings, 0xab, sizeof Settings);
    Forgotten = true;
}

void TestDownload::SetLogin(const char* userName, const char* password) {
    ReplaceFieldText(Settings.UserName, Text::Copy(userName));
    ReplaceFieldText(Settings.Password, Text::Copy(password));
}

std::int32_t TestDownload::Start() { return StartDownload(&Task, &Settings); }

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
