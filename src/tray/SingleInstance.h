#pragma once
// One program per user session and display: the first start listens on a
// local socket; a later start asks it to open its window and then ends.
#include <QObject>
#include <QString>

class QLocalServer;

namespace ps {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Start { First, HandedOver, NoAnswer };

    // The socket's path: in $XDG_RUNTIME_DIR (else a folder of this user's
    // own under the temporary folder), named after the display in use.
    // Empty when no private folder can be had.
    static QString socketPath();

    explicit SingleInstance(QString path = socketPath());
    ~SingleInstance() override;

    // HandedOver: a program already runs here and has been asked to open its
    // window. First: none did, and this one now listens (a socket left by a
    // crashed program is replaced). NoAnswer: one holds the socket but did
    // not answer in time.
    Start start();

signals:
    void openRequested();

private:
    bool askRunning(bool* answered);
    void onConnection();

    QString path_;
    QLocalServer* server_ = nullptr;
};

}  // namespace ps
