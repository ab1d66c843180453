/*
 * Runs one ping from the session start to its cleanup, leaving the sending to EchoEngine. The
 * target must be settled before the handle is opened, and the TTL before the first request. Once
 * the handle is open there is no early return, so it and the session are closed on one path.
 */
#include "engine/PingOperation.h"

#include "engine/EchoEngine.h"
#include "engine/EchoTarget.h"
#include "engine/NumberText.h"
#include "names/HostResolution.h"
#include "names/SocketsSession.h"
#include "results/ResultsPresenter.h"

namespace ps {

DispatchEntry PingOperation::dispatchEntry() {
    // The lambda keeps `this`, so the operation must outlive the table that holds the entry.
    return {1, QStringLiteral("Pinging Host..."), false, [this] { PingFrame(); }, QStringLiteral("Ping")};
}

void PingOperation::PingFrame() {
    RunState& s = ctx_.state;
    FormFields& f = *ctx_.ui.fields;

    ctx_.ui.list->clearRows();
    if (!ctx_.sockets->vbWSAStartup()) return;
    s.NewRun = 1;

    if (!echotarget::requireTarget(ctx_)) return;

    if (f.nameMode()) {
        if (!echotarget::resolveName(ctx_, &ResultsPresenter::AddPingMsg)) return;
    } else {
        echotarget::takeTypedAddress(ctx_);
        if (f.resolveDns()) {
            const QString name = ctx_.names->DNSLookup(f.text(Field::IP));
            if (ctx_.sockets->endIfStopped()) return;
            // The result rows take their host name from this field, so it is filled before any
            // request goes out.
            f.setText(Field::Host, name);
        }
    }

    if (!echotarget::openHandle(ctx_)) return;

    const QString ttl = f.text(Field::TTL);
    // After these two checks the TTL lies within 2 to 255 and fits 8 bits: "abc" and "300" become
    // 255, "0" and "-5" become 2.
    if (!numbers::isNumber(ttl) || numbers::leadingNumber(ttl) > 255) f.setText(Field::TTL, QStringLiteral("255"));
    if (numbers::leadingNumber(f.text(Field::TTL)) < 2) f.setText(Field::TTL, QStringLiteral("2"));
    s.RequestOptions.ttl = numbers::textToUInt8(f.text(Field::TTL));

    // The handle and the session are closed also when a yield said stop.
    ctx_.echo->vbIcmpSendEcho();
    ctx_.echo->vbIcmpCloseHandle();
    ctx_.sockets->vbWSACleanup();
}

}  // namespace ps
