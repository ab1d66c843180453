#pragma once
// Plain fakes of every seam of the run logic, for tests without widgets
// and without a network.
#include "engine/FormPorts.h"
#include "engine/RunControl.h"
#include "platform/IcmpEcho.h"
#include "platform/MessageBoxes.h"
#include "platform/ProcessEnd.h"
#include "platform/ReverseLookup.h"
#include "platform/SocketsLibrary.h"
#include "platform/TickCounter.h"
#include "platform/Yield.h"
#include "results/HistoryTree.h"
#include "results/ResultList.h"
#include "results/ResultSinks.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace ps::fake {

// One scripted outcome of an echo request: no answer, or an answer.
struct EchoOutcome {
    std::optional<EchoAnswer> answer;
    static EchoOutcome none() { return {}; }
    // `dataSize` bytes of echoed data.
    static EchoOutcome reply(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                             int status, int rttMs, int dataSize, int ttl);
    // The same from an address of either family.
    static EchoOutcome reply(const Address& from, int status, int rttMs, int dataSize, int ttl);
};

struct EchoRequest {
    IcmpHandle handle;
    Address destination;
    QByteArray payload;
    std::uint8_t ttl;
    std::uint32_t timeoutMs;
};

class Icmp final : public IcmpEcho {
public:
    IcmpHandle createResult = 7;
    int closeResult = 1;
    // Consumed one per request; when empty, every request gets no reply. An
    // answer without microseconds gets its milliseconds times 1,000.
    std::deque<EchoOutcome> outcomes;
    // Called for every request, before the outcome is taken (may push outcomes).
    std::function<void(const EchoRequest&)> onRequest;
    std::vector<EchoRequest> requests;
    int creates = 0, closes = 0;
    std::vector<IcmpHandle> closedHandles;

    IcmpHandle create() override;
    std::optional<EchoAnswer> sendEcho(IcmpHandle handle, const Address& destination, std::uint8_t ttl,
                                       const QByteArray& payload, std::uint32_t timeoutMs) override;
    int close(IcmpHandle handle) override;
};

class Sockets final : public SocketsLibrary {
public:
    int startupResult = 0;
    // The version written into the record; none: the record is left untouched.
    std::optional<std::uint16_t> grantedVersion = 257;
    std::deque<int> cleanupResults;  // consumed one per call; 0 when empty
    // Name -> address list; a name missing here has no host entry.
    std::map<QByteArray, std::vector<Address>> hosts;
    // Lookups of these names fail from the n-th call on (to fail the second lookup).
    std::map<QByteArray, int> failFromCall;
    std::vector<QByteArray> lookedUp;    // the buffers as passed
    std::vector<QByteArray> inetAddrTexts;
    int startups = 0, cleanups = 0;
    std::vector<std::uint16_t> requestedVersions;  // one per startup call
    // Called at the start of every forward lookup (may change `hosts`).
    std::function<void(const QByteArray& nameBuffer)> onLookup;

    int startup(std::uint16_t requestedVersion, WsaData& data) override;
    int cleanup() override;
    std::vector<QByteArray> ipv6Texts;                // as passed to ipv6Literal
    std::map<std::uint32_t, QByteArray> zones;        // interface index -> name

    std::optional<std::vector<Address>> getHostByName(const QByteArray& nameBuffer) override;
    std::uint32_t inetAddr(const QByteArray& text) override;
    // The C library's own numeric parses: they ask no one.
    bool inetAton(const QByteArray& text) override;
    Address ipv6Literal(const QByteArray& text) override;
    QByteArray zoneName(std::uint32_t scope) override;
};

class Reverse final : public ReverseLookup {
public:
    std::map<QByteArray, QByteArray> names;  // address text (without the NUL) -> name
    std::vector<QByteArray> passed;          // as handed over, NUL included
    std::function<void()> onLookup;
    QByteArray getHost(QByteArray& addressText) override;
};

class Ticks final : public TickCounter {
public:
    std::deque<std::uint32_t> values;  // consumed one per call; then `next` counts on by `step`
    std::uint32_t next = 1000;
    std::uint32_t step = 0;
    std::uint32_t tickCount() override;
};

class Boxes final : public MessageBoxes {
public:
    QStringList shown;
    std::function<void(const QString&)> onShow;
    void show(const QString& text) override;
};

class Yielder final : public Yield {
public:
    int calls = 0;
    std::function<void(int call)> onYield;  // call numbered from 1
    void processEvents() override;
};

class End final : public ProcessEnd {
public:
    std::optional<int> status;
    void endNow(int s) override;
};

