#pragma once
// Shared helpers of the echo, reply, ping and trace tests.
#include "Fakes.h"

#include <QString>
#include <QStringList>
#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace ps::test {

inline ResultRow row(const QString& n, const QString& status, const QString& address, const QString& host,
                     const QString& ms) {
    return ResultRow{n, status, address, host, ms};
}

// The message lines of every branch, top to bottom.
inline QStringList messageLines(const fake::Tree& tree) {
    QStringList out;
    for (const QString& top : tree.top)
        for (const QString& c : tree.nodes[top].children) out << tree.nodes[c].text;
    return out;
}

// The texts of the top-level nodes.
inline QStringList branches(const fake::Tree& tree) {
    QStringList out;
    for (const QString& top : tree.top) out << tree.nodes[top].text;
    return out;
}

// A harness with an open handle, as the operations leave it before the engine runs.
struct EchoHarness : fake::Harness {
    EchoHarness() {
        run().handle = 7;
        sinks.beginRun();
        fields.texts[Field::Host] = "gw";
        fields.texts[Field::IP] = "10.0.0.9";
        fields.texts[Field::Packets] = "1";
    }
    // The requests of one trace step with this time to live.
    void trace(int ttl) { step = {std::uint8_t(ttl), true}; }
    bool send() { return ops().echo.vbIcmpSendEcho(run(), step); }
    EchoEngine::Step step;
};

}  // namespace ps::test
