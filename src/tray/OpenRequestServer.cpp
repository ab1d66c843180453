#include "tray/OpenRequestServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ps {

struct OpenRequestServer::Connection {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QTimer* deadline = nullptr;
    QByteArray pending;  // bytes after the last line end
    QElapsedTimer idle;  // since it came or last sent a byte
};

namespace {
const QByteArray kOpen = "open";
// Reads per wake-up, so that a flood of lines cannot hold the event loop.
constexpr int kReadsPerWake = 16;
constexpr int kAcceptsPerWake = 16;

int openSpare() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }
}  // namespace

OpenRequestServer::OpenRequestServer(QObject* parent) : QObject(parent) {}

OpenRequestServer::~OpenRequestServer() {
    while (!connections_.empty()) drop(connections_.front().get());
    if (fd_ < 0) return;
    ::close(fd_);
    if (spare_ >= 0) ::close(spare_);
    // The path is unlinked only if it still has the inode that listen() recorded.
    struct stat st {};
    const QByteArray native = QFile::encodeName(path_);
    if (::lstat(native.constData(), &st) == 0 && st.st_ino == inode_) ::unlink(native.constData());
}

int unixStreamSocket(const QString& path, sockaddr_un& addr) {
    const QByteArray native = QFile::encodeName(path);
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    // One byte stays free for the terminating zero, which the cleared address already supplies.
    if (native.size() >= qsizetype(sizeof addr.sun_path)) return -1;
    std::memcpy(addr.sun_path, native.constData(), std::size_t(native.size()));
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

bool OpenRequestServer::listen(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un addr;
    const int fd = unixStreamSocket(path, addr);
    if (fd < 0) return false;
    struct stat st {};
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(native.constData(), 0600) != 0 || ::listen(fd, 64) != 0 || ::lstat(native.constData(), &st) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    inode_ = st.st_ino;
    spare_ = openSpare();
    auto* notifier = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &OpenRequestServer::acceptAll);
    return true;
}

void OpenRequestServer::acceptAll() {
    for (int i = 0; i < kAcceptsPerWake; ++i) {
        int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE) && spare_ >= 0) {
            // No descriptor left: take the waiting connection with the spare
            // and close it, so it does not wake this loop again and again.
            ::close(spare_);
            fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) ::close(fd);
            spare_ = openSpare();
            continue;
        }
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // EAGAIN, or a failure that the next wake-up tries again
        }
        if (spare_ < 0) spare_ = openSpare();
        if (int(connections_.size()) >= kMaxConnections) makeRoom();
        auto c = std::make_unique<Connection>();
        Connection* raw = c.get();
        c->fd = fd;
        c->idle.start();
        c->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(c->notifier, &QSocketNotifier::activated, this, [this, raw] { readFrom(raw); });
        c->deadline = new QTimer(this);
        c->deadline->setSingleShot(true);
        c->deadline->setTimerType(Qt::PreciseTimer);
        connect(c->deadline, &QTimer::timeout, this, [this, raw] { drop(raw); });
        c->deadline->start(kLineMs);
        connections_.push_back(std::move(c));
    }
}

void OpenRequestServer::makeRoom() {
    // A start that has sent its line is answered before anyone is closed;
    // starts that have gone (and the probes that only looked) close here.
    for (auto it = connections_.begin(); it != connections_.end();) readFrom((it++)->get());
    if (int(connections_.size()) < kMaxConnections) return;
    auto longest = std::max_element(connections_.begin(), connections_.end(), [](const auto& a, const auto& b) {
        return a->idle.elapsed() < b->idle.elapsed();
    });
    if ((*longest)->idle.elapsed() >= kIdleMs || int(connections_.size()) >= kMaxBusyConnections) drop(longest->get());
}

void OpenRequestServer::readFrom(Connection* c) {
    char chunk[512];
    for (int i = 0; i < kReadsPerWake; ++i) {
        const ssize_t n = ::read(c->fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) {  // the other end closed, or failed
            drop(c);
            return;
        }
        c->idle.start();
        c->pending.append(chunk, n);
        // Every whole line that has come, in order.
        qsizetype end;
        while ((end = c->pending.indexOf('\n')) >= 0) {
            const bool open = c->pending.left(end) == kOpen;
            c->pending.remove(0, end + 1);
            const QByteArray answer = open ? "ok\n" : "?\n";
            ::send(c->fd, answer.constData(), std::size_t(answer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            c->deadline->start(kLineMs);
            if (open) emit openRequested();
        }
        if (c->pending.size() >= kMaxLine) {
            drop(c);
            return;
        }
    }
}

// The notifier is silenced before the descriptor is closed, because the system may give the same
// number to the next connection. The Connection is freed here, so callers must not use `c`
// afterwards.
void OpenRequestServer::drop(Connection* c) {
    // Called from the connection's own notifier or timer: they go later.
    c->notifier->setEnabled(false);
    c->notifier->deleteLater();
    c->deadline->stop();
    c->deadline->deleteLater();
    ::close(c->fd);
    connections_.remove_if([c](const std::unique_ptr<Connection>& p) { return p.get() == c; });
}

}  // namespace ps
