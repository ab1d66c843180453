#pragma once
#include "engine/RunLife.h"
#include "platform/SocketsLibrary.h"

#include <cstdint>

namespace ps {

// The sockets-library session that brackets each run.
class SocketsSession {
public:
    SocketsSession(SocketsLibrary& sockets, RunLife& life) : sockets_(sockets), life_(life) {}

    // Both return false when the program was ended (the run must stop).
    bool vbWSAStartup();
    bool vbWSACleanup();
    // A run that may not go on (its window closed, the program ended) closes
    // the session and stops: true when it did.
    bool endIfStopped();

    static int LoByte(std::uint16_t wParam) { return wParam & 0xFF; }
    static int HiByte(std::uint16_t wParam) { return (wParam >> 8) & 0xFF; }

    WsaData WSAData;

private:
    SocketsLibrary& sockets_;
    RunLife& life_;
};

}  // namespace ps
