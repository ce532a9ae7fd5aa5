#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Files of the transfer tests, and the minisign tool that signs them.

QByteArray RandomContent(qsizetype size);
void WriteFile(const QString& path, const QByteArray& content);
QByteArray ReadFile(const QString& path);
// Every entry of a folder, hidden ones included, sorted.
QStringList FolderEntries(const QString& folder);

// Runs a program to its end, failing the test unless it exits with 0.
void RunTool(const QString& program, const QStringList& arguments);

struct Signing {
    // The refused form, over the content itself.
    bool Legacy = false;
    QString SecretKey = TEST_SECRET_KEY;
    // Empty for the one minisign writes: "timestamp:<now>\tfile:<name>\thashed".
    QString TrustedComment;
};

// Signs file into file + ".minisig", by default as a release is signed with
// the key this build of the tests trusts.
void Sign(const QString& file, const Signing& signing = {});
// Makes a new minisign key pair in folder and gives its secret key's path.
QString MakeKeyPair(const QString& folder);
