// libcurl is loaded when the first download starts: without a usable one the
// program still runs, and a download is refused with the reason on stderr.
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <optional>
#include <string>

#include "TestDownload.h"
#include "transfer/Transfer.h"

namespace {

// In a new process of this program, whose loader finds the fake library first.
[[noreturn]] void DownloadAndExit(const QString& folder) {
    TestDownload download(QStringLiteral("http://127.0.0.1:9/files/Brelvo.exe"), folder);
    const bool refused = download.Start() == -1 && download.WaitForEnd() && download.LastCode() == Failed &&
                         download.LastValue() == FailureRefused;
    std::exit(refused ? 0 : 1);
}

TEST_F(TransferTest, WithoutAUsableCurlADownloadIsRefusedAndSaysWhy) {
    QTemporaryDir notALibrary;
    QFile fake(notALibrary.filePath(QStringLiteral("libcurl.so.4")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("not a library");
    fake.close();
    const struct {
        const char* Name;
        QString Libraries;
        const char* Said;
    } cases[] = {
        {"no library", notALibrary.path(), "cannot load curl: .*libcurl\\.so\\.4"},
        {"too old", OLD_CURL_FOLDER, "found libcurl 7\\.74\\.0, but this program needs 7\\.87\\.0 or later"},
    };

    // The loader reads its search path when a process starts, so the
    // download runs in a new one.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* previous = std::getenv("LD_LIBRARY_PATH");
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        setenv("LD_LIBRARY_PATH", testCase.Libraries.toLocal8Bit().constData(), 1);
        EXPECT_EXIT(DownloadAndExit(Folder.path()), ::testing::ExitedWithCode(0), testCase.Said);
    }
    if (saved) {
        setenv("LD_LIBRARY_PATH", saved->c_str(), 1);
    } else {
        unsetenv("LD_LIBRARY_PATH");
    }
    GTEST_FLAG_SET(death_test_style, style);
    ExpectOldFileUntouched();
}

}  // namespace
