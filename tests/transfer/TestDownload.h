#pragma once

#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "transfer/TransferRecord.h"

struct RecordedEvent {
    std::int32_t Code;
    std::int32_t Value;
    bool OnUserInterfaceThread;
};

// One download through the library with the record the wizard hands it, but
// with timings made for tests. Its task is released when it goes.
class TestDownload {
public:
    // url and folder are converted to GB18030, as the wizard hands them on.
    TestDownload(const QString& url, const QString& folder);
    ~TestDownload();
    TestDownload(const TestDownload&) = delete;
    TestDownload& operator=(const TestDownload&) = delete;

    void SetLogin(const char* userName, const char* password);
    std::int32_t Start();
    // With the build's trust, but this floor for a first update.
    std::int32_t Start(std::int64_t minimumReleaseTimestamp);
    // Frees the record's texts and overwrites the record, which the library
    // must no longer read.
    void ForgetSettings();
    // Runs the user-interface thread until Finished or Failed has arrived;
    // false when neither came in time.
    bool WaitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Runs the user-interface thread for a while.
    static void RunEventsFor(std::chrono::milliseconds duration);
    void Release();

    // Every event delivered so far.
    const std::vector<RecordedEvent>& Events() const;
    // The code and value of the last event; 0 and 0 when there is none.
    std::int32_t LastCode() const;
    std::int32_t LastValue() const;

    DownloadSettings Settings{};
    DownloadTask Task = 0;

private:
    void FreeTexts();
    bool Forgotten = false;
};

// A test with a folder that holds an old Brelvo.exe.
class TransferTest : public ::testing::Test {
protected:
    void SetUp() override;
    // The old file is as it was, and alone in its folder.
    void ExpectOldFileUntouched() const;
    QString FilePath() const { return Folder.filePath("Brelvo.exe"); }

    QTemporaryDir Folder;
    const QByteArray OldContent = "the Brelvo build that was there before";
};
