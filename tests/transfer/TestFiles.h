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

// Signs file into file + ".minisig" with the secret key (by default the one
// this build of the tests trusts); legacy makes the refused form, over the
// content itself.
void Sign(const QString& file, bool legacy = false, const QString& secretKey = TEST_SECRET_KEY);
// Makes a new minisign key pair in folder and gives its secret key's path.
QString MakeKeyPair(const QString& folder);
