#pragma once
// The steps Ping and Trace share before their echo requests. Each returns
// false when the run ends there; the session (and handle) are closed then.
#include "engine/RunContext.h"

namespace ps {

class ResultsPresenter;

namespace echotarget {

using AddMsg = void (ResultsPresenter::*)(const QString&);

// The window closed during a box of the session start, or both target
// fields empty (the message box).
bool requireTarget(RunContext& ctx);
// Name mode: resolves the host field; a name that does not resolve gives one
// "error" row and its "Host Not Found" line through `add`.
bool resolveName(RunContext& ctx, AddMsg add);
// Address mode: the target that the address box's text stands for, IPv4
// first (TargetAddress as inet_addr gives it), else an IPv6 literal.
void takeTypedAddress(RunContext& ctx);
// Opens the ICMP handle; the window may have been closed while the box of a
// failed open was up.
bool openHandle(RunContext& ctx);

}  // namespace echotarget
}  // namespace ps
