/*
 * Settles the target of a run and opens its ICMP handle. The session must already be started;
 * requireTarget comes first, then resolveName or takeTypedAddress depending on the mode, and
 * openHandle last. A step that returns false has done its own closing, so the caller just returns.
 */
#include "engine/EchoTarget.h"

#include "engine/EchoEngine.h"
#include "names/AddressText.h"
#include "names/HostResolution.h"
#include "names/SocketsSession.h"
#include "results/ResultsPresenter.h"

namespace ps::echotarget {

bool requireTarget(RunContext& ctx) {
    // A box of the session start lets the window close underneath us.
    if (ctx.sockets->endIfStopped()) return false;
    const FormFields& f = *ctx.ui.fields;
    if (!f.text(Field::Host).isEmpty() || !f.text(Field::IP).isEmpty()) return true;
    ctx.showMessage(QStringLiteral("No Host Name or IP Address specified"));
    ctx.sockets->vbWSACleanup();
    return false;
}

bool resolveName(RunContext& ctx, AddMsg add) {
    RunState& s = ctx.state;
    const FormFields& f = *ctx.ui.fields;
    ctx.names->vbGetHostByName();
    if (ctx.sockets->endIfStopped()) return false;
    // A failed lookup shows itself only through this exact text in the address field.
    if (f.text(Field::IP) != QStringLiteral("?.?.?.?")) return true;
    ++s.RowCounter;
    s.CurrentRow.Number = QString::number(s.RowCounter);
    s.CurrentRow.Status = QStringLiteral("error");
    s.CurrentRow.Address = f.text(Field::IP);
    s.CurrentRow.HostName = f.text(Field::Host);
    // Left empty because no request was sent; a timeout row shows "0" instead.
    s.CurrentRow.Milliseconds = QString();
    (ctx.results->*add)(f.text(Field::Host) + QStringLiteral(" (") + f.text(Field::IP) +
                        QStringLiteral(") Host Not Found"));
    ctx.sockets->vbWSACleanup();
    return false;
}

void takeTypedAddress(RunContext& ctx) {
    const TypedAddress typed = typedAddress(*ctx.platform.sockets, ctx.ui.fields->text(Field::IP));
    // Both addresses are written on every call: destination() prefers an IPv6 target, so one left
    // from an earlier run would win over a new IPv4 address.
    ctx.state.TargetAddress = typed.ipv4;
    ctx.state.TargetAddress6 = typed.ipv6;
}

bool openHandle(RunContext& ctx) {
    ctx.echo->vbIcmpCreateFile();
    if (ctx.alive()) return true;
    ctx.echo->vbIcmpCloseHandle();
    ctx.sockets->vbWSACleanup();
    return false;
}

}  // namespace ps::echotarget
