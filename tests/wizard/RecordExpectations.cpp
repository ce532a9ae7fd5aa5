#include "tests/wizard/RecordExpectations.h"

#include <gtest/gtest.h>

#include <set>

#include "download/RecordValues.h"
#include "settings/BuildSettings.h"

ExpectedRecord ExpectedStartUpRecord() {
    const StartUpRecord& values = StartUpValues;
    return {
        .Number0 = values.Number0,
        .Url = values.Url,
        .TargetDirectory = values.TargetDirectory,
        .UserName = values.UserName,
        .Password = AnonymousPassword,
        .Number20 = values.Number20,
        .Number24 = values.Number24,
        .Number28 = values.Number28,
        .Number32 = values.Number32,
        .Number36 = values.Number36,
        .Number40 = values.Number40,
        .Number44 = values.Number44,
        .Number48 = values.Number48,
        .Word52 = 0,
        .EventRoutine = nullptr,
        .Text60 = values.Text60,
        .Number64 = values.Number64,
        .ExtensionList = values.ExtensionList,
    };
}

void ExpectRecord(const DownloadSettings& settings, const ExpectedRecord& expected) {
    const struct {
        const char* Name;
        // Wide enough for the numeric fields of the record, so that one loop can compare them.
        std::int64_t Actual;
        std::int64_t Expected;
    } numbers[] = {
        {"Number0", settings.Number0, expected.Number0},    {"Number20", settings.Number20, expected.Number20},
        {"Number24", settings.Number24, expected.Number24}, {"Number28", settings.Number28, expected.Number28},
        {"Number32", settings.Number32, expected.Number32}, {"Number36", settings.Number36, expected.Number36},
        {"Number40", settings.Number40, expected.Number40}, {"Number44", settings.Number44, expected.Number44},
        {"Number48", settings.Number48, expected.Number48}, {"Word52", settings.Word52, expected.Word52},
        {"Number64", settings.Number64, expected.Number64},
    };
    for (const auto& field : numbers) {
        EXPECT_EQ(field.Actual, field.Expected) << field.Name;
    }

    const struct {
        const char* Name;
        const char* Actual;
        const std::string& Expected;
    } texts[] = {
        {"Url", settings.Url, expected.Url},
        {"TargetDirectory", settings.TargetDirectory, expected.TargetDirectory},
        {"UserName", settings.UserName, expected.UserName},
        {"Password", settings.Password, expected.Password},
        {"Text60", settings.Text60, expected.Text60},
        {"ExtensionList", settings.ExtensionList, expected.ExtensionList},
    };
    // Holds addresses and not contents: two empty texts are fine as long as each has a block of
    // its own. With a shared block, freeing one field would leave the other dangling.
    std::set<const char*> blocks;
    for (const auto& field : texts) {
        // A null text cannot be compared with a string, so this leaves the function at once; the
        // caller's test goes on.
        ASSERT_NE(field.Actual, nullptr) << field.Name;
        EXPECT_EQ(field.Actual, field.Expected) << field.Name;
        EXPECT_TRUE(blocks.insert(field.Actual).second) << field.Name << " shares its block with another field";
    }
    EXPECT_EQ(settings.EventRoutine, expected.EventRoutine);
    EXPECT_EQ(settings.Text72, nullptr);
    EXPECT_EQ(settings.Text76, nullptr);
}
