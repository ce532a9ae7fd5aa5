// Where a program named on a command line is looked for, and where it starts.
#include <gtest/gtest.h>

#include "platform/runtime/ProgramPlace.h"

namespace {

// One name with the base-relative result expected for it. Absolute is an input handed to
// PlaceProgram, not something the test expects back.
struct PlaceCase {
    const char* Name;
    bool Absolute;
    const char* Program;
    const char* Folder;
};

#ifdef _WIN32
constexpr const char* Base = "C:\\wizard";
// A root folder keeps its separator, because "D:" alone would mean the drive's current folder.
const PlaceCase Cases[] = {
    {"Brelvo.exe", false, "C:\\wizard\\Brelvo.exe", "C:\\wizard"},
    {"sub\\Brelvo.exe", false, "C:\\wizard\\sub\\Brelvo.exe", "C:\\wizard\\sub"},
    // A root of its own but no drive: still a file of the base folder.
    {"\\Brelvo.exe", false, "C:\\wizard\\\\Brelvo.exe", "C:\\wizard"},
    {"D:Brelvo.exe", false, "C:\\wizard\\D:Brelvo.exe", "C:\\wizard"},
    {"D:\\other\\Brelvo.exe", true, "D:\\other\\Brelvo.exe", "D:\\other"},
    {"D:\\Brelvo.exe", true, "D:\\Brelvo.exe", "D:\\"},
    {"\\\\server\\share\\Brelvo.exe", true, "\\\\server\\share\\Brelvo.exe", "\\\\server\\share"},
    {"//server/share/Brelvo.exe", true, "//server/share/Brelvo.exe", "//server/share"},
};
#else
constexpr const char* Base = "/opt/wizard";
// Nothing is normalised: "../Brelvo.exe" stays "/opt/wizard/../Brelvo.exe" and its folder keeps
// the "..".
const PlaceCase Cases[] = {
    {"Brelvo.exe", false, "/opt/wizard/Brelvo.exe", "/opt/wizard"},
    {"sub/Brelvo.exe", false, "/opt/wizard/sub/Brelvo.exe", "/opt/wizard/sub"},
    {"../Brelvo.exe", false, "/opt/wizard/../Brelvo.exe", "/opt/wizard/.."},
    {"/usr/bin/brelvo", true, "/usr/bin/brelvo", "/usr/bin"},
    {"/brelvo", true, "/brelvo", "/"},
};
#endif

TEST(PlaceProgram, ABareOrRelativeNameIsInTheBaseFolderAndTheProgramStartsInItsOwn) {
    for (const PlaceCase& expected : Cases) {
        const ProgramPlace place = PlaceProgram(Base, expected.Name, expected.Absolute);
        // Comparing strings instead of paths makes the exact spelling count, so the doubled
        // separator after C:\wizard must come out as listed.
        EXPECT_EQ(place.Program.string(), expected.Program) << expected.Name;
        EXPECT_EQ(place.Folder.string(), expected.Folder) << expected.Name;
    }
}

}  // namespace
