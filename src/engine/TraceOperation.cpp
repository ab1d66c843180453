#include "engine/TraceOperation.h"

#include "engine/EchoEngine.h"
#include "engine/EchoTarget.h"
#include "names/AddressText.h"
#include "names/HostResolution.h"
#include "names/SocketsSession.h"
#include "results/ResultsPresenter.h"

namespace ps {
namespace {

// An IPv6 target is reached when the box's current text, read as the run
// read it, is the address that answered; its zone does not count. A text
// that no longer reads as IPv6 never matches. An echo to :: is answered
// from ::1, as one to 0.0.0.0 from 127.0.0.1.
bool reachedIPv6Target(RunContext& ctx, const QString& boxText) {
    const RunState& s = ctx.state;
    if (s.ReplyAddress.isEmpty() || !s.LastReply.from.isV6()) return false;
    const Address typed = typedAddress(*ctx.platform.sockets, boxText).ipv6;
    if (!typed.isV6()) return false;
    const Address::V6Bytes& from = s.LastReply.from.bytes();
    if (typed.bytes() == from) return true;
    static const Address::V6Bytes any{}, loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return typed.bytes() == any && from == loopback;
}

// The box's text is compared first. A text that inet_addr reads but that is
// not written in dotted form ("198.18.4.02", a trailing blank, octal parts)
// never equals a reply's source, so the address it stands for is compared too.
// An echo to 0.0.0.0 is answered from the loopback address.
bool reachedTarget(RunContext& ctx, const QString& boxText) {
    const RunState& s = ctx.state;
    if (s.TargetAddress6.isV6()) return reachedIPv6Target(ctx, boxText);
    if (boxText == s.ReplyAddress) return true;
    if (s.ReplyAddress.isEmpty()) return false;
    if (s.ReplyAddress == dottedQuad(s.TargetAddress)) return true;
    return s.TargetAddress == 0 && s.ReplyAddress == QStringLiteral("127.0.0.1");
}

}  // namespace

DispatchEntry TraceOperation::dispatchEntry() {
    return {2, QStringLiteral("Tracing Route..."), false, [this] { TraceFrame(); }, QStringLiteral("Trace")};
}

void TraceOperation::TraceFrame() {
    RunState& s = ctx_.state;
    FormFields& f = *ctx_.ui.fields;

    ctx_.ui.list->clearRows();
    s.NewRun = 1;
    if (!ctx_.sockets->vbWSAStartup()) return;

    if (!echotarget::requireTarget(ctx_)) return;

    if (f.nameMode()) {
        if (!echotarget::resolveName(ctx_, &ResultsPresenter::AddTraceMsg)) return;
    } else {
        echotarget::takeTypedAddress(ctx_);
        const QString name = f.resolveDns() ? ctx_.names->DNSLookup(f.text(Field::IP)) : QString();
        if (ctx_.sockets->endIfStopped()) return;
        f.setText(Field::Host, name);
    }

    if (!echotarget::openHandle(ctx_)) return;
    // A reply left from an earlier run must not pass for the target's answer
    // when this trace's first probe gets none.
    s.ReplyAddress.clear();
    s.TraceActive = true;
    for (s.TraceTTL = 2; s.TraceTTL <= 255; ++s.TraceTTL) {
        s.RequestOptions.ttl = std::uint8_t(s.TraceTTL);
        if (!ctx_.echo->vbIcmpSendEcho()) break;
        if (!ctx_.yieldToWindow()) break;
        if (reachedTarget(ctx_, f.text(Field::IP))) break;
        if (s.CancelRequested) break;
    }
    s.TraceActive = false;
    ctx_.echo->vbIcmpCloseHandle();
    ctx_.sockets->vbWSACleanup();
}

}  // namespace ps
