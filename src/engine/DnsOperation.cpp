#include "engine/DnsOperation.h"

#include "names/HostResolution.h"
#include "names/SocketsSession.h"
#include "results/ResultsPresenter.h"

#include <QStringList>

namespace ps {
namespace {

// Every address of the name, each once, IPv4 first, then IPv6, each family
// in the resolver's order.
QStringList addressTexts(HostResolution& names) {
    QStringList texts;
    for (const bool v4 : {true, false}) {
        for (const Address& a : names.Addresses) {
            if (a.isV4() != v4 || a.isNone()) continue;
            const QString text = names.AddressText(a);
            if (!texts.contains(text)) texts << text;
        }
    }
    return texts;
}

}  // namespace

void DnsOperation::DNSFrame() {
    RunState& s = ctx_.state;
    FormFields& fields = *ctx_.ui.fields;
    TickCounter& ticks = *ctx_.platform.ticks;

    ctx_.ui.list->clearRows();
    if (!ctx_.sockets->vbWSAStartup()) return;
    // A box of the session start lets the window close underneath us.
    if (ctx_.sockets->endIfStopped()) return;

    QString status;
    QStringList addresses;
    if (fields.nameMode()) {
        s.StartTick = ticks.tickCount();
        ctx_.names->vbGetHostByName();
        if (ctx_.sockets->endIfStopped()) return;
        status = fields.text(Field::IP) == QStringLiteral("?.?.?.?") ? QStringLiteral("error")
                                                                      : QStringLiteral("OK");
        s.EndTick = ticks.tickCount();
        addresses = addressTexts(*ctx_.names);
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
    const QString line = host + QStringLiteral(" (") + address + QStringLiteral(")");
    if (addresses.isEmpty()) {
        ctx_.results->AddDNSMsg(line);
    } else {
        // The row and the line show the first address; the line's tooltip all of them.
        ctx_.results->AddDNSMsg(line, [addresses] { return QStringLiteral("Addresses: ") + addresses.join(u", "); });
    }

    ctx_.sockets->vbWSACleanup();
}

DispatchEntry DnsOperation::dispatchEntry() {
    return {3, QStringLiteral("Looking up Host..."), true, [this] { DNSFrame(); }, QStringLiteral("DNS Lookup")};
}

}  // namespace ps
