#include "tray/SingleInstance.h"

#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace ps {
namespace {

constexpr int kConnectMs = 2000;
constexpr int kAnswerMs = 5000;
const QByteArray kOpen = "open\n";
const QByteArray kDone = "ok\n";

// A folder that only this user can enter, or empty.
QString privateFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) return QString::fromLocal8Bit(runtime);
    // Named after the uid, and used only when this user owns it and no one
    // else can enter it, so another user cannot plant a socket in it.
    const QString dir = QDir::tempPath() + QStringLiteral("/packetscopia-%1").arg(getuid());
    const QByteArray native = QFile::encodeName(dir);
    ::mkdir(native.constData(), 0700);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return dir;
}

}  // namespace

QString SingleInstance::socketPath() {
    const QString dir = privateFolder();
    if (dir.isEmpty()) return {};
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    QString display = QString::fromLocal8Bit(qgetenv(wayland ? "WAYLAND_DISPLAY" : "DISPLAY"));
    display.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return dir + QStringLiteral("/packetscopia-") + (display.isEmpty() ? QStringLiteral("none") : display);
}

SingleInstance::SingleInstance(QString path) : path_(std::move(path)) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Start SingleInstance::start() {
    if (path_.isEmpty()) return Start::First;
    // Two starts at once must not both take the socket: the lock covers the
    // look and the listen. QLockFile takes over a lock whose owner has died.
    QLockFile lock(path_ + QStringLiteral(".lock"));
    lock.tryLock(kConnectMs + kAnswerMs + 2000);
    bool answered = false;
    if (askRunning(&answered)) return answered ? Start::HandedOver : Start::NoAnswer;
    // Nobody listens: whatever socket file is there was left by a crash.
    QLocalServer::removeServer(path_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    server_->listen(path_);
    return Start::First;
}

bool SingleInstance::askRunning(bool* answered) {
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(kConnectMs)) return false;
    socket.write(kOpen);
    socket.waitForBytesWritten(kConnectMs);
    while (socket.bytesAvailable() < kDone.size() && socket.waitForReadyRead(kAnswerMs)) {
    }
    *answered = socket.readAll() == kDone;
    return true;
}

void SingleInstance::onConnection() {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::readyRead, this, [this, s] {
            if (!s->canReadLine()) return;
            const bool open = s->readLine() == kOpen;
            s->write(open ? kDone : QByteArray("?\n"));
            s->flush();
            if (open) emit openRequested();
        });
    }
}

}  // namespace ps
