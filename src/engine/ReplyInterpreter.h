#pragma once
#include "engine/RunContext.h"
#include <QString>
#include <optional>

namespace ps {

// Turns one echo reply into one result row and one tree line.
class ReplyInterpreter {
public:
    explicit ReplyInterpreter(RunContext& ctx) : ctx_(ctx) {}

    // False when the run must stop (window closing, program ended).
    bool GetRCode();

    // Text of an IP status code, when the status table holds it.
    static std::optional<QString> statusText(int status);

    QString ReplyMessage;

private:
    RunContext& ctx_;
};

}  // namespace ps
