#pragma once
// The rules of the TTL, packet size and count boxes: the box's text in, the
// value a run uses and the text to write back out.
#include <QString>
#include <cstdint>
#include <optional>

namespace ps::clamps {

template <typename T>
struct Clamped {
    T value{};
    // The text the box gets instead of its own; none when it keeps its own.
    std::optional<QString> writeBack;
};

// Not a number or above 255: 255; then below 2: 2.
Clamped<std::uint8_t> ttl(const QString& text);
// Not a number or below 32: 32; then above 128: 128.
Clamped<std::int16_t> packetSize(const QString& text);
// Not a number or below 1: 1; then above 32767 once rounded: 32767 (a 16-bit
// count is shown at its largest rather than wrapping round).
Clamped<std::int16_t> count(const QString& text);

}  // namespace ps::clamps
