/*
 * Tries the host check on a table of addresses, then applies it to the address this test program
 * was built with.
 */
#include <gtest/gtest.h>

#include "tests/runtime/TestAddress.h"

namespace {

TEST(TestAddressTest, OnlyTheHost127001Counts) {
    const struct {
        const char* Address;
        bool Loopback;
    } cases[] = {
        {"http://127.0.0.1:9/files/Update/Tandrel/Brelvo.exe", true},
        {"ftp://127.0.0.1/Brelvo.exe", true},
        {"https://update.example.com/files/Update/Tandrel/Brelvo.exe", false},
        {"http://127.0.0.1.example.com/Brelvo.exe", false},
        {"http://127.0.0.1@update.example.com/Brelvo.exe", false},
        {"http://user@127.0.0.1/Brelvo.exe", false},
        {"http://localhost/Brelvo.exe", false},
        {"127.0.0.1/Brelvo.exe", false},
        {"", false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(IsLoopbackAddress(row.Address), row.Loopback) << row.Address;
    }
}

TEST(TestAddressTest, ThisProgramIsBuiltWithTheTestsAddress) { EXPECT_TRUE(BuiltWithTheTestsAddress()); }

}  // namespace
