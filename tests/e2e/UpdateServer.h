#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The project's update server (scripts/demo-server.py) on 127.0.0.1, serving
// one folder for one test; stopped when this goes.
class UpdateServer {
public:
    struct Pace {
        int BytesPerSecond = 0;  // 0: at full speed
        int HoldAfter = 0;       // bytes after which a larger body is held; 0: never
    };

    UpdateServer(const QString& root, Pace pace);
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    // Whether it listens; Problem() says why not.
    bool IsUp() const { return Port != 0; }
    const QString& Problem() const { return Failure; }
    // The address of a file below the served folder, as ASCII bytes.
    QByteArray Url(const QString& path) const;
    // Whether a response has been held after HoldAfter bytes.
    bool HeldABody() const;

private:
    QTemporaryDir State;
    QProcess Process;
    int Port = 0;
    QString Failure;
};

// Signs file with the tests' minisign key into signature, with minisign's own
// trusted comment unless one is given; false when minisign failed.
bool SignWithTestKey(const QString& file, const QString& signature, const QString& trustedComment = {});
