#pragma once
// Echo answers and time-outs into result lines: pure functions of the answer,
// the row's number or hop, and the boxes' texts read at the line's moment.
#include "platform/EchoAnswer.h"
#include "results/ResultLine.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace ps::replies {

// Text of an IP status code, when the status table holds it.
std::optional<QString> statusText(int status);
// "Success (0)" or the like: the status message of a reply.
QString statusMessage(int status);

// The `number`-th row of a ping, for `answer`.
ResultLine pingReply(const EchoAnswer& answer, std::int16_t number, const QString& addressBox,
                     const QString& hostBox);
// A ping's request that got no answer.
ResultLine pingTimeout(std::int16_t number, const QString& addressBox, const QString& hostBox);
// The answer of `hop`, shown as `replyAddress`, its host name `hopHost`
// (empty when none was found).
ResultLine traceReply(const EchoAnswer& answer, int hop, const QString& replyAddress, const QString& hopHost,
                      const QString& addressBox, const QString& hostBox);
// A hop that did not answer.
ResultLine traceTimeout(int hop, const QString& addressBox, const QString& hostBox);

}  // namespace ps::replies
