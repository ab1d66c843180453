#include "engine/EchoEngine.h"
// Placeholder bodies; the real ones replace them.
namespace ps {
void EchoEngine::vbIcmpCreateFile() {}
bool EchoEngine::vbIcmpSendEcho() { return ctx_.alive(); }
void EchoEngine::vbIcmpCloseHandle() {}
const QString& EchoEngine::Pattern() { static const QString p; return p; }
}  // namespace ps
