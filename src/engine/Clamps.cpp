/*
 * Turns the text of a numeric box into a value within its range by applying two replacement rules
 * in order, the second judging whatever text the first left, and reports the last replacement
 * made, if any.
 */
#include "engine/Clamps.h"

#include "engine/NumberText.h"

namespace ps::clamps {

namespace {

constexpr int kMinPacketSize = 32;
constexpr int kMaxPacketSize = 128;
constexpr std::int16_t kMaxRequests = 32767;

// The text that stands after one rule: `replacement` when `broken` held.
struct Step {
    QString text;
    std::optional<QString> written;
    void apply(bool broken, const QString& replacement) {
        if (!broken) return;
        text = replacement;
        written = replacement;
    }
};

}  // namespace

Clamped<std::uint8_t> ttl(const QString& text) {
    Step s{text, {}};
    s.apply(!numbers::isNumber(s.text) || numbers::leadingNumber(s.text) > 255, QStringLiteral("255"));
    // Text such as "abc" has already become "255" here, so this rule only meets numbers: "1"
    // becomes "2".
    s.apply(numbers::leadingNumber(s.text) < 2, QStringLiteral("2"));
    return {numbers::textToUInt8(s.text), s.written};
}

Clamped<std::int16_t> packetSize(const QString& text) {
    Step s{text, {}};
    s.apply(!numbers::isNumber(s.text) || numbers::leadingNumber(s.text) < kMinPacketSize, QStringLiteral("32"));
    s.apply(numbers::leadingNumber(s.text) > kMaxPacketSize, QStringLiteral("128"));
    return {numbers::textToInt16(s.text), s.written};
}

Clamped<std::int16_t> count(const QString& text) {
    Step s{text, {}};
    s.apply(!numbers::isNumber(s.text) || numbers::leadingNumber(s.text) < 1, QStringLiteral("1"));
    // The limit is tested on the rounded number, as halves go to even: "32767.4" rounds to 32767
    // and stays, while "32767.5" rounds to 32768 and is replaced.
    s.apply(numbers::roundHalfEven(numbers::leadingNumber(s.text)) > kMaxRequests, QString::number(kMaxRequests));
    return {numbers::textToInt16(s.text), s.written};
}

}  // namespace ps::clamps
