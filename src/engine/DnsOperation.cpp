#include "engine/DnsOperation.h"

#include "names/HostResolution.h"
#include "names/SocketsSession.h"
#include "results/ResultsPresenter.h"

namespace ps {

void DnsOperation::DNSFrame() {
    RunState& s = ctx_.state;
    FormFields& fields = *ctx_.ui.fields;
    TickCounter& ticks = *ctx_.platform.ticks;

    ctx_.ui.list->clearRows();
    if (!ctx_.sockets->vbWSAStartup()) return;
    // A box of the session start lets the window close underneath us.
    if (ctx_.sockets->endIfStopped()) return;

    QString status;
    if (fields.nameMode()) {
        s.StartTick = ticks.tickCount();
        ctx_.names->vbGetHostByName();
        if (ctx_.sockets->endIfStopped()) return;
        status = fields.text(Field::IP) == QStringLiteral("?.?.?.?") ? QStringLiteral("error")
                                                                      : QStringLiteral("OK");
        s.EndTick = ticks.tickCount();
    } else {
        // DNSLookup takes the ticks around the reverse lookup itself.
        const QString name = ctx_.names->DNSLookup(fields.text(Field::IP));
        if (ctx_.sockets->endIfStopped()) return;
        fields.setText(Field::Host, name);
        status = name.isEmpty() ? QStringLiteral("error") : QStringLiteral("OK");
    }

    const QString host = fields.text(Field::Host);
    const QString address = fields.text(Field::IP);
    ++s.RowCounter;
    s.CurrentRow.Number = QString::number(s.RowCounter);
    s.CurrentRow.Status = status;
    s.CurrentRow.Address = address;
    s.CurrentRow.HostName = host;
    // Unsigned difference: a tick count that wrapped in between still gives the elapsed time.
    s.CurrentRow.Milliseconds = QString::number(std::uint32_t(s.EndTick - s.StartTick));
    ctx_.results->AddDNSMsg(host + QStringLiteral(" (") + address + QStringLiteral(")"));

    ctx_.sockets->vbWSACleanup();
}

DispatchEntry DnsOperation::dispatchEntry() {
    return {3, QStringLiteral("Looking up Host..."), true, [this] { DNSFrame(); }, QStringLiteral("DNS Lookup")};
}

}  // namespace ps
