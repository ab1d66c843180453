#pragma once
#include <QString>

namespace ps {

// The five texts of one result-list row, in column order.
struct ResultRow {
    QString Number;
    QString Status;
    QString Address;
    QString HostName;
    QString Milliseconds;
    bool operator==(const ResultRow&) const = default;
};

}  // namespace ps
