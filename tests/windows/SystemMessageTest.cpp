// The system's words for an error code, as every report of the Windows build
// gives them (platform/windows/WindowsText.h).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/windows/WindowsText.h"

namespace {

TEST(SystemMessage, GivesTheSystemsWordsAndTheCode) {
    const std::string denied = SystemMessage(ERROR_ACCESS_DENIED);
    EXPECT_TRUE(denied.ends_with(" (5)")) << denied;
    EXPECT_GT(denied.size(), std::string(" (5)").size()) << denied;
    EXPECT_EQ(denied.find_first_of("\r\n"), std::string::npos) << denied;
    EXPECT_NE(denied[denied.size() - 5], '.') << denied;
    // A code the system has no words for.
    EXPECT_EQ(SystemMessage(0x2A5B1), "error (173489)");
}

}  // namespace
