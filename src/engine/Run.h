#pragma once
// The variables of one run; a new run starts with fresh ones.
#include "platform/Address.h"
#include "platform/IcmpEcho.h"

#include <QString>
#include <cstdint>

namespace ps {

struct Run {
    // The number of the list's last ping or DNS row; a tab switch starts it again.
    std::int16_t RowCounter = 0;
    // Where the echo requests go.
    Address target;
    IcmpHandle handle = 0;
    // The time to live of a trace's current step; 0 before the first.
    int traceTtl = 0;
    // The source of the run's latest answer, as a row shows it and as a value;
    // empty before the first answer.
    QString replyAddress;
    Address replyFrom;
};

}  // namespace ps
