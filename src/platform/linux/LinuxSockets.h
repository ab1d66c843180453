#pragma once
// The sockets library over the C library's resolver. Linux needs no session:
// startup grants version 1.1 and only counts, as the old library did.
#include "platform/SocketsLibrary.h"

namespace ps {

class EventWait;

class LinuxSockets final : public SocketsLibrary {
public:
    int startup(std::uint16_t requestedVersion, WsaData& data) override;
    int cleanup() override;
    std::optional<std::vector<Address>> getHostByName(const QByteArray& nameBuffer) override;
    std::uint32_t inetAddr(const QByteArray& text) override;
    bool inetAton(const QByteArray& text) override;
    Address ipv6Literal(const QByteArray& text) override;
    QByteArray zoneName(std::uint32_t scope) override;

    int openSessions() const { return sessions_; }
    // Where a lookup waits for the resolver; without one it blocks. An
    // abandoned wait is a lookup without a host entry.
    void setWaits(EventWait* waits) { waits_ = waits; }

private:
    int sessions_ = 0;
    EventWait* waits_ = nullptr;
};

}  // namespace ps
