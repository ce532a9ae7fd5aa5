#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "platform/qt/Encoding.h"
#include "platform/Runtime.h"

namespace {

QString BaseDirectory() { return QCoreApplication::applicationDirPath(); }

}  // namespace

Text GetBaseDirectory() {
    if (QCoreApplication::instance() == nullptr) {
        ReportFault(QStringLiteral("the base folder is unknown before the run time has started"));
        return {};
    }
    QString folder = BaseDirectory();
    while (folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    return EncodeText(folder);
}

Text PrepareUrlText(const char* text) { return EncodeText(DecodeText(text).trimmed()); }

void RunProgram(const char* commandLine, bool wait) {
    if (QCoreApplication::instance() == nullptr) {
        ReportFault(QStringLiteral("no program is started before the run time has started"));
        return;
    }
    QStringList arguments = QProcess::splitCommand(DecodeText(commandLine));
    if (arguments.isEmpty()) {
        ReportFault(QStringLiteral("there is no program to start in an empty command line"));
        return;
    }
    // A bare or relative name means a file of the base folder, never one
    // found on the search path or in the working directory.
    QProcess process;
    process.setProgram(QDir::cleanPath(QDir(BaseDirectory()).absoluteFilePath(arguments.takeFirst())));
    process.setArguments(arguments);
    // A program that opens its files by relative names finds them beside
    // itself, wherever the wizard was started from.
    process.setWorkingDirectory(QFileInfo(process.program()).absolutePath());
    if (!wait) {
        if (!process.startDetached()) {
            ReportFault(QStringLiteral("%1 is not started: %2").arg(process.program(), process.errorString()));
        }
        return;
    }
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1)) {
        ReportFault(QStringLiteral("%1 is not started: %2").arg(process.program(), process.errorString()));
        return;
    }
    process.waitForFinished(-1);
}
