/*
 * Turns a place into a path and hands it out only after checking what is really on disk. An
 * existing folder is never altered: one that fails the check yields an empty string, and callers
 * can try the next place.
 */
#include "tray/PrivateFolder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace ps {
namespace {

// Mode 0700 masked with 077 leaves 0 and passes; 0750 leaves 050 and fails.
bool ownAndClosed(const QString& dir) {
    struct stat st {};
    return ::lstat(QFile::encodeName(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// The result of mkdir is not looked at, since the folder may exist already; ownAndClosed() decides
// in both cases.
QString made(const QString& dir) {
    ::mkdir(QFile::encodeName(dir).constData(), 0700);
    return ownAndClosed(dir) ? dir : QString();
}

QString cacheHome() {
    // Relative values are invalid and ignored, as the base directory rules say.
    const QString xdg = QFile::decodeName(qgetenv("XDG_CACHE_HOME"));
    if (QDir::isAbsolutePath(xdg)) return xdg;
    const QString home = QFile::decodeName(qgetenv("HOME"));
    return QDir::isAbsolutePath(home) ? home + QStringLiteral("/.cache") : QString();
}

}  // namespace

QString privateFolder(Place place) {
    switch (place) {
    case Place::Runtime: {
        const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
        return !runtime.isEmpty() && ownAndClosed(runtime) ? runtime : QString();
    }
    case Place::Temp: return made(QDir::tempPath() + QStringLiteral("/packetscopia-%1").arg(::getuid()));
    case Place::Cache: {
        const QString base = cacheHome();
        // made() creates a single level, so the parents must exist first.
        if (base.isEmpty() || !QDir().mkpath(base)) return {};
        return made(base + QStringLiteral("/packetscopia"));
    }
    }
    return {};
}

}  // namespace ps
