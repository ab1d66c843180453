#include "engine/TraceOperation.h"

#include "engine/RunRequest.h"
#include "engine/Target.h"

namespace ps {

void TraceOperation::TraceFrame(Run& run) {
    results_.list.clearRows();
    results_.beginRun();
    if (!session_.vbWSAStartup()) return;
    // A box of the session start lets the window close underneath us.
    if (session_.endIfStopped()) return;

    const RunRequest request = RunRequest::read(form_);
    if (!target_.requireTarget(request)) return;

    if (request.nameMode) {
        if (!target_.resolveName(run, request, ResultLine::Kind::Trace)) return;
    } else {
        target_.takeTypedAddress(run, request);
        const QString name = request.resolveDns ? names_.DNSLookup(request.address).name : QString();
        if (session_.endIfStopped()) return;
        form_.setText(Field::Host, name);
    }

    if (!target_.openHandle(run)) return;
    // A reply left from an earlier run must not pass for the target's answer
    // when this trace's first probe gets none.
    run.replyAddress.clear();
    for (run.traceTtl = 2; run.traceTtl <= 255; ++run.traceTtl) {
        if (!echo_.vbIcmpSendEcho(run, {std::uint8_t(run.traceTtl), true})) break;
        if (!life_.yieldToWindow()) break;
        if (target::reached(sockets_, run.target, run.replyAddress, run.replyFrom, form_.text(Field::IP))) break;
        if (life_.cancelRequested()) break;
    }
    echo_.vbIcmpCloseHandle(run);
    session_.vbWSACleanup();
}

}  // namespace ps
