#include "tray/AppIcon.h"
// Placeholder body; the real one replaces it.
namespace ps {
QIcon packetscopiaIcon() { return {}; }
}  // namespace ps
