#include "results/ResultSinks.h"

#include <QStringBuilder>

namespace ps {

namespace {

struct AddRules {
    int counter;                 // index into NodeCounter
    bool messageUnderNewTarget;  // a new target node gets the message as its first line
};

AddRules rulesOf(ResultLine::Kind kind) {
    switch (kind) {
    case ResultLine::Kind::Dns: return {0, false};
    case ResultLine::Kind::Ping: return {1, true};
    case ResultLine::Kind::Trace: return {2, true};
    }
    return {1, true};
}

// Appends the decimal digits of a non-negative number without a temporary.
void appendDecimal(QString& text, long long value) {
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
void addMessageNode(HistoryTree& tree, long long& counter, const QString& targetKey, const ResultLine& line) {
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
        if (line.echo) tree.addEchoLine(targetKey, key, line.message, *line.echo);
        else tree.addChild(targetKey, key, line.message);
        return;
    }
}

}  // namespace

void ListSink::SetupListView() {
    list_.clearColumns();
    list_.addColumn(QStringLiteral("#"), 236);
    list_.addColumn(QStringLiteral("Status"), 490);
    list_.addColumn(QStringLiteral("IP Address"), 1180);
    list_.addColumn(QStringLiteral("Host Name"), 1900);
    list_.addColumn(QStringLiteral("(ms)"), 1060);
}

void HistorySink::add(const ResultLine& line) {
    const AddRules rules = rulesOf(line.kind);
    long long& counter = NodeCounter[std::size_t(rules.counter)];
    const QString targetKey = line.targetAddress % u' ' % line.targetHost;

    // Any node with this key counts, whatever its level: keys are unique, so
    // an index lookup finds what a scan over all nodes would.
    bool found = false;
    if (tree_.contains(targetKey)) {
        if (NewRun == 1) {
            tree_.remove(targetKey);
        } else {
            addMessageNode(tree_, counter, targetKey, line);
            found = true;
        }
    }
    NewRun = 0;

    if (!found) {
        ++counter;
        tree_.addTopLevel(targetKey, line.targetHost + QStringLiteral(" (") + line.targetAddress + QStringLiteral(")"));
        if (rules.messageUnderNewTarget) addMessageNode(tree_, counter, targetKey, line);
    }
    if (line.targetToolTip) tree_.setToolTip(targetKey, line.targetToolTip);
}

void ResultSinks::add(const ResultLine& line) {
    list.add(line);
    history.add(line);
    for (ResultSink* sink : more_) sink->add(line);
}

void ResultSinks::beginRun() {
    list.beginRun();
    history.beginRun();
    for (ResultSink* sink : more_) sink->beginRun();
}

}  // namespace ps
