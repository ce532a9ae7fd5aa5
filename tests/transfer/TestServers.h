#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A server of the tests, a Python program listening on 127.0.0.1; stopped
// when it goes.
class ServerProcess {
public:
    // Starts /usr/bin/python3 with arguments and waits for the port it says
    // it listens on; Port() stays 0 (and the test fails) when it does not.
    explicit ServerProcess(const QStringList& arguments);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return ListeningPort; }
    qint64 ProcessId() const { return Process.processId(); }
    // scheme://127.0.0.1:port followed by path.
    QString Url(const QString& scheme, const QString& path) const;

private:
    QProcess Process;
    int ListeningPort = 0;
};

// Python's http.server over a folder.
class StaticServer : public ServerProcess {
public:
    explicit StaticServer(const QString& folder);
    QString Url(const QString& path) const { return ServerProcess::Url("http", path); }
};

// folder_server.py over a folder, with a log of its requests.
class LoggedServer : public ServerProcess {
public:
    LoggedServer(const QString& folder, const QString& log);
    QString Url(const QString& path) const { return ServerProcess::Url("http", path); }
    // The requests so far, one "GET <path> <status>" each.
    QStringList Requests() const;

private:
    const QString Log;
};

// fault_server.py over a payload (and payload + ".minisig"); with a TLS
// certificate and key it speaks https.
class FaultServer : public ServerProcess {
public:
    FaultServer(const QString& payload, const QString& log, const QStringList& tls = {});
    QString Url(const QString& path) const;
    // The requests so far, one "GET <target> Range=<range or ->" each.
    QStringList Requests() const;
    // The same without those of patches and compressed files (".zst"),
    // which this server never has.
    QStringList PlainRequests() const;

private:
    const QString Log;
    const bool Tls;
};

// ftp_server.py over a folder, for anonymous logins and one named user.
class FtpServer : public ServerProcess {
public:
    FtpServer(const QString& folder, const QString& user, const QString& password);
    QString Url(const QString& path) const { return ServerProcess::Url("ftp", path); }
};
