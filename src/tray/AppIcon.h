#pragma once
#include <QIcon>
#include <QImage>

namespace ps {
// The program's icon, shared by the main window and the tray.
QIcon packetscopiaIcon();
// The same 32 x 32 picture as an image (data/packetscopia.png is made from it).
QImage packetscopiaImage();
}  // namespace ps
