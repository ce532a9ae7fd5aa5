#include <gtest/gtest.h>

#include "platform/Runtime.h"
#include "tests/runtime/TestAddress.h"

// The tests run inside the program entry, on the user-interface thread of a
// started run time, as the wizard's own code does.

namespace {

int Result = 1;

void RunTests() {
    Result = RUN_ALL_TESTS();
    EndProgram(Result);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!BuiltWithTheTestsAddress()) {
        return 1;
    }
    return RunProgramEntry(argc, argv, RunTests);
}
