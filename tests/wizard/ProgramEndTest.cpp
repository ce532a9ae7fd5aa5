// The whole program from its entry, each run in a fresh process, ended the
// ways a user ends it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cfenv>
#include <fenv.h>
#include <cstdlib>

#include "app/Entry.h"
#include "tests/wizard/WizardFixture.h"

namespace {

// Runs the program entry with action queued for when its window is up.
template <typename Action>
void RunProgramWith(Action action) {
    QTimer::singleShot(0, action);
    ProgramEntry();
}

// A click that cannot land ends the child at once rather than leaving it
// waiting in its message loop.
void Click(const char16_t* name) {
    QWidget* button = FindControl(name);
    if (button == nullptr || !button->isVisible()) {
        std::_Exit(5);
    }
    ClickButton(name);
}

void CloseFromFrame() {
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        window->close();
    }
}

TEST(ProgramEndDeathTest, WindowClosedFromItsFrameEndsWithZero) {
    EXPECT_EXIT(RunProgramWith(CloseFromFrame), ::testing::ExitedWithCode(0), "");
}

TEST(ProgramEndDeathTest, WindowClosedOnTheDownloadPageEndsWithZero) {
    EXPECT_EXIT(RunProgramWith([] {
                    Click(u"删除按钮");
                    CloseFromFrame();
                }),
                ::testing::ExitedWithCode(0), "");
}

TEST(ProgramEndDeathTest, ExitButtonEndsWithZero) {
    EXPECT_EXIT(RunProgramWith([] { Click(u"退出按钮"); }), ::testing::ExitedWithCode(0), "");
}

TEST(ProgramEndDeathTest, BusyButtonWithNoBrelvoBesideItEndsWithZero) {
    EXPECT_EXIT(RunProgramWith([] {
                    Click(u"删除按钮");
                    Click(u"按钮1");
                    WaitOutTheDoubleClickInterval();
                    Click(u"按钮2");
                }),
                ::testing::ExitedWithCode(0), "");
}

TEST(ProgramEndDeathTest, EntryPutsTheFloatingPointEnvironmentInItsDefaultState) {
    EXPECT_EXIT(
        {
            std::fesetround(FE_UPWARD);
            feenableexcept(FE_DIVBYZERO);
            RunProgramWith([] {
                if (std::fegetround() != FE_TONEAREST) {
                    std::_Exit(3);
                }
                // Unmasked, this would trap instead of raising the flag.
                volatile double zero = 0.0;
                volatile double quotient = 1.0 / zero;
                (void)quotient;
                if (std::fetestexcept(FE_DIVBYZERO) == 0) {
                    std::_Exit(4);
                }
                CloseFromFrame();
            });
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
