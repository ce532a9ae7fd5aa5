/*
 * Runs the update server as a child process for the tests and signs files with minisign. The two
 * sides talk through a temporary folder: the server's port arrives in one file there, its log in
 * another. A failed start does not throw but leaves the port at 0 and a reason in Failure, so a
 * test asks for the state before it uses an address.
 */
#include "tests/e2e/UpdateServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>

UpdateServer::UpdateServer(const QString& root, Pace pace) {
    const QString portFile = State.filePath(QStringLiteral("port"));
    QStringList arguments = {QStringLiteral(E2E_SERVER_SCRIPT),
                             QStringLiteral("--root"), root,
                             QStringLiteral("--port-file"), portFile,
                             QStringLiteral("--log"), State.filePath(QStringLiteral("log"))};
    if (pace.BytesPerSecond > 0) {
        arguments << QStringLiteral("--rate") << QString::number(pace.BytesPerSecond);
    }
    if (pace.HoldAfter > 0) {
        arguments << QStringLiteral("--hold-after") << QString::number(pace.HoldAfter);
    }
    // The server goes with the test, also when the test dies.
    Process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    Process.setProcessChannelMode(QProcess::ForwardedChannels);
    Process.start(QStringLiteral(E2E_PYTHON), arguments);
    if (!Process.waitForStarted()) {
        Failure = QStringLiteral("the server did not start: ") + Process.errorString();
        return;
    }
    const QDeadlineTimer deadline(10000);
    // The file appears once there is a port to read. A server that has already ended stops the
    // wait early, without using up the ten seconds.
    while (!QFile::exists(portFile)) {
        if (Process.state() != QProcess::Running || deadline.hasExpired()) {
            Failure = QStringLiteral("the server did not come to listen");
            return;
        }
        QThread::msleep(20);
    }
    QFile file(portFile);
    if (file.open(QIODevice::ReadOnly)) {
        // Text that is not a number gives 0, so the check below covers it together with a file
        // that cannot be opened.
        Port = file.readAll().trimmed().toInt();
    }
    if (Port == 0) {
        Failure = QStringLiteral("the server wrote no port");
    }
}

// The process is ended here, before the members go, because its log lies in the folder that State
// removes.
UpdateServer::~UpdateServer() {
    Process.terminate();
    if (!Process.waitForFinished(5000)) {
        Process.kill();
        Process.waitForFinished();
    }
}

QByteArray UpdateServer::Url(const QString& path) const {
    // The path goes in last, so that a percent sign in it is not taken for a placeholder.
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(Port).arg(path).toLatin1();
}

bool UpdateServer::HeldABody() const {
    QFile log(State.filePath(QStringLiteral("log")));
    // Read anew on each call, so that a test can poll it; a log that cannot be opened counts as
    // nothing held.
    return log.open(QIODevice::ReadOnly) && log.readAll().contains("held ");
}

bool SignWithTestKey(const QString& file, const QString& signature, const QString& trustedComment) {
    QStringList arguments = {QStringLiteral("-S"), QStringLiteral("-s"), QStringLiteral(E2E_SECRET_KEY),
                             QStringLiteral("-m"), file, QStringLiteral("-x"), signature};
    if (!trustedComment.isEmpty()) {
        arguments << QStringLiteral("-t") << trustedComment;
    }
    QProcess minisign;
    minisign.setStandardOutputFile(QProcess::nullDevice());
    minisign.start(QStringLiteral(E2E_MINISIGN), arguments);
    // The exit code means something only after a normal exit; a minisign that never started
    // already fails the wait.
    return minisign.waitForFinished() && minisign.exitStatus() == QProcess::NormalExit &&
           minisign.exitCode() == 0;
}
