/*
 * Builds a result line from a row and the box texts, filling empty host names and leaving the
 * optional parts unset.
 */
#include "results/ResultLine.h"

namespace ps {

ResultLine resultLine(ResultLine::Kind kind, ResultRow row, QString message, const QString& addressBox,
                      const QString& hostBox) {
    static const QString noHostname = QStringLiteral("<no hostname>");
    ResultLine line;
    line.kind = kind;
    line.targetAddress = addressBox;
    line.targetHost = hostBox.isEmpty() ? noHostname : hostBox;
    // A trace's row can name a hop rather than the target, so it never borrows the target's host
    // text.
    if (row.HostName.isEmpty()) row.HostName = kind == ResultLine::Kind::Trace ? noHostname : line.targetHost;
    line.row = std::move(row);
    line.message = std::move(message);
    return line;
}

}  // namespace ps
