#include "tray/SingleInstance.h"

#include "tray/OpenRequestServer.h"
#include "tray/PrivateFolder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ps {
namespace {

constexpr int kConnectMs = 2000;
constexpr int kAnswerMs = 5000;
// A start holds the lock for a few milliseconds; one older than this was
// left by a start that died or hangs.
constexpr int kStaleLockMs = SingleInstance::kHandOverMs;
const QByteArray kOpen = "open\n";
const QByteArray kDone = "ok\n";

// Whether a program listens at `path`. A socket whose queue is full belongs
// to a live program too (one that hangs): it is asked, never replaced.
bool listens(const QString& path) {
    sockaddr_un addr;
    const int fd = unixStreamSocket(path, addr);
    if (fd < 0) return false;
    const bool up = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 || errno == EAGAIN;
    ::close(fd);
    return up;
}

bool isDirectory(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isOtherThanFile(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace

QString SingleInstance::socketName() {
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    QString display = QString::fromLocal8Bit(qgetenv(wayland ? "WAYLAND_DISPLAY" : "DISPLAY"));
    display.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return QStringLiteral("packetscopia-") + (display.isEmpty() ? QStringLiteral("none") : display);
}

QString SingleInstance::socketPath() {
    for (const Place place : kPlaces)
        if (const QString dir = privateFolder(place); !dir.isEmpty()) return dir + u'/' + socketName();
    return {};
}

SingleInstance::SingleInstance(QString path) : path_(std::move(path)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::listening() const { return listening_; }

SingleInstance::Start SingleInstance::start() {
    auto result = [](Outcome o) {
        return o == Outcome::HandedOver ? Start::HandedOver : o == Outcome::NoAnswer ? Start::NoAnswer : Start::First;
    };
    if (!path_.isEmpty()) {
        if (const Outcome o = startAt(path_); o != Outcome::Unusable) return result(o);
    } else {
        for (const Place place : kPlaces) {
            const QString dir = privateFolder(place);
            if (dir.isEmpty()) continue;
            if (const Outcome o = startAt(dir + u'/' + socketName()); o != Outcome::Unusable) return result(o);
        }
    }
    // The one thing printed: without it a user could not tell why a second
    // window opens.
    std::fputs("Packetscopia: no folder of this user's own holds the single-instance socket "
               "(XDG_RUNTIME_DIR, the temporary folder, ~/.cache); running without single instance.\n",
               stderr);
    return Start::First;
}

SingleInstance::Outcome SingleInstance::startAt(const QString& path) {
    // The lock covers the look and the listen, so that two starts at once do
    // not both take the socket; it is never held while asking.
    const QString lockPath = path + QStringLiteral(".lock");
    if (isOtherThanFile(lockPath)) return Outcome::Unusable;
    QLockFile lock(lockPath);
    lock.setStaleLockTime(kStaleLockMs);
    // Bounded above the stale time, after which QLockFile breaks the lock.
    const QDeadlineTimer deadline(kHandOverMs + kStaleLockMs);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError) return Outcome::Unusable;
        // Another start is under way: once its socket listens, it is the first.
        if (listens(path)) return ask(path);
        if (deadline.hasExpired()) return Outcome::Unusable;
        QThread::msleep(20);
    }
    if (listens(path)) {
        lock.unlock();
        return ask(path);
    }
    // Nobody listens: whatever is at the path was left by a crash.
    if (isDirectory(path)) return Outcome::Unusable;
    ::unlink(QFile::encodeName(path).constData());
    auto* server = new OpenRequestServer(this);
    if (!server->listen(path)) {
        delete server;
        return Outcome::Unusable;
    }
    server_ = server;
    listening_ = path;
    connect(server_, &OpenRequestServer::openRequested, this, &SingleInstance::openRequested);
    return Outcome::First;
}

SingleInstance::Outcome SingleInstance::ask(const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectMs)) return Outcome::NoAnswer;
    socket.write(kOpen);
    socket.waitForBytesWritten(kConnectMs);
    const QDeadlineTimer deadline(kAnswerMs);
    while (socket.bytesAvailable() < kDone.size() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
    }
    return socket.read(kDone.size()) == kDone ? Outcome::HandedOver : Outcome::NoAnswer;
}

}  // namespace ps
