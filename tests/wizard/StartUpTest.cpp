#include <gtest/gtest.h>

#include <set>
#include <string>

#include "BuildSettings.h"
#include "app/AppState.h"
#include "app/Entry.h"
#include "download/DownloadSettings.h"

namespace {

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState = {};
        CreateDownloadState();
    }
    void TearDown() override {
        ShutdownRoutine();
        AppState = {};
    }
};

TEST_F(StartUpTest, RecordHoldsItsStartUpValues) {
    const DownloadSettings& settings = *AppState.Settings;
    const struct {
        const char* Name;
        std::int64_t Actual;
        std::int64_t Expected;
    } numbers[] = {
        {"Number0", settings.Number0, 1},     {"Number20", settings.Number20, 1},
        {"Number24", settings.Number24, 0},   {"Number28", settings.Number28, 20000},
        {"Number32", settings.Number32, 20000}, {"Number36", settings.Number36, 20000},
        {"Number40", settings.Number40, 1000}, {"Number44", settings.Number44, 20480},
        {"Number48", settings.Number48, 1024}, {"Word52", settings.Word52, 0},
        {"Number64", settings.Number64, 1},
    };
    for (const auto& field : numbers) {
        EXPECT_EQ(field.Actual, field.Expected) << field.Name;
    }

    const struct {
        const char* Name;
        const char* Actual;
        const char* Expected;
    } texts[] = {
        {"Url", settings.Url, ""},
        {"TargetDirectory", settings.TargetDirectory, ""},
        {"UserName", settings.UserName, "anonymous"},
        {"Password", settings.Password, BRELVO_ANONYMOUS_PASSWORD},
        {"Text60", settings.Text60, ""},
        {"ExtensionList", settings.ExtensionList, ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm"},
    };
    std::set<const char*> blocks;
    for (const auto& field : texts) {
        ASSERT_NE(field.Actual, nullptr) << field.Name;
        EXPECT_STREQ(field.Actual, field.Expected) << field.Name;
        EXPECT_TRUE(blocks.insert(field.Actual).second) << field.Name << " shares its block with another field";
    }
    EXPECT_EQ(settings.EventRoutine, nullptr);
    EXPECT_EQ(settings.Text72, nullptr);
    EXPECT_EQ(settings.Text76, nullptr);

    ASSERT_NE(AppState.Task, nullptr);
    EXPECT_EQ(*AppState.Task, 0);
    EXPECT_EQ(AppState.TotalSize, 0.0);
}

TEST_F(StartUpTest, DefaultPasswordIsAnEmailFormTextOfSeventeenCharacters) {
    const std::string password = AppState.Settings->Password;
    EXPECT_EQ(password.size(), 17u);
    const auto at = password.find('@');
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(at, 0u);
    EXPECT_NE(password.find('.', at), std::string::npos);
}

}  // namespace
