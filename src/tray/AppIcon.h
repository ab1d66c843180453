#pragma once
#include <QIcon>

namespace ps {
// The program's icon, shared by the main window and the tray.
QIcon packetscopiaIcon();
}  // namespace ps
