// When a ping reads the form: each read and write of a box in order with the
// events that can change the boxes in between (yields, the waits of lookups
// and requests, message boxes).
#include "EchoTestSupport.h"

#include <gtest/gtest.h>

using namespace ps;
using fake::EchoOutcome;

inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(", ").toStdString(); }

namespace {

const char* fieldName(Field f) {
    switch (f) {
    case Field::Host: return "Host";
    case Field::IP: return "IP";
    case Field::Packets: return "Packets";
    case Field::PacketSize: return "PacketSize";
    case Field::Timeout: return "Timeout";
    case Field::TTL: return "TTL";
    }
    return "?";
}

// The fake form, with every read and write logged.
class LoggedFields final : public FormFields {
public:
    LoggedFields(fake::Fields& form, QStringList& log) : form_(form), log_(log) {}
    QString text(Field f) const override {
        log_ << QStringLiteral("read ") + fieldName(f);
        return form_.text(f);
    }
    void setText(Field f, const QString& t) override {
        log_ << QStringLiteral("write ") + fieldName(f);
        form_.setText(f, t);
    }
    bool nameMode() const override {
        log_ << "read mode";
        return form_.nameMode();
    }
    bool resolveDns() const override {
        log_ << "read resolve";
        return form_.resolveDns();
    }

private:
    fake::Fields& form_;
    QStringList& log_;
};

struct Logged : fake::Harness {
    QStringList log;
    LoggedFields logged{fields, log};

    Logged() {
        control.attachWindow(WindowPorts{logged, window, sinks});
        fields.texts[Field::Packets] = "3";
        fields.texts[Field::TTL] = "64";
        sockets.hosts["target.lab"] = {fake::address(198, 18, 3, 2)};
        reverse.names["198.18.3.2"] = "target.lab";
        // Every wait lets the user act, as every yield does.
        yield.onYield = [this](int) { log << "yield"; };
        sockets.onLookup = [this](const QByteArray&) { log << "lookup"; };
        reverse.onLookup = [this] { log << "reverse lookup"; };
        boxes.onShow = [this](const QString&) { log << "box"; };
        icmp.onRequest = [this](const fake::EchoRequest&) { log << "request"; };
        // A reply, a time-out, a reply.
        icmp.outcomes = {EchoOutcome::reply(198, 18, 3, 2, 0, 3, 32, 61), EchoOutcome::none(),
                         EchoOutcome::reply(198, 18, 3, 2, 0, 4, 32, 61)};
    }
    void ping() { control.btnExecute_Click(); }

    // Reads before the first request, and between each request and the next
    // (the last one: until the run's end).
    std::vector<int> readsPerStretch() const {
        std::vector<int> out{0};
        for (const QString& e : log) {
            if (e == "request") out.push_back(0);
            else if (e.startsWith("read ")) ++out.back();
        }
        return out;
    }
};

// After each request, what an answer's row reads follows the yield that lets
// the window show the previous answer; a time-out's row follows the wait.
const QStringList kRequests{
    "yield", "request", "yield", "read IP", "read Host",  // answered
    "yield", "request", "read IP", "read Host",           // timed out: the wait was the event
    "yield", "request", "yield", "read IP", "read Host",  // answered
};

}  // namespace

TEST(FormReads, NameModePingReadsTheTargetOnceAndEachRowAfterItsEvent) {
    Logged h;
    h.fields.name = true;
    h.fields.texts[Field::Host] = "target.lab";
    h.ping();
    const QStringList start{
        // Once the session is open: the request.
        "read mode", "read Host", "read IP", "read resolve",
        // The lookup waits; its answer goes into the address box, not read back.
        "lookup", "lookup", "write IP",
        // After the handle's open: the settings, each once.
        "read TTL", "read PacketSize", "read Packets"};
    EXPECT_EQ(h.log, start + kRequests);
    EXPECT_EQ(h.readsPerStretch(), (std::vector<int>{7, 2, 2, 2}));
    EXPECT_EQ(h.list.rows.size(), 3u);
    EXPECT_EQ(h.list.rows[1].Status, "timeout");
}

TEST(FormReads, AddressModePingWithResolveDnsWritesTheNameAndReadsNoMore) {
    Logged h;
    h.fields.name = false;
    h.fields.resolve = true;
    h.fields.texts[Field::IP] = "198.18.3.2";
    h.ping();
    const QStringList start{"read mode",      "read Host", "read IP",  "read resolve", "reverse lookup",
                            "write Host",     "read TTL",  "read PacketSize", "read Packets"};
    EXPECT_EQ(h.log, start + kRequests);
    EXPECT_EQ(h.readsPerStretch(), (std::vector<int>{7, 2, 2, 2}));
    EXPECT_EQ(h.fields.texts[Field::Host], "target.lab");
    EXPECT_EQ(h.list.rows.at(0).HostName, "target.lab");
}

// A box between two reads is an event: what follows it reads the form again.
TEST(FormReads, ClampedSettingsAreWrittenBackAndBoxesCountAsEvents) {
    Logged h;
    h.fields.name = false;
    h.fields.resolve = false;
    h.fields.texts[Field::IP] = "198.18.3.2";
    h.fields.texts[Field::TTL] = "300";
    h.fields.texts[Field::PacketSize] = "10";
    h.fields.texts[Field::Packets] = "0";
    h.icmp.createResult = 0;  // "Unable to Create File Handle", and the requests go on
    h.ping();
    const QStringList start{"read mode", "read Host", "read IP",        "read resolve",   "box",
                            "read TTL",  "write TTL", "read PacketSize", "write PacketSize", "read Packets",
                            "write Packets"};
    EXPECT_EQ(h.log.mid(0, start.size()), start);
    EXPECT_EQ(h.fields.texts[Field::TTL], "255");
    EXPECT_EQ(h.fields.texts[Field::PacketSize], "32");
    EXPECT_EQ(h.fields.texts[Field::Packets], "1");
}
