#include "names/SocketsSession.h"
// Placeholder bodies; the real ones replace them.
namespace ps {
bool SocketsSession::vbWSAStartup() { return ctx_.alive(); }
bool SocketsSession::vbWSACleanup() { return ctx_.alive(); }
}  // namespace ps
