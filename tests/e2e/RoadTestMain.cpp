#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Set in the copy that runs the tests.
constexpr const char* InFreshFolder = "BRELVO_ROAD_IN_FRESH_FOLDER";

// The wizard's base folder is this program's own. Each run copies the
// program into a new folder, runs the copy and removes the folder, so that
// nothing a crashed run left there meets the next one.
int RunInFreshFolder(char** argv) {
    std::string folder = (std::filesystem::temp_directory_path() / "brelvo-road-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("road tests: cannot make a folder to run in");
        return EXIT_FAILURE;
    }
    const std::filesystem::path copy = std::filesystem::path(folder) / "e2e_road_tests";
    std::error_code error;
    std::filesystem::copy_file("/proc/self/exe", copy, error);
    if (error) {
        std::fprintf(stderr, "road tests: cannot copy the test program into %s: %s\n", folder.c_str(),
                     error.message().c_str());
        std::filesystem::remove_all(folder, error);
        return EXIT_FAILURE;
    }
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    const pid_t child = fork();
    if (child == 0) {
        // The copy goes with this process, also when a timeout kills it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setenv(InFreshFolder, "1", 1);
        execv(copy.c_str(), argv);
        std::perror("road tests: cannot run the copied test program");
        _exit(EXIT_FAILURE);
    }
    int status = 0;
    const bool waited = child > 0 && waitpid(child, &status, 0) == child;
    std::filesystem::remove_all(folder, error);
    if (!waited) {
        std::perror("road tests: cannot run the copied test program");
        return EXIT_FAILURE;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv(InFreshFolder) == nullptr) {
        return RunInFreshFolder(argv);
    }
    // The window is built for real, on a display of its own in memory.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Each run of the wizard is a fork of this process, taken after the test
    // has started its server, so that the child finds it as the parent left it.
    GTEST_FLAG_SET(death_test_style, "fast");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
