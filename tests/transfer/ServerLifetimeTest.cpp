// A test's servers end with it, also when it dies without stopping them.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cerrno>
#include <csignal>

#include "TestServers.h"

// The forked child plays the dying test and owns the server. The parent learns the server's
// process number through the pipe and watches it from outside.
TEST(TestServers, EndWithATestThatDies) {
    QTemporaryDir served;
    ASSERT_TRUE(served.isValid());
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        close(ends[0]);
        const StaticServer server(served.path());
        const qint64 id = server.Port() != 0 ? server.ProcessId() : 0;
        _exit(write(ends[1], &id, sizeof id) == sizeof id ? 0 : 1);  // as a crash would: the server is not stopped
    }
    // With this copy of the write end open, read would wait forever if the child ended without
    // writing.
    close(ends[1]);
    qint64 server = 0;
    const bool told = read(ends[0], &server, sizeof server) == sizeof server;
    close(ends[0]);
    int status = 0;
    // Once the child is reaped, its death has certainly happened, so only the server's own end is
    // left to wait for.
    waitpid(test, &status, 0);
    ASSERT_TRUE(told && server > 0) << "the dying test's server did not start";

    // The server is a grandchild, which waitpid cannot wait for. A pidfd also stays with this one
    // process if its number is used again.
    const int process = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(server), 0));
    if (process < 0) {
        ASSERT_EQ(errno, ESRCH) << "cannot watch the server";
        return;  // gone already
    }
    // A pidfd turns readable when its process ends; poll gives 0 if that takes longer than 30
    // seconds.
    pollfd ended = {process, POLLIN, 0};
    const bool gone = poll(&ended, 1, 30000) == 1;
    close(process);
    if (!gone) {
        kill(static_cast<pid_t>(server), SIGKILL);
    }
    EXPECT_TRUE(gone) << "the server outlived the test that started it";
}
