#include "mainwindow/SaveWhole.h"

#include <QSaveFile>

#include <cerrno>
#include <unistd.h>

namespace ps {

QString saveWhole(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    // QSaveFile's own write turns an ENOSPC into a short write without a
    // reason, and its commit then renames the cut-off file into place; so
    // the bytes go straight to the descriptor, each call checked. Not
    // committing removes the temporary file with `file`.
    const int fd = file.handle();
    const char* next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, next, std::size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return qt_error_string(n < 0 ? errno : EIO);
        next += n;
        left -= n;
    }
    // A file system may refuse the blocks only when they reach the disk.
    if (::fsync(fd) != 0) return qt_error_string(errno);
    if (!file.commit()) return file.errorString();
    return {};
}

}  // namespace ps
