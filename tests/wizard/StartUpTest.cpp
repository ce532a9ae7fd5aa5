#include <gtest/gtest.h>

#include <string>

#include "app/Entry.h"
#include "download/AppState.h"
#include "download/DownloadSettings.h"
#include "tests/wizard/RecordExpectations.h"

namespace {

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState = {};
        CreateDownloadState();
    }
    void TearDown() override {
        // Shutdown comes before the clearing, which drops the pointers to the record and the task
        // slot.
        ShutdownRoutine();
        AppState = {};
    }
};

TEST_F(StartUpTest, RecordHoldsItsStartUpValues) {
    ExpectRecord(*AppState.Settings, ExpectedStartUpRecord());
    ASSERT_NE(AppState.Task, nullptr);
    EXPECT_EQ(*AppState.Task, 0);
    EXPECT_EQ(AppState.TotalSize, 0.0);
}

// Whatever the build set, the anonymous login sends an e-mail address:
// something, "@", then a domain with a dot inside it, and no white space.
TEST_F(StartUpTest, PasswordIsAnEmailAddress) {
    const std::string password = AppState.Settings->Password;
    const auto at = password.find('@');
    ASSERT_NE(at, std::string::npos) << password;
    EXPECT_GT(at, 0u) << password;
    const std::string domain = password.substr(at + 1);
    const auto dot = domain.find('.');
    ASSERT_NE(dot, std::string::npos) << password;
    EXPECT_GT(dot, 0u) << password;
    EXPECT_LT(dot + 1, domain.size()) << password;
    // The search above stopped at the first "@", so a second one would be in the domain.
    EXPECT_EQ(domain.find('@'), std::string::npos) << password;
    EXPECT_EQ(password.find_first_of(" \t\r\n"), std::string::npos) << password;
}

}  // namespace
