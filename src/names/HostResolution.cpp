#include "names/HostResolution.h"

#include <cstring>

namespace ps {

namespace {
constexpr qsizetype kHostBufferLength = 64;
const QString kNotFound = QStringLiteral("?.?.?.?");

// Only blanks are cut, as the fields are typed; other characters reach the resolver.
QString trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ') ++begin;
    while (end > begin && text[end - 1] == u' ') --end;
    return text.mid(begin, end - begin);
}
}  // namespace

void HostResolution::vbGetHostByName() {
    FormFields& fields = *ctx_.ui.fields;
    HostBuffer = trimBlanks(fields.text(Field::Host));
    // A longer name is handed over whole rather than cut or refused.
    if (HostBuffer.size() < kHostBufferLength)
        HostBuffer.append(QString(kHostBufferLength - HostBuffer.size(), QChar(u'\0')));
    const QByteArray buffer = HostBuffer.toLocal8Bit();

    SocketsLibrary& sockets = *ctx_.platform.sockets;
    // A window closed during a lookup is written to no more.
    const bool first = sockets.getHostByName(buffer).has_value();
    if (!ctx_.alive()) return;
    if (!first) {
        fields.setText(Field::IP, kNotFound);
        return;
    }
    // The entry of the second call is the one read.
    const auto entry = sockets.getHostByName(buffer);
    if (!ctx_.alive()) return;
    if (!entry || entry->empty()) {
        fields.setText(Field::IP, kNotFound);
        return;
    }
    ctx_.state.TargetAddress = entry->front();
    fields.setText(Field::IP, dottedQuad(entry->front()));
}

QString HostResolution::DNSLookup(const QString& IP) {
    RunState& s = ctx_.state;
    s.StartTick = ctx_.platform.ticks->tickCount();
    QByteArray text = (trimBlanks(IP) + QChar(u'\0')).toLocal8Bit();
    const QByteArray found = ctx_.platform.reverse->getHost(text);
    // The name is a C string: it ends at its first NUL, if any.
    const QString result = QString::fromLocal8Bit(found.constData(), qstrnlen(found.constData(), found.size()));
    s.EndTick = ctx_.platform.ticks->tickCount();
    return result;
}

QString dottedQuad(std::uint32_t networkOrderAddress) {
    unsigned char b[4];
    std::memcpy(b, &networkOrderAddress, 4);
    // Every reply makes one: written digit by digit into a single string.
    char16_t text[15];
    qsizetype n = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) text[n++] = u'.';
        const unsigned v = b[i];
        if (v >= 100) text[n++] = char16_t(u'0' + v / 100);
        if (v >= 10) text[n++] = char16_t(u'0' + v / 10 % 10);
        text[n++] = char16_t(u'0' + v % 10);
    }
    return QString(reinterpret_cast<const QChar*>(text), n);
}

}  // namespace ps
