#pragma once
// Replaces a file with new contents, whole or not at all.
#include <QByteArray>
#include <QString>

namespace ps {

// Writes `data` to a temporary file beside `path`, flushes it to the disk and
// renames it over `path`. On any failure `path` is untouched, the temporary
// file is gone, and the reason of the step that failed comes back (the
// system's text, "No space left on device"); an empty text means success.
QString saveWhole(const QString& path, const QByteArray& data);

}  // namespace ps
