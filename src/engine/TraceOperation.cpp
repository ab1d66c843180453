#include "engine/TraceOperation.h"

#include "engine/EchoEngine.h"
#include "engine/EchoTarget.h"
#include "names/HostResolution.h"
#include "names/SocketsSession.h"
#include "results/ResultsPresenter.h"

namespace ps {
namespace {

// The box's text is compared first. A text that inet_addr reads but that is
// not written in dotted form ("198.18.4.02", a trailing blank, octal parts)
// never equals a reply's source, so the address it stands for is compared too.
// An echo to 0.0.0.0 is answered from the loopback address.
bool reachedTarget(const RunState& s, const QString& boxText) {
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
        s.TargetAddress = ctx_.platform.sockets->inetAddr(f.text(Field::IP).toLocal8Bit());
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
        if (reachedTarget(s, f.text(Field::IP))) break;
        if (s.CancelRequested) break;
    }
    s.TraceActive = false;
    ctx_.echo->vbIcmpCloseHandle();
    ctx_.sockets->vbWSACleanup();
}

}  // namespace ps
