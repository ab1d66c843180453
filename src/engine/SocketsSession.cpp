#include "engine/SocketsSession.h"

namespace ps {

namespace {
constexpr std::uint16_t kRequestedVersion = 257;  // 1.1: major in the low byte
// Exit status of the two fatal sockets failures.
constexpr int kSocketsFailureStatus = 1;
}  // namespace

bool SocketsSession::vbWSAStartup() {
    const int result = sockets_.startup(kRequestedVersion, WSAData);
    if (result != 0) {
        // Not fatal by itself: the version test below reads the record as the
        // failed call left it.
        life_.showMessage(QStringLiteral("WSock32.dll is not responding!"));
    }
    const int major = LoByte(WSAData.wVersion);
    const int minor = HiByte(WSAData.wVersion);
    if (major < 1 || (major == 1 && minor < 1)) {
        life_.showMessage(QStringLiteral("WinSock Version %1.%2 is not supported ").arg(major).arg(minor));
        life_.endProgram(kSocketsFailureStatus);
        return false;
    }
    return !life_.programEnded();
}

bool SocketsSession::vbWSACleanup() {
    const int result = sockets_.cleanup();
    if (result != 0) {
        life_.showMessage(QStringLiteral("WSock32 Error - %1 occurred in Cleanup").arg(result));
        life_.endProgram(kSocketsFailureStatus);
        return false;
    }
    return !life_.programEnded();
}

bool SocketsSession::endIfStopped() {
    if (life_.alive()) return false;
    vbWSACleanup();
    return true;
}

}  // namespace ps
