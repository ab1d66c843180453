#pragma once
// The first program's end of the single-instance socket: it answers each
// line "open" with "ok" and asks for the window, any other line with "?".
//
// The socket is open to whatever this user runs, so it is kept from being
// worn out: beyond kMaxConnections at a time, a new one first has the lines
// already sent answered, then closes the connection idle longest if it has
// been idle for kIdleMs, and only beyond kMaxBusyConnections one idle for
// less (a burst of starts stays below that); a connection that sends no
// whole line within kLineMs or kMaxLine bytes
// without a line end is closed, and the socket keeps listening for the
// server's whole life, also while the process is out of descriptors (QLocalServer
// closes itself then and removes its socket, so the accepting is done here).
#include <QObject>
#include <QString>

#include <list>
#include <memory>

struct sockaddr_un;

namespace ps {

// A non-blocking stream socket with `addr` set to `path`; -1 when the path
// does not fit an address or no socket can be had.
int unixStreamSocket(const QString& path, sockaddr_un& addr);

class OpenRequestServer final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxConnections = 8;
    static constexpr int kMaxBusyConnections = 32;
    static constexpr int kIdleMs = 250;
    static constexpr int kLineMs = 2000;
    static constexpr int kMaxLine = 64;

    explicit OpenRequestServer(QObject* parent = nullptr);
    // Removes the socket, unless another program has put its own in its place.
    ~OpenRequestServer() override;

    // Listens at `path`, where nothing may be yet. False when that fails.
    bool listen(const QString& path);
    int connections() const { return int(connections_.size()); }

signals:
    void openRequested();

private:
    struct Connection;
    void acceptAll();
    void readFrom(Connection* c);
    void makeRoom();
    void drop(Connection* c);

    int fd_ = -1;
    int spare_ = -1;  // given up to accept and close a connection when no descriptor is left
    QString path_;
    unsigned long inode_ = 0;
    std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace ps