class Fields final : public FormFields {
public:
    QMap<Field, QString> texts{{Field::Host, ""},     {Field::IP, ""},      {Field::Packets, "5"},
                               {Field::PacketSize, "32"}, {Field::Timeout, "5"}, {Field::TTL, "255"}};
    bool name = true;
    bool resolve = true;
    QString text(Field f) const override { return texts.value(f); }
    void setText(Field f, const QString& t) override { texts[f] = t; }
    bool nameMode() const override { return name; }
    bool resolveDns() const override { return resolve; }
};

class Window final : public RunWindow {
public:
    int tab = 1;
    QString status;
    QStringList statusHistory;
    int repaints = 0;
    // Status text at each repaint.
    QStringList paintedStatus;
    int selectedTab() const override { return tab; }
    void setStatusText(const QString& t) override {
        status = t;
        statusHistory << t;
    }
    void repaintNow() override {
        ++repaints;
        paintedStatus << status;
    }
    int runsStarted = 0, runsEnded = 0;
    void runStarted() override { ++runsStarted; }
    void runEnded() override { ++runsEnded; }
};

class List final : public ResultList {
public:
    std::vector<std::pair<QString, int>> columns;
    std::vector<ResultRow> rows;
    int columnClears = 0, rowClears = 0;
    void clearColumns() override { columns.clear(); ++columnClears; }
    void addColumn(const QString& h, int w) override { columns.emplace_back(h, w); }
    void clearRows() override { rows.clear(); ++rowClears; }
    void addRow(const ResultRow& r) override { rows.push_back(r); }
    int rowCount() const override { return int(rows.size()); }
};

class Tree final : public HistoryTree {
public:
    struct Node {
        QString key, text, parent;  // parent empty for the top level
        QStringList children;
        std::optional<EchoTotals> totals;  // set by its first request line
        ToolTipText toolTip;
    };
    int count() const override { return int(nodes.size()); }
    bool contains(const QString& key) const override { return nodes.contains(key); }
    void remove(const QString& key) override;
    bool addTopLevel(const QString& key, const QString& text) override;
    bool addChild(const QString& parentKey, const QString& key, const QString& text) override;
    bool addEchoLine(const QString& parentKey, const QString& key, const QString& text,
                     const EchoLine& line) override;
    // The totals text of `key`, empty when it has none.
    QString totalsText(const QString& key) const;
    bool setToolTip(const QString& key, ToolTipText text) override {
        if (!nodes.contains(key)) return false;
        nodes[key].toolTip = std::move(text);
        return true;
    }
    // The tooltip of `key` as it is built when asked for; empty when it has none.
    QString toolTipText(const QString& key) const {
        auto it = nodes.find(key);
        return it != nodes.end() && it->toolTip ? it->toolTip() : QString();
    }
    void clear() override {
        nodes.clear();
        top.clear();
    }
    // The tree as indented lines: top-level text, children indented by two blanks per level.
    QStringList lines() const;
    // Keys in display order, same indentation.
    QStringList keys() const;

    QHash<QString, Node> nodes;
    QStringList top;
    int refusedAdds = 0;
};

// Every line handed to it, as it came.
class Lines final : public ResultSink {
public:
    std::vector<ResultLine> lines;
    void add(const ResultLine& line) override { lines.push_back(line); }
};

// The run logic wired to fakes, with the window attached.
struct Harness {
    Icmp icmp;
    Sockets sockets;
    Reverse reverse;
    Ticks ticks;
    Boxes boxes;
    Yielder yield;
    End end;
    Fields fields;
    Window window;
    List list;
    Tree tree;
    ResultSinks sinks{list, tree};
    RunControl control{RunServices{icmp, sockets, reverse, ticks, boxes, yield, end}};

    Harness() { control.attachWindow(WindowPorts{fields, window, sinks}); }
    WindowOperations& ops() { return *control.operations(); }
    // The variables that the operations below run with.
    Run& run() { return control.run(); }
    void ping() { ops().ping.PingFrame(run()); }
    void trace() { ops().trace.TraceFrame(run()); }
    void dns() { ops().dns.DNSFrame(run()); }
    void stop() { control.life().stop(); }
};

// A line of `row` and `message` for the target that `form`'s boxes show, as
// a run makes it, into `sink`.
void addLine(ResultSink& sink, const FormFields& form, ResultLine::Kind kind, const ResultRow& row,
             const QString& message, std::optional<EchoLine> echo = {});

// Network-order value of the address a.b.c.d.
std::uint32_t addr(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
// The same address as a value.
Address address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
// The IPv6 address of a numeric text such as "2001:db8::1" (no zone).
Address address6(const char* text, std::uint32_t scope = 0);

}  // namespace ps::fake
