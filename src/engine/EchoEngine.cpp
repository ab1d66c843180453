#include "engine/EchoEngine.h"

#include "engine/Clamps.h"
#include "engine/ReplyInterpreter.h"

#include <utility>

namespace ps {

namespace {
constexpr int kMaxPacketSize = 128;

// The box's value under its rule, the rule's text written back.
template <typename T>
T clampedField(FormFields& form, Field field, clamps::Clamped<T> (*rule)(const QString&)) {
    const clamps::Clamped<T> c = rule(form.text(field));
    if (c.writeBack) form.setText(field, *c.writeBack);
    return c.value;
}
}  // namespace

const QString& EchoEngine::Pattern() {
    static const QString pattern = [] {
        const QString letters = QStringLiteral("abcdefghijklmnopqrstuvw");
        // 23 letters six times give 138 characters, enough to cut 128 from; a maximum above 138
        // would need more repeats.
        return letters.repeated(6).left(kMaxPacketSize);
    }();
    return pattern;
}

void EchoEngine::vbIcmpCreateFile(Run& run) {
    run.handle = icmp_.create();
    if (run.handle == 0) life_.showMessage(QStringLiteral("Unable to Create File Handle"));
}

void EchoEngine::vbIcmpCloseHandle(Run& run) {
    const auto closed = std::uint16_t(icmp_.close(run.handle));
    // A run that is being torn down shows nothing more.
    if (closed == 0 && life_.alive()) life_.showMessage(QStringLiteral("ICMP Closed with Error"));
}

bool EchoEngine::vbIcmpSendEcho(Run& run, Step step) {
    // Read at every call: an edit or a tab switch's restore during a trace
    // reaches its next step.
    const std::int16_t size = clampedField(form_, Field::PacketSize, &clamps::packetSize);
    EchoPayload = Pattern().left(size);
    const QByteArray payload = EchoPayload.toLocal8Bit();
    const std::int16_t count = clampedField(form_, Field::Packets, &clamps::count);

    const int hop = step.ttl - 1;
    for (int i = 1; i <= count; ++i) {
        if (!life_.yieldToWindow()) return false;
        auto answer = icmp_.sendEcho(run.handle, run.target, step.ttl, payload, kEchoTimeoutMs);
        // A window closed during the wait gets no row of it.
        if (!life_.alive()) return false;
        if (answer) {
            run.replyFrom = answer->from;
            run.replyAddress = names_.AddressText(answer->from);
            if (!GetRCode(run, *answer, step)) return false;
        } else {
            // The wait let the user type: the boxes are read for this row.
            const QString address = form_.text(Field::IP);
            const QString host = form_.text(Field::Host);
            if (step.trace) {
                results_.add(replies::traceTimeout(hop, address, host));
            } else {
                ++run.RowCounter;
                results_.add(replies::pingTimeout(run.RowCounter, address, host));
            }
        }
        if (!life_.alive()) return false;
    }
    return true;
}

bool EchoEngine::GetRCode(Run& run, const EchoAnswer& answer, Step step) {
    if (!life_.yieldToWindow()) return false;

    if (step.trace) {
        const QString host = form_.resolveDns() ? names_.DNSLookup(run.replyAddress).name
                                                : QStringLiteral("<no hostname>");
        if (!life_.alive()) return false;
        const QString address = form_.text(Field::IP);
        results_.add(replies::traceReply(answer, step.ttl - 1, run.replyAddress, host, address,
                                         form_.text(Field::Host)));
        return life_.alive();
    }

    // Read after the yield: the row shows the boxes as they are now.
    const QString address = form_.text(Field::IP);
    const QString host = form_.text(Field::Host);
    ++run.RowCounter;
    results_.add(replies::pingReply(answer, run.RowCounter, address, host));
    return life_.alive();
}

}  // namespace ps
