#include "engine/DnsOperation.h"

#include <QStringList>

namespace ps {
namespace {

// Every address of the name, each once, IPv4 first, then IPv6, each family
// in the resolver's order.
QStringList addressTexts(HostResolution& names, const std::vector<Address>& addresses) {
    QStringList texts;
    for (const bool v4 : {true, false}) {
        for (const Address& a : addresses) {
            if (a.isV4() != v4 || a.isNone()) continue;
            const QString text = names.AddressText(a);
            if (!texts.contains(text)) texts << text;
        }
    }
    return texts;
}

}  // namespace

void DnsOperation::DNSFrame(Run& run) {
    results_.list.clearRows();
    if (!session_.vbWSAStartup()) return;
    // A box of the session start lets the window close underneath us.
    if (session_.endIfStopped()) return;

    QString status;
    QStringList addresses;
    std::uint32_t startTick = 0, endTick = 0;
    if (form_.nameMode()) {
        startTick = ticks_.tickCount();
        const HostLookup found = names_.vbGetHostByName(form_.text(Field::Host), [this] { return life_.alive(); });
        if (session_.endIfStopped()) return;
        form_.setText(Field::IP, found.found() ? names_.AddressText(found.target) : QStringLiteral("?.?.?.?"));
        status = found.found() ? QStringLiteral("OK") : QStringLiteral("error");
        endTick = ticks_.tickCount();
        addresses = addressTexts(names_, found.addresses);
    } else {
        // The ticks are taken around the reverse lookup itself.
        const ReverseName found = names_.DNSLookup(form_.text(Field::IP));
        if (session_.endIfStopped()) return;
        form_.setText(Field::Host, found.name);
        status = found.name.isEmpty() ? QStringLiteral("error") : QStringLiteral("OK");
        startTick = found.startTick;
        endTick = found.endTick;
    }

    const QString host = form_.text(Field::Host);
    const QString address = form_.text(Field::IP);
    ++run.RowCounter;
    // Unsigned difference: a tick count that wrapped in between still gives the elapsed time.
    ResultLine line = resultLine(ResultLine::Kind::Dns,
                                 {QString::number(run.RowCounter), status, address, host,
                                  QString::number(std::uint32_t(endTick - startTick))},
                                 host + QStringLiteral(" (") + address + QStringLiteral(")"), address, host);
    // The row and the line show the first address; the line's tooltip all of them.
    if (!addresses.isEmpty())
        line.targetToolTip = [addresses] { return QStringLiteral("Addresses: ") + addresses.join(u", "); };
    results_.add(line);

    session_.vbWSACleanup();
}

}  // namespace ps
