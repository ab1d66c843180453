#pragma once
// The target of Ping and Trace as a value, and when a trace has reached it.
#include "platform/Address.h"
#include "platform/SocketsLibrary.h"

#include <QString>

namespace ps::target {

// The target that the address box's text stands for, IPv4 first (as
// inet_addr gives it, all bits set for a text it rejects), else an IPv6 literal.
Address typed(SocketsLibrary& sockets, const QString& addressBox);

// Whether the answer from `replyFrom` (shown as `replyAddress`, empty when no
// answer came yet) is the target's, given the address box's current text.
bool reached(SocketsLibrary& sockets, const Address& target, const QString& replyAddress, const Address& replyFrom,
             const QString& addressBox);

}  // namespace ps::target
