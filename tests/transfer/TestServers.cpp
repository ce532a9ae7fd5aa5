/*
 * Runs the Python servers of the transfer tests as child processes. The base constructor starts
 * the program and reads its output until a line names the port, so a server is ready for Url()
 * once it is built; the derived classes only choose the arguments. Those that keep a log read it
 * again from disk at each call of Requests().
 */
#include "TestServers.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <csignal>

#include "TestFiles.h"

namespace {

QString Script(const char* name) { return QStringLiteral(TEST_SCRIPTS "/") + name; }

}  // namespace

ServerProcess::ServerProcess(const QStringList& arguments) {
    // The server goes with the test, also when the test dies.
    Process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Without -u Python would hold back output to a pipe, and the line with the port could arrive
    // too late.
    Process.start("/usr/bin/python3", QStringList{"-u"} + arguments);
    const QRegularExpression announcement(R"(port (\d+))", QRegularExpression::CaseInsensitiveOption);
    const QDeadlineTimer deadline(20000);
    QByteArray output;
    while (!deadline.hasExpired() && Process.state() != QProcess::NotRunning) {
        if (!Process.canReadLine()) {
            Process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
            continue;
        }
        const QRegularExpressionMatch match = announcement.match(QString::fromUtf8(Process.readLine()));
        if (match.hasMatch()) {
            ListeningPort = match.captured(1).toInt();
            return;
        }
    }
    ADD_FAILURE() << "server did not start: " << arguments.join(' ').toStdString();
}

ServerProcess::~ServerProcess() {
    // Waiting after the kill lets the process be gone before its QProcess is destroyed.
    Process.kill();
    Process.waitForFinished(10000);
}

QString ServerProcess::Url(const QString& scheme, const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(ListeningPort).arg(path);
}

// Port 0 lets the system choose a free one, so tests can run side by side.
StaticServer::StaticServer(const QString& folder)
    : ServerProcess({"-m", "http.server", "--bind", "127.0.0.1", "--directory", folder, "0"}) {}

LoggedServer::LoggedServer(const QString& folder, const QString& log)
    : ServerProcess({Script("folder_server.py"), "--root", folder, "--log", log}), Log(log) {}

QStringList LoggedServer::Requests() const {
    // No request, no log.
    if (!QFile::exists(Log)) {
        return {};
    }
    return QString::fromUtf8(ReadFile(Log)).split('\n', Qt::SkipEmptyParts);
}

FaultServer::FaultServer(const QString& payload, const QString& log, const QStringList& tls)
    : ServerProcess(QStringList{Script("fault_server.py"), "--payload", payload, "--log", log} +
                    (tls.isEmpty() ? QStringList{} : QStringList{"--tls"} + tls)),
      Log(log),
      Tls(!tls.isEmpty()) {}

QString FaultServer::Url(const QString& path) const { return ServerProcess::Url(Tls ? "https" : "http", path); }

QStringList FaultServer::Requests() const {
    return QString::fromUtf8(ReadFile(Log)).split('\n', Qt::SkipEmptyParts);
}

QStringList FaultServer::PlainRequests() const {
    QStringList plain;
    for (const QString& request : Requests()) {
        // Takes the target out of the logged line and cuts its query: "GET /ok/Brelvo.exe.zst?a=1
        // Range=-" gives "/ok/Brelvo.exe.zst" and is left out.
        if (!request.section(' ', 1, 1).section('?', 0, 0).endsWith(".zst")) {
            plain << request;
        }
    }
    return plain;
}

FtpServer::FtpServer(const QString& folder, const QString& user, const QString& password)
    : ServerProcess({Script("ftp_server.py"), "--root", folder, "--user", user, password}) {}
