#pragma once
// One program per user session and display: the first start listens on a
// local socket; a later start asks it to open its window and then ends.
#include <QObject>
#include <QString>

namespace ps {

class OpenRequestServer;

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Start { First, HandedOver, NoAnswer };

    // The socket's name, after the display in use.
    static QString socketName();
    // The socket's path in the first private folder (see PrivateFolder.h),
    // or empty when there is none.
    static QString socketPath();

    // `path` empty: the first private folder that can hold the socket and
    // its lock, tried in order.
    explicit SingleInstance(QString path = {});
    ~SingleInstance() override;

    // HandedOver: a program already runs here and has been asked to open its
    // window. First: none did, and this one now listens (a socket left by a
    // crashed program is replaced), or, where no private folder can be had,
    // runs without single instance and has said so on standard error.
    // NoAnswer: one holds the socket but did not answer in time.
    // Never waits long on a lock: at most kHandOverMs for another start that
    // is just taking the socket.
    Start start();
    // The socket this program listens on, or empty.
    QString listening() const;

    static constexpr int kHandOverMs = 2000;

signals:
    void openRequested();

private:
    enum class Outcome { First, HandedOver, NoAnswer, Unusable };
    Outcome startAt(const QString& path);
    Outcome ask(const QString& path);

    QString path_;
    QString listening_;
    OpenRequestServer* server_ = nullptr;
};

}  // namespace ps
