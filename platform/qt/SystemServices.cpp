#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <filesystem>

#include "platform/qt/Encoding.h"
#include "platform/Runtime.h"
#include "platform/runtime/ProgramPlace.h"

namespace {

QString BaseDirectory() { return QCoreApplication::applicationDirPath(); }

// File names in the bytes the system knows them by, and back.
std::filesystem::path PathOf(const QString& name) { return QFile::encodeName(name).toStdString(); }
QString NameOf(const std::filesystem::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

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
    const QString name = arguments.takeFirst();
    const ProgramPlace place = PlaceProgram(PathOf(BaseDirectory()), PathOf(name), QDir::isAbsolutePath(name));
    QProcess process;
    process.setProgram(QDir::cleanPath(NameOf(place.Program)));
    process.setArguments(arguments);
    process.setWorkingDirectory(QDir::cleanPath(NameOf(place.Folder)));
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
