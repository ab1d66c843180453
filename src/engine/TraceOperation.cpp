#include "engine/TraceOperation.h"

#include "engine/EchoEngine.h"
#include "names/HostResolution.h"
#include "names/SocketsSession.h"
#include "results/ResultsPresenter.h"

namespace ps {

DispatchEntry TraceOperation::dispatchEntry() {
    return {2, QStringLiteral("Tracing Route..."), false, [this] { TraceFrame(); }, QStringLiteral("Trace")};
}

void TraceOperation::TraceFrame() {
    RunState& s = ctx_.state;
    FormFields& f = *ctx_.ui.fields;

    ctx_.ui.list->clearRows();
    s.NewRun = 1;
    if (!ctx_.sockets->vbWSAStartup()) return;

    if (f.text(Field::Host).isEmpty() && f.text(Field::IP).isEmpty()) {
        ctx_.showMessage(QStringLiteral("No Host Name or IP Address specified"));
        ctx_.sockets->vbWSACleanup();
        return;
    }

    if (f.nameMode()) {
        ctx_.names->vbGetHostByName();
        if (f.text(Field::IP) == QStringLiteral("?.?.?.?")) {
            ++s.RowCounter;
            s.CurrentRow.Number = QString::number(s.RowCounter);
            s.CurrentRow.Status = QStringLiteral("error");
            s.CurrentRow.Address = f.text(Field::IP);
            s.CurrentRow.HostName = f.text(Field::Host);
            s.CurrentRow.Milliseconds = QString();
            ctx_.results->AddTraceMsg(f.text(Field::Host) + QStringLiteral(" (") + f.text(Field::IP) +
                                      QStringLiteral(") Host Not Found"));
            ctx_.sockets->vbWSACleanup();
            return;
        }
    } else {
        s.TargetAddress = ctx_.platform.sockets->inetAddr(f.text(Field::IP).toLocal8Bit());
        f.setText(Field::Host, f.resolveDns() ? ctx_.names->DNSLookup(f.text(Field::IP)) : QString());
    }

    ctx_.echo->vbIcmpCreateFile();
    // The window may have been closed while the box of a failed open was up.
    if (!ctx_.alive()) {
        ctx_.echo->vbIcmpCloseHandle();
        ctx_.sockets->vbWSACleanup();
        return;
    }
    // A reply left from an earlier run must not pass for the target's answer
    // when this trace's first probe gets none.
    s.ReplyAddress.clear();
    s.TraceActive = true;
    for (s.TraceTTL = 2; s.TraceTTL <= 255; ++s.TraceTTL) {
        s.RequestOptions.info.ttl = std::uint8_t(s.TraceTTL);
        if (!ctx_.echo->vbIcmpSendEcho()) break;
        if (!ctx_.yieldToWindow()) break;
        if (f.text(Field::IP) == s.ReplyAddress) break;
        if (s.CancelRequested) break;
    }
    s.TraceActive = false;
    ctx_.echo->vbIcmpCloseHandle();
    ctx_.sockets->vbWSACleanup();
}

}  // namespace ps
