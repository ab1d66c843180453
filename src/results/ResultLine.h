#pragma once
// One result of a run as a value: the row it adds to the list, the line it
// adds to the history tree and, for a ping's request, its part of the totals.
#include "results/EchoTotals.h"
#include "results/HistoryTree.h"
#include "results/ResultRow.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace ps {

struct ResultLine {
    // Whose procedure adds it: each keeps its own node counter and its own
    // rule for a new target node.
    enum class Kind { Dns, Ping, Trace };
    Kind kind = Kind::Ping;
    ResultRow row;
    QString message;
    // The target node's key parts: the address box and the host box as they
    // read when the line was made ("<no hostname>" for an empty host box).
    QString targetAddress;
    QString targetHost;
    std::optional<EchoLine> echo;  // a ping's request line, which the totals count
    HistoryTree::ToolTipText targetToolTip;

    // A ping's request or a trace's hop, as a picture of the run draws it.
    struct RoundTrip {
        enum class Kind { Reply, TimeExceeded, Timeout, Error };
        Kind kind = Kind::Timeout;
        int number = 0;                  // the request's number, or the hop
        std::uint32_t microseconds = 0;  // for a reply or a time-exceeded answer
        std::int32_t status = 0;         // the 110xx status of an error
    };
    std::optional<RoundTrip> roundTrip;
};

// The line of `row` and `message` for the target that the boxes show. An
// empty row host name becomes "<no hostname>" in a trace, else the host text.
ResultLine resultLine(ResultLine::Kind kind, ResultRow row, QString message, const QString& addressBox,
                      const QString& hostBox);

}  // namespace ps
