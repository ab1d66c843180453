#pragma once
#include <QIcon>
#include <QImage>

namespace ps {
// The program's icon, shared by the main window and the tray.
QIcon packetscopiaIcon();
// The same 32 x 32 picture as an image (data/icons/32x32.png is made from it).
QImage packetscopiaImage();
}  // namespace ps
