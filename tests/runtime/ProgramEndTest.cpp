// The end of a program on the run time, each way in a process of its own.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/runtime/ProgramEnd.h"

// Names a case by its mode in the test's messages.
void PrintTo(const EndCase& end, std::ostream* out) { *out << end.Mode; }

namespace {

// The shutdown routine runs exactly once, whichever way the program ends,
// also with a thread still handing work to the user-interface thread.
const EndCase CommonEnds[] = {
    {"end-from-handler", 7, "entry\nshutdown\n"},
    {"window-closed", 0, "entry\nloop returned\nshutdown\n"},
    {"window-destroyed", 0, "entry\nloop returned\nshutdown\n"},
    {"shutdown-ends-again", 3, "entry\nloop returned\nshutdown\n"},
    {"entry-returns", 0, "entry\nshutdown\n"},
};

std::vector<EndCase> Ends() {
    std::vector<EndCase> ends(std::begin(CommonEnds), std::end(CommonEnds));
    const std::span<const EndCase> own = BackendEnds();
    ends.insert(ends.end(), own.begin(), own.end());
    return ends;
}

std::string WithDriverLineEnds(const char* lines) {
    std::string ended;
    for (const char* character = lines; *character != '\0'; ++character) {
        if (*character == '\n') {
            ended += DriverLineEnd;
        } else {
            ended += *character;
        }
    }
    return ended;
}

class ProgramEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProgramEnd, RunsTheShutdownRoutineOnceAndExitsWithTheCode) {
    const EndCase& end = GetParam();
    const DriverRun run = RunDriver(end.Mode);
    EXPECT_EQ(run.ExitCode, end.ExitCode) << run.Errors;
    EXPECT_EQ(run.Output, WithDriverLineEnds(end.Output)) << run.Errors;
}

INSTANTIATE_TEST_SUITE_P(Runtime, ProgramEnd, ::testing::ValuesIn(Ends()),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             std::string name = info.param.Mode;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
