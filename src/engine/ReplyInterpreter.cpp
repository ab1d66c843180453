#include "engine/ReplyInterpreter.h"

#include <QStringBuilder>

namespace ps::replies {

std::optional<QString> statusText(int status) {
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
constexpr int kTtlExpiredTransit = 11013;
constexpr int kTtlExpiredReassembly = 11014;

// A code the table lacks gets a text of its own, so that no reply ever shows
// another reply's message.
QString statusWord(int status) { return statusText(status).value_or(QStringLiteral("Unknown Status")); }

QString twoDigitHop(int hop) { return (QStringLiteral("0") + QString::number(hop)).right(2); }
}  // namespace

QString statusMessage(int status) {
    return statusWord(status) + QStringLiteral(" (") + QString::number(status) + QStringLiteral(")");
}

ResultLine pingReply(const EchoAnswer& answer, std::int16_t number, const QString& addressBox,
                     const QString& hostBox) {
    const QString rtt = QString::number(answer.roundTripMs);
    if (answer.status != 0) {
        // The row names this reply's own status rather than the previous row's.
        ResultLine line = resultLine(ResultLine::Kind::Ping,
                                     {QString::number(number), statusWord(answer.status), addressBox, hostBox, rtt},
                                     QStringLiteral("  Reply: ") + statusMessage(answer.status), addressBox, hostBox);
        line.echo = EchoLine{EchoLine::Status::Error};
        line.roundTrip = ResultLine::RoundTrip{ResultLine::RoundTrip::Kind::Error, number, 0, answer.status};
        return line;
    }
    ResultLine line = resultLine(ResultLine::Kind::Ping,
                                 {QString::number(number), QStringLiteral("OK"), addressBox, hostBox, rtt},
                                 QStringLiteral("  Reply: Bytes = ") % QString::number(answer.data.size()) %
                                     QStringLiteral(" RTT = ") % rtt % QStringLiteral("ms TTL = ") %
                                     QString::number(answer.ttl),
                                 addressBox, hostBox);
    line.echo = EchoLine{EchoLine::Status::Ok, answer.roundTripMs};
    line.roundTrip = ResultLine::RoundTrip{ResultLine::RoundTrip::Kind::Reply, number, answer.roundTripUs, 0};
    return line;
}

ResultLine pingTimeout(std::int16_t number, const QString& addressBox, const QString& hostBox) {
    ResultLine line = resultLine(ResultLine::Kind::Ping,
                                 {QString::number(number), QStringLiteral("timeout"), addressBox, hostBox,
                                  QStringLiteral("0")},
                                 QStringLiteral("Timeout"), addressBox, hostBox);
    line.echo = EchoLine{EchoLine::Status::Timeout};
    line.roundTrip = ResultLine::RoundTrip{ResultLine::RoundTrip::Kind::Timeout, number, 0, 0};
    return line;
}

ResultLine traceReply(const EchoAnswer& answer, int hop, const QString& replyAddress, const QString& hopHost,
                      const QString& addressBox, const QString& hostBox) {
    const QString rtt = QString::number(answer.roundTripMs);
    const QString hopText = (hop < 10 ? QStringLiteral("Hop # 0") : QStringLiteral("Hop # ")) + QString::number(hop);
    ResultLine line = resultLine(ResultLine::Kind::Trace,
                                 {QString::number(hop), QStringLiteral("OK"), replyAddress, hopHost, rtt},
                                 hopText + QStringLiteral(" ") + hopHost + QStringLiteral(" (") + replyAddress +
                                     QStringLiteral(")  ") + rtt + QStringLiteral("ms"),
                                 addressBox, hostBox);
    using Kind = ResultLine::RoundTrip::Kind;
    // A hop on the way answers "time exceeded"; the target itself, an echo reply.
    const bool exceeded = answer.status == kTtlExpiredTransit || answer.status == kTtlExpiredReassembly;
    const Kind kind = answer.status == 0 ? Kind::Reply : exceeded ? Kind::TimeExceeded : Kind::Error;
    line.roundTrip = ResultLine::RoundTrip{kind, hop, kind == Kind::Error ? 0 : answer.roundTripUs,
                                           kind == Kind::Error ? answer.status : 0};
    return line;
}

ResultLine traceTimeout(int hop, const QString& addressBox, const QString& hostBox) {
    ResultLine line = resultLine(ResultLine::Kind::Trace,
                                 {QString::number(hop), QStringLiteral("timeout"), QStringLiteral("?.?.?.?"),
                                  QStringLiteral("<unknown>"), QStringLiteral("0")},
                                 QStringLiteral("Hop # ") + twoDigitHop(hop) + QStringLiteral(" Timeout"), addressBox,
                                 hostBox);
    line.roundTrip = ResultLine::RoundTrip{ResultLine::RoundTrip::Kind::Timeout, hop, 0, 0};
    return line;
}

}  // namespace ps::replies
