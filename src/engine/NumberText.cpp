#include "engine/NumberText.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace ps::numbers {
namespace {

// Blanks, tabs and line feeds only: a carriage return, vertical tab or form
// feed ends the number like any other character.
bool isSkipped(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }

struct Scan {
    double value = 0;
    bool found = false;     // at least one digit was read
    qsizetype end = 0;      // index just after the last character used
};

// Reads the number at the start of `text`. With `skipInside`, blanks, tabs
// and line feeds are skipped between the characters of the number as well.
Scan scanNumber(QStringView text, bool skipInside) {
    Scan out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skip = [&] {
        if (skipInside)
            while (i < n && isSkipped(text[i])) ++i;
    };
    auto at = [&](qsizetype k) { return k < n ? text[k] : QChar(); };

    while (i < n && isSkipped(text[i])) ++i;

    if (at(i) == u'&') {
        qsizetype j = i + 1;
        if (skipInside)
            while (j < n && isSkipped(text[j])) ++j;
        const QChar kind = at(j).toUpper();
        if (kind == u'H' || kind == u'O') {
            const int base = kind == u'H' ? 16 : 8;
            i = j + 1;
            double v = 0;
            bool any = false;
            for (;;) {
                skip();
                if (i >= n) break;
                const char16_t c = text[i].toUpper().unicode();
                int d = -1;
                if (c >= u'0' && c <= u'9') d = c - u'0';
                else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
                if (d < 0 || d >= base) break;
                v = v * base + d;
                any = true;
                ++i;
            }
            out.value = v;
            out.found = any;
            out.end = i;
            return out;
        }
        return out;  // a lone "&" is no number
    }

    std::string literal;
    if (at(i) == u'+' || at(i) == u'-') {
        literal += char(text[i].unicode());
        ++i;
        skip();
    }
    bool digits = false;
    bool point = false;
    qsizetype lastUsed = i;
    for (;;) {
        if (i >= n) break;
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            literal += char(c.unicode());
            digits = true;
            ++i;
            lastUsed = i;
        } else if (c == u'.' && !point) {
            literal += '.';
            point = true;
            ++i;
            lastUsed = i;
        } else {
            break;
        }
        skip();
    }
    if (!digits) return out;
    out.found = true;
    out.end = lastUsed;

    // Exponent: E, an optional sign, at least one digit.
    qsizetype j = i;
    if (at(j) == u'E' || at(j) == u'e') {
        ++j;
        if (skipInside)
            while (j < n && isSkipped(text[j])) ++j;
        std::string exp = "e";
        if (at(j) == u'+' || at(j) == u'-') {
            exp += char(text[j].unicode());
            ++j;
            if (skipInside)
                while (j < n && isSkipped(text[j])) ++j;
        }
        bool expDigits = false;
        while (j < n && text[j] >= u'0' && text[j] <= u'9') {
            exp += char(text[j].unicode());
            expDigits = true;
            ++j;
            out.end = j;
            if (skipInside)
                while (j < n && isSkipped(text[j])) ++j;
        }
        if (expDigits) literal += exp;
    }
    out.value = std::strtod(literal.c_str(), nullptr);
    return out;
}

}  // namespace

double leadingNumber(QStringView text) {
    const Scan s = scanNumber(text, true);
    return s.found ? s.value : 0.0;
}

bool isNumber(QStringView text) {
    qsizetype b = 0, e = text.size();
    while (b < e && isSkipped(text[b])) ++b;
    while (e > b && isSkipped(text[e - 1])) --e;
    const QStringView core = text.sliced(b, e - b);
    if (core.isEmpty()) return false;
    const Scan s = scanNumber(core, false);
    return s.found && s.end == core.size() && std::isfinite(s.value);
}

double roundHalfEven(double value) {
    if (!std::isfinite(value)) return value;
    const double f = std::floor(value);
    const double diff = value - f;
    if (diff > 0.5) return f + 1;
    if (diff < 0.5) return f;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1;
}

namespace {
template <typename T>
T saturate(double value) {
    if (std::isnan(value)) return 0;
    const double r = roundHalfEven(value);
    if (r <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (r >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}
}  // namespace

std::int16_t toInt16(double value) { return saturate<std::int16_t>(value); }
std::uint8_t toUInt8(double value) { return saturate<std::uint8_t>(value); }

// The reading skips leading blanks and stops before trailing ones, so it needs
// no trimming of its own (QString's trimming would also drop CR, VT and FF).
std::int16_t textToInt16(QStringView text) { return toInt16(leadingNumber(text)); }
std::uint8_t textToUInt8(QStringView text) { return toUInt8(leadingNumber(text)); }

}  // namespace ps::numbers
