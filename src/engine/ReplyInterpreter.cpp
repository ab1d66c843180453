#include "engine/ReplyInterpreter.h"

#include "names/HostResolution.h"
#include "results/ResultsPresenter.h"

#include <QStringBuilder>

namespace ps {

std::optional<QString> ReplyInterpreter::statusText(int status) {
    switch (status) {
    case 0: return QStringLiteral("Success");
    case 11001: return QStringLiteral("Buffer too Small");
    case 11002: return QStringLiteral("Dest Network Not Reachable");
    case 11003: return QStringLiteral("Dest Host Not Reachable");
    case 11004: return QStringLiteral("Dest Protocol Not Reachable");
    case 11005: return QStringLiteral("Dest Port Not Reachable");
    case 11006: return QStringLiteral("No Resources Available");
    case 11007: return QStringLiteral("Bad Option");
    case 11008: return QStringLiteral("Hardware Error");
    case 11009: return QStringLiteral("Packet too Big");
    case 11010: return QStringLiteral("Rqst Timed Out");
    case 11011: return QStringLiteral("Bad Request");
    case 11012: return QStringLiteral("Bad Route");
    case 11013: return QStringLiteral("TTL Exprd in Transit");
    case 11014: return QStringLiteral("TTL Exprd Reassemb");
    case 11015: return QStringLiteral("Parameter Problem");
    case 11016: return QStringLiteral("Source Quench");
    case 11017: return QStringLiteral("Option too Big");
    case 11018: return QStringLiteral(" Bad Destination");
    case 11019: return QStringLiteral("Address Deleted");
    case 11020: return QStringLiteral("Spec MTU Change");
    case 11021: return QStringLiteral("MTU Change");
    case 11022: return QStringLiteral("Unload");
    case 11050: return QStringLiteral("General Failure");
    default: return std::nullopt;
    }
}

namespace {
// A code the table lacks gets a text of its own, so that no reply ever shows
// another reply's message.
QString statusWord(int status) {
    return ReplyInterpreter::statusText(status).value_or(QStringLiteral("Unknown Status"));
}
}  // namespace

QString ReplyStatusMessage::text() const {
    if (!status_) return {};
    return statusWord(*status_) + QStringLiteral(" (") + QString::number(*status_) + QStringLiteral(")");
}

bool ReplyInterpreter::GetRCode() {
    RunState& s = ctx_.state;
    const EchoAnswer& reply = s.LastReply;

    ReplyMessage.set(reply.status);

    if (!ctx_.yieldToWindow()) return false;

    FormFields& f = *ctx_.ui.fields;
    const QString rtt = QString::number(reply.roundTripMs);

    if (s.TraceActive) {
        const int hop = s.TraceTTL - 1;
        const QString host = f.resolveDns() ? ctx_.names->DNSLookup(s.ReplyAddress)
                                            : QStringLiteral("<no hostname>");
        if (!ctx_.alive()) return false;
        s.CurrentRow.Number = QString::number(hop);
        s.CurrentRow.Status = QStringLiteral("OK");
        s.CurrentRow.Address = s.ReplyAddress;
        s.CurrentRow.HostName = host;
        s.CurrentRow.Milliseconds = rtt;
        const QString hopText = (hop < 10 ? QStringLiteral("Hop # 0") : QStringLiteral("Hop # ")) + QString::number(hop);
        ctx_.results->AddTraceMsg(hopText + QStringLiteral(" ") + host + QStringLiteral(" (") + s.ReplyAddress +
                                  QStringLiteral(")  ") + rtt + QStringLiteral("ms"));
        return ctx_.alive();
    }

    ++s.RowCounter;
    s.CurrentRow.Number = QString::number(s.RowCounter);
    s.CurrentRow.Address = f.text(Field::IP);
    s.CurrentRow.HostName = f.text(Field::Host);
    s.CurrentRow.Milliseconds = rtt;
    if (reply.status != 0) {
        // The row names this reply's own status rather than the previous row's.
        s.CurrentRow.Status = statusWord(reply.status);
        ctx_.results->AddPingMsg(QStringLiteral("  Reply: ") + ReplyMessage.text(), EchoLine{EchoLine::Status::Error});
    } else {
        s.CurrentRow.Status = QStringLiteral("OK");
        ctx_.results->AddPingMsg(QStringLiteral("  Reply: Bytes = ") % QString::number(reply.data.size()) %
                                     QStringLiteral(" RTT = ") % rtt % QStringLiteral("ms TTL = ") %
                                     QString::number(reply.ttl),
                                 EchoLine{EchoLine::Status::Ok, reply.roundTripMs});
    }
    return ctx_.alive();
}

}  // namespace ps
