/*
 * Decodes the XPM compiled into the program; the icon is built from that image.
 */
#include "icon/AppIcon.h"

#include <QPixmap>

namespace ps {
namespace {
#include "icon/packetscopia.xpm"
}  // namespace

QImage packetscopiaImage() {
    return QImage(packetscopia_xpm).convertToFormat(QImage::Format_ARGB32);
}

// QPixmap needs the QApplication to exist first; the image alone does not.
QIcon packetscopiaIcon() { return QIcon(QPixmap::fromImage(packetscopiaImage())); }

}  // namespace ps
