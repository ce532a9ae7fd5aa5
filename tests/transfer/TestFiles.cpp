/*
 * Reads, writes and lists files for the transfer tests, and makes their keys and signatures by
 * running minisign. Failures are reported through GoogleTest, but a failed ASSERT leaves only the
 * helper it is in, so the calling test goes on.
 */
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

QByteArray RandomContent(qsizetype size) {
    QByteArray content(size, Qt::Uninitialized);
    // Fills whole 32-bit words, so size should be a multiple of four: 100 * 1024 bytes take 25600
    // words.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(content.data()), size / 4);
    return content;
}

void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

QStringList FolderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // Also false when the program could not be started at all, for instance because it is not
    // installed.
    ASSERT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << program.toStdString();
    ASSERT_EQ(process.exitCode(), 0) << program.toStdString() << " " << arguments.join(' ').toStdString();
}

void Sign(const QString& file, const Signing& signing) {
    QStringList arguments{"-S", "-s", signing.SecretKey, "-m", file};
    if (signing.Legacy) {
        arguments << "-l";
    }
    if (!signing.TrustedComment.isEmpty()) {
        arguments << "-t" << signing.TrustedComment;
    }
    RunTool("minisign", arguments);
}

QString MakeKeyPair(const QString& folder) {
    const QString secretKey = folder + "/other.key";
    // -W makes a secret key without a password, so that neither this call nor a later signing
    // waits for input; -f overwrites a pair already there.
    RunTool("minisign", {"-G", "-W", "-f", "-p", folder + "/other.pub", "-s", secretKey});
    return secretKey;
}
