#pragma once
// A raw client of a local socket, for tests that must see exactly what the
// other end does: every call is non-blocking.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ps::test {

class SocketClient {
public:
    SocketClient() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
    ~SocketClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    bool connectTo(const QString& path) {
        const QByteArray native = QFile::encodeName(path);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, native.constData(), std::size_t(native.size()));
        return ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    }
    // Bytes sent, or -1 with the error in `error`.
    ssize_t send(const QByteArray& data) {
        const ssize_t n = ::send(fd_, data.constData(), std::size_t(data.size()), MSG_NOSIGNAL);
        if (n < 0) error = errno;
        return n;
    }
    // Reads what has come; true once the other end has closed.
    bool poll() {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n > 0) {
                received.append(chunk, n);
                continue;
            }
            if (n == 0 || errno != EAGAIN) closed = true;
            return closed;
        }
    }

    QByteArray received;
    bool closed = false;
    int error = 0;

private:
    int fd_;
};

}  // namespace ps::test
