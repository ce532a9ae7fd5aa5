// The progress display against the bytes a real download received: the
// window is built in this process, the file comes from a local server.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <ostream>
#include <string>

#include "download/AppState.h"
#include "download/ProgressDisplay.h"
#include "platform/Runtime.h"
#include "tests/e2e/UpdateServer.h"
#include "tests/wizard/WizardFixture.h"
#include "transfer/Transfer.h"

namespace {

constexpr int FileSize = 29;

struct TickCase {
    const char* Name;
    double TotalSize;
    const char* Label;
    std::int32_t Position;
};

void PrintTo(const TickCase& c, std::ostream* out) { *out << c.Name; }

const TickCase ReceivedCases[] = {
    {"AllReceived", 29.0, "100%", 100},
    {"HalfOfTheTotal", 58.0, "50%", 50},
    {"AFraction", 87.0, "33%", 33},
    {"MoreThanTheTotal", 20.0, "145%", 145},
    {"NegativeTotal", -29.0, "-100%", -100},
    // 29 / 232 * 100 is exactly 12.5: label and bar both round it up.
    {"Tie", 232.0, "13%", 13},
    // 29 / 200 is a little below 0.145, so the share is 14.4999...; the
    // product first, 2900 / 200, would make it 14.5 and show 15.
    {"DividesBeforeItMultiplies", 200.0, "14%", 14},
    {"SizeNotKnown", 0.0, "", 0},
};

// One finished download of FileSize bytes, shared by the cases.
class ProgressAfterDownloadTest : public WizardWindowTest, public ::testing::WithParamInterface<TickCase> {
protected:
    static void SetUpTestSuite() {
        Served = std::make_unique<QTemporaryDir>();
        const QString file = Served->filePath(QStringLiteral("Brelvo.exe"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(FileSize, 'b'));
        out.close();
        ASSERT_TRUE(SignWithTestKey(file, file + QStringLiteral(".minisig")));
        Server = std::make_unique<UpdateServer>(Served->path(), UpdateServer::Pace{});
        ASSERT_TRUE(Server->IsUp()) << Server->Problem().toStdString();
    }

    static void TearDownTestSuite() {
        Server.reset();
        Served.reset();
        QFile::remove(QDir(GetBaseDirectory().OrEmpty()).filePath(QStringLiteral("Brelvo.exe")));
    }

    void SetUp() override {
        WizardWindowTest::SetUp();
        const QByteArray url = Server->Url(QStringLiteral("Brelvo.exe"));
        WriteProperty("编辑框1", Property::Content, url.constData());
        ClickButton(u"删除按钮");
        ClickButton(u"按钮1");
        ASSERT_TRUE(WaitUntil([] { return ReadText("按钮2", Property::Caption) == "运行"; }));
        ASSERT_EQ(AppState.TotalSize, FileSize);
        ASSERT_EQ(ReadText("透明标签2", Property::Caption).rfind("根据服务器", 0), 0u) << "the download failed";
    }

    static std::unique_ptr<QTemporaryDir> Served;
    static std::unique_ptr<UpdateServer> Server;
};

std::unique_ptr<QTemporaryDir> ProgressAfterDownloadTest::Served;
std::unique_ptr<UpdateServer> ProgressAfterDownloadTest::Server;

TEST_P(ProgressAfterDownloadTest, ShowsTheShareReceived) {
    const TickCase& tick = GetParam();
    // The count stays answerable after the end.
    ASSERT_EQ(GetReceivedBytes(AppState.Task), FileSize);
    AppState.TotalSize = tick.TotalSize;

    ProgressTick();

    EXPECT_EQ(ReadText("透明标签", Property::Caption), tick.Label);
    EXPECT_EQ(ReadProperty("进度条", Property::Position), tick.Position);
}

INSTANTIATE_TEST_SUITE_P(Ticks, ProgressAfterDownloadTest, ::testing::ValuesIn(ReceivedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
