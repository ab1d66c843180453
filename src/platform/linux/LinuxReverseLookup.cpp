#include "platform/linux/LinuxReverseLookup.h"

#include "platform/qt/EventWait.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

namespace ps {

QByteArray LinuxReverseLookup::getHost(QByteArray& addressText) {
    std::string text(addressText.constData(), qstrnlen(addressText.constData(), std::size_t(addressText.size())));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // inet_aton takes the same forms as inet_addr (10.1, 010.0.0.1, 0x0a.1, ...).
    if (inet_aton(text.c_str(), &sa.sin_addr) == 0) return {};
    auto lookup = [sa]() -> QByteArray {
        char host[NI_MAXHOST] = {};
        if (getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                        NI_NAMEREQD) != 0)
            return {};
        return QByteArray(host);
    };
    if (!waits_) return lookup();
    return waits_->call<QByteArray>(lookup).value_or(QByteArray());
}

}  // namespace ps
