#include "results/ResultsPresenter.h"

#include <QStringBuilder>

namespace ps {

namespace {

const QString NoHostname = QStringLiteral("<no hostname>");

struct AddRules {
    int counter;                 // index into NodeCounter
    bool traceFallback;          // an empty row host name becomes "<no hostname>", not the host text
    bool messageUnderNewTarget;  // a new target node gets the message as its first line
};

constexpr AddRules DnsRules{0, false, false};
constexpr AddRules PingRules{1, false, true};
constexpr AddRules TraceRules{2, true, true};

}  // namespace

void ResultsPresenter::SetupListView() {
    ResultList* list = ctx_.ui.list;
    if (!list) return;
    list->clearColumns();
    list->addColumn(QStringLiteral("#"), 236);
    list->addColumn(QStringLiteral("Status"), 490);
    list->addColumn(QStringLiteral("IP Address"), 1180);
    list->addColumn(QStringLiteral("Host Name"), 1900);
    list->addColumn(QStringLiteral("(ms)"), 1060);
}

// Appends the decimal digits of a non-negative number without a temporary.
static void appendDecimal(QString& text, long long value) {
    char16_t digits[20];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) text += QChar(digits[--n]);
}

// Adds a message node under the target, its key the target key followed by
// the advanced counter. A typed host text can contain blanks and digits, so
// its target key may already stand for such a message key: then the counter
// advances until the key is free, which keeps the line. The loop ends: at most
// count() keys can be taken.
static void addMessageNode(HistoryTree& tree, long long& counter, const QString& targetKey, const QString& msg,
                           const EchoLine* echo) {
    QString key;
    key.reserve(targetKey.size() + 22);
    key += targetKey;
    key += QStringLiteral("  ");
    const qsizetype stem = key.size();
    for (int tries = tree.count() + 1; tries >= 0; --tries) {
        ++counter;
        key.truncate(stem);
        appendDecimal(key, counter);
        if (tree.contains(key)) continue;
        if (echo) tree.addEchoLine(targetKey, key, msg, *echo);
        else tree.addChild(targetKey, key, msg);
        return;
    }
}

static void addMessage(RunContext& ctx, std::array<long long, 3>& counters, const AddRules& rules,
                       const QString& msg, const EchoLine* echo = nullptr,
                       HistoryTree::ToolTipText targetToolTip = {}) {
    FormFields* fields = ctx.ui.fields;
    ResultList* list = ctx.ui.list;
    HistoryTree* tree = ctx.ui.tree;
    if (!fields || !list || !tree) return;  // no window loaded
    RunState& s = ctx.state;
    long long& counter = counters[std::size_t(rules.counter)];

    QString host = fields->text(Field::Host);
    if (host.isEmpty()) host = NoHostname;
    const QString address = fields->text(Field::IP);
    const QString targetKey = address % u' ' % host;

    if (s.CurrentRow.HostName.isEmpty()) s.CurrentRow.HostName = rules.traceFallback ? NoHostname : host;
    list->addRow(s.CurrentRow);

    // Any node with this key counts, whatever its level: keys are unique, so
    // an index lookup finds what a scan over all nodes would.
    bool found = false;
    if (tree->contains(targetKey)) {
        if (s.NewRun == 1) {
            tree->remove(targetKey);
        } else {
            addMessageNode(*tree, counter, targetKey, msg, echo);
            found = true;
        }
    }
    s.NewRun = 0;

    if (!found) {
        ++counter;
        tree->addTopLevel(targetKey, host + QStringLiteral(" (") + address + QStringLiteral(")"));
        if (rules.messageUnderNewTarget) addMessageNode(*tree, counter, targetKey, msg, echo);
    }
    if (targetToolTip) tree->setToolTip(targetKey, std::move(targetToolTip));
}

void ResultsPresenter::AddPingMsg(const QString& msg) { addMessage(ctx_, NodeCounter, PingRules, msg); }

void ResultsPresenter::AddPingMsg(const QString& msg, const EchoLine& line) {
    addMessage(ctx_, NodeCounter, PingRules, msg, &line);
}

void ResultsPresenter::AddTraceMsg(const QString& msg) { addMessage(ctx_, NodeCounter, TraceRules, msg); }

void ResultsPresenter::AddDNSMsg(const QString& msg) { addMessage(ctx_, NodeCounter, DnsRules, msg); }

void ResultsPresenter::AddDNSMsg(const QString& msg, HistoryTree::ToolTipText toolTip) {
    addMessage(ctx_, NodeCounter, DnsRules, msg, nullptr, std::move(toolTip));
}

}  // namespace ps
