#include "engine/EchoEngine.h"

#include "engine/NumberText.h"
#include "engine/ReplyInterpreter.h"
#include "names/HostResolution.h"
#include "results/ResultsPresenter.h"

#include <utility>

namespace ps {
namespace {

constexpr int kMinPacketSize = 32;
constexpr int kMaxPacketSize = 128;
constexpr std::int16_t kMaxRequests = 32767;

// Writes `fallback` into the field when its text is no number or below `low`.
void clampBelow(FormFields& f, Field field, double low, const QString& fallback) {
    const QString text = f.text(field);
    if (!numbers::isNumber(text) || numbers::leadingNumber(text) < low) f.setText(field, fallback);
}

}  // namespace

const QString& EchoEngine::Pattern() {
    static const QString pattern = [] {
        const QString letters = QStringLiteral("abcdefghijklmnopqrstuvw");
        return letters.repeated(6).left(kMaxPacketSize);
    }();
    return pattern;
}

void EchoEngine::vbIcmpCreateFile() {
    ctx_.state.IcmpHandle = ctx_.platform.icmp->create();
    if (ctx_.state.IcmpHandle == 0) ctx_.showMessage(QStringLiteral("Unable to Create File Handle"));
}

void EchoEngine::vbIcmpCloseHandle() {
    const auto closed = std::uint16_t(ctx_.platform.icmp->close(ctx_.state.IcmpHandle));
    // A run that is being torn down shows nothing more.
    if (closed == 0 && ctx_.alive()) ctx_.showMessage(QStringLiteral("ICMP Closed with Error"));
}

bool EchoEngine::vbIcmpSendEcho() {
    RunState& s = ctx_.state;
    FormFields& f = *ctx_.ui.fields;

    clampBelow(f, Field::PacketSize, kMinPacketSize, QStringLiteral("32"));
    if (numbers::leadingNumber(f.text(Field::PacketSize)) > kMaxPacketSize)
        f.setText(Field::PacketSize, QStringLiteral("128"));
    const int size = numbers::textToInt16(f.text(Field::PacketSize));
    EchoPayload = Pattern().left(size);
    const QByteArray payload = EchoPayload.toLocal8Bit();

    clampBelow(f, Field::Packets, 1, QStringLiteral("1"));
    // The count is a 16-bit value: a larger one is taken as the largest and
    // shown as such, rather than wrapping round.
    if (numbers::roundHalfEven(numbers::leadingNumber(f.text(Field::Packets))) > kMaxRequests)
        f.setText(Field::Packets, QString::number(kMaxRequests));
    const std::int16_t count = numbers::textToInt16(f.text(Field::Packets));

    for (int i = 1; i <= count; ++i) {
        if (!ctx_.yieldToWindow()) return false;
        auto answer = ctx_.platform.icmp->sendEcho(s.IcmpHandle, s.destination(), s.RequestOptions.ttl, payload,
                                                   kEchoTimeoutMs);
        // A window closed during the wait gets no row of it.
        if (!ctx_.alive()) return false;
        if (answer) {
            s.LastReply = std::move(*answer);
            s.ReplyAddress = ctx_.names->AddressText(s.LastReply.from);
            if (!ctx_.replies->GetRCode()) return false;
        } else if (s.TraceActive) {
            const int hop = s.TraceTTL - 1;
            s.CurrentRow.Number = QString::number(hop);
            s.CurrentRow.Status = QStringLiteral("timeout");
            s.CurrentRow.Address = QStringLiteral("?.?.?.?");
            s.CurrentRow.HostName = QStringLiteral("<unknown>");
            s.CurrentRow.Milliseconds = QStringLiteral("0");
            const QString twoDigits = (QStringLiteral("0") + QString::number(hop)).right(2);
            ctx_.results->AddTraceMsg(QStringLiteral("Hop # ") + twoDigits + QStringLiteral(" Timeout"));
        } else {
            ++s.RowCounter;
            s.CurrentRow.Number = QString::number(s.RowCounter);
            s.CurrentRow.Status = QStringLiteral("timeout");
            s.CurrentRow.Address = f.text(Field::IP);
            s.CurrentRow.HostName = f.text(Field::Host);
            s.CurrentRow.Milliseconds = QStringLiteral("0");
            ctx_.results->AddPingMsg(QStringLiteral("Timeout"), EchoLine{EchoLine::Status::Timeout});
        }
        if (!ctx_.alive()) return false;
    }
    return true;
}

}  // namespace ps
